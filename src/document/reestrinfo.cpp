/*
 * Builds an element's registry role from its XML node: fromNode reads the `reestr` attribute,
 * rejects texts that isKnownRole does not list, and copies the role's attributes into a
 * TReestrInfo. Roles "sum" and "sum1" also get an amount template, including the alternative due
 * dates of their `alter` children. platformBool reads the boolean attributes.
 */
#include "document/reestrinfo.h"

#include "foundation/xml/domdocument.h"

#include <QSet>

namespace orva {

// Trims and lower-cases first, so " TRUE " gives true; an empty text or one such as "yes" gives
// the fallback.
bool platformBool(const QString &text, bool fallback)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("true"))
        return true;
    if (t == QLatin1String("0") || t == QLatin1String("false"))
        return false;
    return fallback;
}

bool TReestrInfo::isKnownRole(const QString &role)
{
    // Built once, on the first call, as a function-local static; later calls only look the role
    // up.
    static const QSet<QString> roles = [] {
        QSet<QString> set;
        for (const char *name :
            { "carry", "refresh", "from_date", "to_date", "rnn", "rnn_nerez", "vidperv", "vidoch",
                "viddop", "vidlikv", "viddk", "viduved", "vidrecalc", "vidrecalcdop", "vidno",
                "paper_senddate", "maildate", "rvkid", "number_z", "regndsseries", "regndsnumber",
                "kv", "month", "date", "name", "code", "sum", "sum1", "nc-code", "nc-code-struct",
                "nc-code2", "nc-code1", "fio", "resid", "number_uved", "date_uved", "po_kontraktu",
                "vne_kontrakta", "nomer_kontrakta", "data_kontrakta", "authagency_empl",
                "authagency_code", "authagency_date", "type_calc", "type_recalc", "rnn_struct" })
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    return roles.contains(role);
}

std::unique_ptr<TReestrInfo> TReestrInfo::fromNode(const TMSXMLDOMNode &node, const QString &tag)
{
    const QString role = node.getAttribute(QStringLiteral("reestr"));
    // An empty text is not in the set either, so a node without a role gives null and callers must
    // check the result.
    if (!isKnownRole(role))
        return nullptr;
    auto info = std::make_unique<TReestrInfo>();
    info->m_role = role;
    // `send` is read only for this role; every other role keeps false.
    if (role == QLatin1String("viduved"))
        info->m_send = platformBool(node.getAttribute(QStringLiteral("send")));
    if (role == QLatin1String("sum") || role == QLatin1String("sum1")) {
        auto amount = std::make_unique<ReestrAmountTemplate>();
        amount->paydate = node.getAttribute(QStringLiteral("paydate"));
        amount->kno = node.getAttribute(QStringLiteral("kno"));
        amount->defaultSumm = platformBool(node.getAttribute(QStringLiteral("defaultSumm")));
        amount->kbk = node.getAttribute(QStringLiteral("kbk"));
        // The tag comes from the caller, not from the node.
        amount->tag = tag;
        amount->sumtype = node.getAttribute(QStringLiteral("sumtype"));
        // "sum" gives the first office code and "sum1" the second.
        amount->officeIndex
            = role == QLatin1String("sum1") ? OfficeIndex::Second : OfficeIndex::First;
        // Any non-empty text, even "0" or "false", makes the amount negative, unlike the
        // attributes read through platformBool.
        amount->isnegative = !node.getAttribute(QStringLiteral("isnegative")).isEmpty();
        amount->ownerrnn = node.getAttribute(QStringLiteral("ownerrnn"));
        amount->enddate = node.getAttribute(QStringLiteral("enddate"));
        amount->kbktype = node.getAttribute(QStringLiteral("kbktype"));
        // Only the first `payday-variant` child is read. Within it, elements other than `alter`
        // are skipped, and each `alter` adds one variation in file order.
        const TMSXMLDOMNode variants = node.firstChildElement(QStringLiteral("payday-variant"));
        if (variants) {
            for (const TMSXMLDOMNode &alter : variants.childElements()) {
                if (alter.nodeName() != QLatin1String("alter"))
                    continue;
                amount->variations.append({ alter.getAttribute(QStringLiteral("date")),
                    alter.getAttribute(QStringLiteral("likvdate")),
                    alter.getAttribute(QStringLiteral("period")) });
            }
        }
        info->m_amount = std::move(amount);
    }
    // Kept for every known role, amount or not, as the texts the node gives.
    for (const char *name : { "amountkind", "isaddnil", "liquidationdate", "begindate", "addsumm" })
        info->m_recordTexts.insert(
            QString::fromLatin1(name), node.getAttribute(QString::fromLatin1(name)));
    // Only exactly "1" sets it; "true" leaves it false, unlike platformBool.
    info->m_notchangeM = node.getAttribute(QStringLiteral("notchange_m")) == QLatin1String("1");
    return info;
}

} // namespace orva

#pragma once
// The registry role of an element (attribute `reestr`): what its value means to the payment
// registry and to the document's own attributes, and for amounts the amount record the payment
// registry reads.

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace orva {

class TMSXMLDOMNode;

// One alternative due date of an amount (a child `alter` of `payday-variant`).
struct TPayVariation
{
    QString date; // the due date
    QString likvdate; // the due date in case of liquidation
    QString period; // the period text it applies to

    bool operator==(const TPayVariation &other) const = default;
};

// Which of the registry's two tax office codes an amount line goes to: role "sum" the first,
// role "sum1" the second. Not the amount kind (to pay, to reduce), which is `amountkind`.
enum class OfficeIndex { First = 0, Second = 1 };

// The amount template of an element with role "sum" or "sum1": what its attributes say and
// what the element holds now. The payment registry makes its amount lines from it.
struct ReestrAmountTemplate
{
    QString paydate;
    QString kno;
    bool defaultSumm = false;
    QString value; // exact decimal text as the element holds it; empty when absent
    bool present = false;
    QString kbk;
    QString tag;
    QString sumtype;
    OfficeIndex officeIndex = OfficeIndex::First;
    bool isnegative = false;
    QString ownerrnn;
    QString enddate;
    QString kbktype;
    QList<TPayVariation> variations;
};

class TReestrInfo
{
public:
    // The role of a `reestr` text; nothing for a text that names no role.
    static std::unique_ptr<TReestrInfo> fromNode(const TMSXMLDOMNode &node, const QString &tag);

    const QString &role() const { return m_role; }
    bool is(const char *role) const { return m_role == QLatin1String(role); }
    bool isAmount() const { return m_amount != nullptr; }
    ReestrAmountTemplate *amount() const { return m_amount.get(); }
    // "viduved": attribute `send`.
    bool send() const { return m_send; }
    bool notchangeM() const { return m_notchangeM; }
    // Texts of the registry record: amountkind, isaddnil, liquidationdate, begindate, addsumm.
    QString recordText(const QString &name) const { return m_recordTexts.value(name); }
    // The amount kind the element declares (`amountkind`: 1 to pay, 2 to reduce, or a
    // reference the registry resolves); empty when none.
    QString amountKindText() const { return recordText(QStringLiteral("amountkind")); }

    // Every role `reestr` may name.
    static bool isKnownRole(const QString &role);

private:
    QString m_role;
    bool m_send = false;
    bool m_notchangeM = false;
    QHash<QString, QString> m_recordTexts;
    std::unique_ptr<ReestrAmountTemplate> m_amount;
};

// "0", "1", "true", "false" in any letter case; anything else is `fallback`.
bool platformBool(const QString &text, bool fallback = false);

} // namespace orva

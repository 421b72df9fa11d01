#include "delivery/authorityfollowups.h"

#include "delivery/authorityserver.h"
#include "foundation/xml/xmldocument.h"

#include <QCryptographicHash>
#include <QXmlStreamWriter>

namespace orva {

namespace {

const QStringList kGenerated = { QStringLiteral("rn-ovd-send"), QStringLiteral("rn-doc-list"),
    QStringLiteral("charge-result-notify"), QStringLiteral("comparison-reg-data"), QStringLiteral("remote-reg-status"),
    QStringLiteral("confirm-remote-reg-status"), QStringLiteral("krt-note") };

// The ids a status request asks for: the `id` of each child `document` (or `doc`) of its
// document, or none.
QStringList askedIds(const QByteArray &content)
{
    QStringList ids;
    try {
        XMLDocument request;
        request.LoadFromBuffer(content);
        XMLNode *node = request.Root();
        if (node && node->GetName() == QLatin1String("message"))
            node = node->ChildByName(QStringLiteral("document"));
        if (!node)
            return ids;
        for (const XMLNode *child : node->Children())
            if ((child->GetName() == QLatin1String("document") || child->GetName() == QLatin1String("doc"))
                && !child->GetAttribute(QStringLiteral("id")).isEmpty())
                ids << child->GetAttribute(QStringLiteral("id"));
    } catch (const std::exception &) {
    }
    return ids;
}

} // namespace

std::optional<QList<FollowUp>> parseFollowUps(const QString &text, QString &error)
{
    QList<FollowUp> list;
    for (const QString &item : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        FollowUp followUp { item.section(QLatin1Char(':'), 0, 0), item.section(QLatin1Char(':'), 1) };
        if (!kGenerated.contains(followUp.type)) {
            error = QStringLiteral("\"%1\" is not an answer orva-authority makes (%2)")
                        .arg(followUp.type, kGenerated.join(QStringLiteral(", ")));
            return std::nullopt;
        }
        list << followUp;
    }
    return list;
}

bool isGeneratedAnswerType(const QString &type)
{
    return kGenerated.contains(type);
}

bool followUpGoesFirst(const QString &type)
{
    return type == QLatin1String("rn-ovd-send") || type == QLatin1String("krt-note");
}

bool signedByDeliveryNode(const QString &type)
{
    return type == QLatin1String("krt-note");
}

QString answerRvkid(const QString &msgId)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(msgId.toUtf8(), QCryptographicHash::Sha1).toHex().left(12).toUpper());
}

QByteArray buildGeneratedAnswer(const QString &type, const QString &version, const AnswerFacts &facts)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    const auto start = [&](const QString &defaultVersion) {
        w.writeStartElement(QStringLiteral("document"));
        w.writeAttribute(QStringLiteral("type"), type);
        w.writeAttribute(QStringLiteral("version"), version.isEmpty() ? defaultVersion : version);
    };
    const auto link = [&](const QString &linkType, const QString &id) {
        w.writeStartElement(QStringLiteral("link"));
        w.writeAttribute(QStringLiteral("type"), linkType);
        w.writeAttribute(QStringLiteral("id"), id);
        w.writeAttribute(QStringLiteral("date"), facts.date);
        w.writeEndElement();
    };
    const QString orderReference = QStringLiteral("ORD-") + facts.rvkid;
    if (type == QLatin1String("krt-note")) {
        w.writeStartElement(QStringLiteral("message"));
        w.writeStartElement(QStringLiteral("document"));
        w.writeEmptyElement(QStringLiteral("referdoc"));
        w.writeAttribute(QStringLiteral("id"), facts.msgId);
        w.writeEmptyElement(QStringLiteral("event"));
        w.writeAttribute(QStringLiteral("result"), version.isEmpty() ? QStringLiteral("delivered") : version);
        w.writeEndElement();
    } else if (type == QLatin1String("rn-ovd-send")) {
        start(QStringLiteral("1"));
        link(facts.linkType, facts.docId);
    } else if (type == QLatin1String("rn-doc-list")) {
        start(QStringLiteral("1"));
        // As the answer to a status request it lists what the request asks for; as a follow-up,
        // the answered document.
        const bool request = facts.linkType == QLatin1String("request-doc-status");
        link(facts.linkType, request ? facts.msgId : facts.docId);
        QStringList ids = request ? askedIds(facts.content) : QStringList();
        if (ids.isEmpty())
            ids << facts.docId;
        for (const QString &id : std::as_const(ids)) {
            w.writeEmptyElement(QStringLiteral("document"));
            w.writeAttribute(QStringLiteral("id"), id);
            w.writeAttribute(QStringLiteral("status"), QStringLiteral("1"));
            w.writeAttribute(QStringLiteral("referens"), answerRvkid(id));
            w.writeAttribute(QStringLiteral("errortext"), QString());
            w.writeAttribute(QStringLiteral("errorcod"), QStringLiteral("0"));
        }
    } else if (type == QLatin1String("charge-result-notify")) {
        const QString v = version.isEmpty() ? QStringLiteral("3") : version;
        start(v);
        w.writeAttribute(QStringLiteral("id"), facts.docId);
        w.writeAttribute(QStringLiteral("makedate"), facts.date.left(10));
        w.writeStartElement(QStringLiteral("charge_doc"));
        w.writeAttribute(QStringLiteral("referens"), orderReference);
        w.writeAttribute(QStringLiteral("rvkid"), facts.rvkid);
        // Version 2 says the declaration reached the charging; version 3 gives the charges.
        w.writeAttribute(QStringLiteral("result"), v.startsWith(QLatin1Char('2')) ? QStringLiteral("C") : QStringLiteral("G"));
        w.writeAttribute(QStringLiteral("kno"), QStringLiteral("6001"));
        w.writeAttribute(QStringLiteral("ctype"), QStringLiteral("1"));
        if (!v.startsWith(QLatin1Char('2'))) {
            w.writeEmptyElement(QStringLiteral("chargedetails"));
            w.writeAttribute(QStringLiteral("kbk"), QStringLiteral("105101"));
            w.writeAttribute(QStringLiteral("summ"), QStringLiteral("7000.00"));
            w.writeAttribute(QStringLiteral("taxdate"), facts.date.left(10));
        }
        w.writeEndElement();
    } else if (type == QLatin1String("comparison-reg-data")) {
        w.writeStartElement(QStringLiteral("reports"));
        w.writeEmptyElement(QStringLiteral("document"));
        w.writeAttribute(QStringLiteral("vkrtid"), facts.msgId);
        w.writeAttribute(QStringLiteral("result"), QStringLiteral("0"));
    } else if (type == QLatin1String("remote-reg-status")) {
        start(QStringLiteral("1"));
        w.writeEmptyElement(QStringLiteral("request"));
        w.writeAttribute(QStringLiteral("vkrtid"), facts.msgId);
        w.writeAttribute(QStringLiteral("ordreferens"), orderReference);
    } else if (type == QLatin1String("confirm-remote-reg-status")) {
        start(QStringLiteral("1"));
        w.writeEmptyElement(QStringLiteral("request"));
        w.writeAttribute(QStringLiteral("localid"), facts.docId);
        w.writeAttribute(QStringLiteral("ordreferens"), orderReference);
        w.writeAttribute(QStringLiteral("result"), QStringLiteral("2"));
        w.writeAttribute(QStringLiteral("note"), QStringLiteral("Зарегистрировано"));
    } else {
        return {};
    }
    w.writeEndDocument();
    return out;
}

} // namespace orva

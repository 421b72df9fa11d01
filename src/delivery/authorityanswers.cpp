#include "delivery/authorityanswers.h"

#include "delivery/crypto/cryptorequests.h"
#include "foundation/commonname.h"
#include "foundation/textnum.h"
#include "foundation/xml/xmldocument.h"

#include <QXmlStreamWriter>

namespace orva {

namespace {

constexpr qsizetype kMaxReadableBody = 160LL * 1024 * 1024;

QByteArray finish(QByteArray &out, QXmlStreamWriter &writer)
{
    writer.writeEndDocument();
    return out;
}

} // namespace

IncomingReading readIncoming(const TDSMessage &message, const QByteArray &content)
{
    IncomingReading reading;
    reading.facts.type = message.MsgType;
    reading.facts.docId = message.DocID;
    reading.facts.rnn = CommonNameOf(message.From.Client.trimmed());
    if (content.size() > kMaxReadableBody) {
        reading.problem = QStringLiteral("the body is larger than %1 bytes").arg(kMaxReadableBody);
        return reading;
    }
    if (message.MsgType == QLatin1String("CRYPTO")) {
        reading.readable = crypto::parseCryptoRequest(content).has_value();
        if (!reading.readable)
            reading.problem = QStringLiteral("not a crypto request");
        return reading;
    }
    try {
        XMLDocument document;
        document.LoadFromBuffer(content);
        XMLNode *node = document.Root();
        // A signed envelope holds the document inside "message".
        if (node && node->GetName() == QLatin1String("message"))
            node = node->ChildByName(QStringLiteral("document"));
        if (!node || node->GetName() != QLatin1String("document")) {
            reading.problem = QStringLiteral("no document element");
            return reading;
        }
        reading.readable = true;
        reading.documentVersion = node->GetAttribute(QStringLiteral("version"));
        if (reading.facts.type.isEmpty())
            reading.facts.type = node->GetAttribute(QStringLiteral("type"));
        if (XMLNode *operation = node->ChildByName(QStringLiteral("operation")))
            reading.facts.operation = operation->GetAttribute(QStringLiteral("id"));
    } catch (const OrvaError &error) {
        reading.problem = error.message();
    }
    return reading;
}

QString noteDateTime()
{
    return Clock::current().now().toString(QStringLiteral("yyyyMMddhhmmss"));
}

QString answerDate()
{
    return Clock::current().now().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

QByteArray buildKortNote(const QString &referMsgId, int result, int errorCode, const QString &errorText)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("notify"));
    writer.writeAttribute(QStringLiteral("datetime"), noteDateTime());
    writer.writeTextElement(QStringLiteral("refer_uuid"), referMsgId);
    writer.writeTextElement(QStringLiteral("result"), QString::number(result));
    writer.writeStartElement(QStringLiteral("error"));
    writer.writeAttribute(QStringLiteral("code"), QString::number(errorCode));
    writer.writeCharacters(errorText);
    writer.writeEndElement();
    writer.writeEndElement();
    return finish(out, writer);
}

QByteArray buildKrtNote(const QString &noteId, const QString &referMsgId, int result, int errorCode,
    const QString &errorText)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("message"));
    writer.writeStartElement(QStringLiteral("document"));
    writer.writeAttribute(QStringLiteral("type"), QStringLiteral("krt-note"));
    writer.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    writer.writeAttribute(QStringLiteral("id"), noteId);
    writer.writeEmptyElement(QStringLiteral("referdoc"));
    writer.writeAttribute(QStringLiteral("id"), referMsgId);
    writer.writeEmptyElement(QStringLiteral("event"));
    writer.writeAttribute(QStringLiteral("result"), result == 1 ? QStringLiteral("sent")
            : result == 2                                        ? QStringLiteral("delivered")
                                                                 : QStringLiteral("error"));
    if (result != 1 && result != 2) {
        writer.writeEmptyElement(QStringLiteral("error"));
        writer.writeAttribute(QStringLiteral("code"), QString::number(errorCode));
        writer.writeAttribute(QStringLiteral("text"), errorText);
    }
    writer.writeEndElement();
    writer.writeEndElement();
    return finish(out, writer);
}

QByteArray buildRnConfirm(const ConfirmData &data)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("document"));
    writer.writeAttribute(QStringLiteral("type"), QStringLiteral("rn-confirm"));
    writer.writeAttribute(QStringLiteral("version"), data.version);
    writer.writeAttribute(QStringLiteral("rvkid"), data.rvkid);
    writer.writeStartElement(QStringLiteral("link"));
    writer.writeAttribute(QStringLiteral("type"), data.linkType);
    writer.writeAttribute(QStringLiteral("id"), data.linkId);
    writer.writeAttribute(QStringLiteral("rvkid"), data.rvkid);
    writer.writeAttribute(QStringLiteral("date"), data.date);
    writer.writeAttribute(QStringLiteral("kort_version"), QStringLiteral("3"));
    for (const auto &[name, value] : data.linkAttributes)
        writer.writeAttribute(name, value);
    writer.writeEndElement();
    writer.writeEndElement();
    return finish(out, writer);
}

QByteArray buildRnRefuse(const RefuseData &data)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("document"));
    writer.writeAttribute(QStringLiteral("type"), QStringLiteral("rn-refuse"));
    writer.writeAttribute(QStringLiteral("version"), data.version);
    writer.writeStartElement(QStringLiteral("link"));
    writer.writeAttribute(QStringLiteral("type"), data.linkType);
    writer.writeAttribute(QStringLiteral("id"), data.linkId);
    writer.writeAttribute(QStringLiteral("date"), data.date);
    writer.writeEndElement();
    writer.writeStartElement(QStringLiteral("error"));
    writer.writeAttribute(QStringLiteral("code"), data.code);
    writer.writeAttribute(QStringLiteral("text"), data.text);
    for (const auto &[name, value] : data.errorAttributes)
        writer.writeAttribute(name, value);
    writer.writeEndElement();
    writer.writeEndElement();
    return finish(out, writer);
}

QByteArray buildAdviceFile(const QByteArray &requestContent, const QString &date)
{
    QList<QPair<QString, QString>> items; // rnn, number
    try {
        XMLDocument request;
        request.LoadFromBuffer(requestContent);
        const XMLNode *root = request.Root();
        if (!root || root->GetAttribute(QStringLiteral("type")) != QLatin1String("query_troublelist_notify"))
            return {};
        for (const XMLNode *item : root->ChildrenByName(QStringLiteral("troubleitem")))
            items.append({ item->GetAttribute(QStringLiteral("rnn")), item->GetAttribute(QStringLiteral("notify_num")) });
    } catch (const std::exception &) {
        return {};
    }
    if (items.isEmpty())
        return {};
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("document"));
    const QString stamp = QString(date).remove(QLatin1Char('.')).left(8);
    for (qsizetype i = 0; i < items.size(); ++i) {
        const auto &[rnn, asked] = items.at(i);
        const QString number = asked.isEmpty()
            ? QStringLiteral("6001") + stamp + QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0'))
            : asked;
        writer.writeStartElement(QStringLiteral("advice"));
        writer.writeAttribute(QStringLiteral("rnn"), rnn);
        writer.writeTextElement(QStringLiteral("uvedprnum"), number);
        writer.writeTextElement(QStringLiteral("tax_payer_name"), QStringLiteral("Налогоплательщик ") + rnn);
        writer.writeStartElement(QStringLiteral("cc"));
        writer.writeAttribute(QStringLiteral("taxperiod"), QStringLiteral("2007"));
        writer.writeAttribute(QStringLiteral("id"), QString::number(i + 1));
        writer.writeAttribute(QStringLiteral("name"), QStringLiteral("НДС"));
        writer.writeEndElement();
        writer.writeTextElement(QStringLiteral("create_date"), date.left(10));
        writer.writeStartElement(QStringLiteral("taxperiod"));
        writer.writeAttribute(QStringLiteral("kvartal"), QStringLiteral("4"));
        writer.writeAttribute(QStringLiteral("year"), QStringLiteral("2007"));
        writer.writeEndElement();
        writer.writeTextElement(QStringLiteral("udate"), date.left(10));
        writer.writeStartElement(QStringLiteral("detail"));
        writer.writeAttribute(QStringLiteral("trouble_id"), QStringLiteral("1"));
        writer.writeAttribute(QStringLiteral("trouble_descript"),
            QStringLiteral("Сумма НДС по счетам-фактурам поставщика не совпадает с декларацией"));
        writer.writeEndElement();
        writer.writeStartElement(QStringLiteral("add_detail"));
        writer.writeAttribute(QStringLiteral("trouble_id"), QStringLiteral("1"));
        writer.writeAttribute(QStringLiteral("rnn"), rnn);
        writer.writeAttribute(QStringLiteral("sf_num"), QStringLiteral("15"));
        writer.writeAttribute(QStringLiteral("sf_sum"), QStringLiteral("1120000.00"));
        writer.writeEndElement();
        writer.writeEndElement();
    }
    writer.writeEndElement();
    return finish(out, writer);
}

QByteArray tamperSigned(const QByteArray &signedBytes, const QByteArray &content)
{
    QByteArray result = signedBytes;
    const qsizetype at = content.isEmpty() ? -1 : result.indexOf(content);
    // A letter in the middle of the signed content changes case: still readable, no longer
    // what was signed.
    qsizetype index = at >= 0 ? at + content.size() / 2 : result.size() - 1;
    if (at >= 0) {
        while (index < at + content.size() && !std::isalpha(static_cast<unsigned char>(result.at(index))))
            ++index;
        if (index >= at + content.size())
            index = at + content.size() / 2;
    }
    if (index >= 0)
        result[index] = char(result.at(index) ^ 0x20);
    return result;
}

} // namespace orva

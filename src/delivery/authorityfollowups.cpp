#include "delivery/authorityfollowups.h"

#include "delivery/authorityserver.h"
#include "foundation/xml/xmldocument.h"

#include <QCryptographicHash>
#include <QHash>
#include <QUuid>
#include <QXmlStreamWriter>

namespace orva {

namespace {

const QStringList kGenerated = { QStringLiteral("rn-ovd-send"), QStringLiteral("rn-doc-list"),
    QStringLiteral("charge-result-notify"), QStringLiteral("comparison-reg-data"), QStringLiteral("remote-reg-status"),
    QStringLiteral("confirm-remote-reg-status"), QStringLiteral("krt-note"), QStringLiteral("refs-sync"),
    QStringLiteral("answer-confirms"), QStringLiteral("request-confirms-error") };

// The ids a status request asks for: the `id` of each child `document` (or `doc`) of its
// document and the text of each child `ID`, or none.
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
        for (const XMLNode *child : node->Children()) {
            if ((child->GetName() == QLatin1String("document") || child->GetName() == QLatin1String("doc"))
                && !child->GetAttribute(QStringLiteral("id")).isEmpty())
                ids << child->GetAttribute(QStringLiteral("id"));
            // The client's request names each document by an `ID` element holding its id.
            else if (child->GetName() == QLatin1String("ID") && !child->GetValue().trimmed().isEmpty())
                ids << child->GetValue().trimmed();
        }
    } catch (const std::exception &) {
    }
    return ids;
}

// What a confirmation request asks about.
struct ConfirmsAsked
{
    QString id;
    QString rnn;
    QStringList forms;
    QString period;
    QString kind;
    QString office;
};

ConfirmsAsked confirmsAsked(const QByteArray &content)
{
    ConfirmsAsked asked;
    try {
        XMLDocument request;
        request.LoadFromBuffer(content);
        const XMLNode *root = request.Root();
        if (root && root->GetName() == QLatin1String("message"))
            root = root->ChildByName(QStringLiteral("document"));
        if (!root)
            return asked;
        const auto first = [root](const char *list, const char *item) {
            const XMLNode *node = root->ChildByName(QLatin1String(list));
            const XMLNode *child = node ? node->ChildByName(QLatin1String(item)) : nullptr;
            return child && !child->HasChildren() ? child->GetValue() : QString();
        };
        asked.id = root->GetAttribute(QStringLiteral("id"));
        asked.rnn = first("rnns", "rnn");
        asked.period = first("taxperiods", "taxperiod");
        asked.kind = first("doctypes", "doctype");
        asked.office = first("taxcodes", "kno");
        if (const XMLNode *codes = root->ChildByName(QStringLiteral("doccodes")))
            for (const XMLNode *code : codes->Children())
                if (!code->HasChildren() && !code->GetValue().trimmed().isEmpty())
                    asked.forms << code->GetValue().trimmed();
    } catch (const std::exception &) {
    }
    return asked;
}

// The id the client gave the return confirmed for `form`: fixed for one request, so that a
// repeated answer names the same returns.
QString answerClientGuid(const QString &msgId, const QString &form)
{
    const QByteArray hash = QCryptographicHash::hash((msgId + QLatin1Char('/') + form).toUtf8(), QCryptographicHash::Md5);
    return QUuid::fromRfc4122(hash).toString(QUuid::WithBraces).toUpper();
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

namespace {

// Writes the generated answers: one member per answer type.
class GeneratedAnswerWriter
{
public:
    GeneratedAnswerWriter(QByteArray &out, const QString &type, const QString &version, const AnswerFacts &facts)
        : m_w(&out)
        , m_type(type)
        , m_version(version)
        , m_facts(facts)
        , m_orderReference(QStringLiteral("ORD-") + facts.rvkid)
    {
    }

    using Body = void (GeneratedAnswerWriter::*)();
    // The writer of `type`; null for a type that is not generated.
    static Body bodyOf(const QString &type)
    {
        static const QHash<QString, Body> bodies = {
            { QStringLiteral("krt-note"), &GeneratedAnswerWriter::krtNote },
            { QStringLiteral("rn-ovd-send"), &GeneratedAnswerWriter::ovdSend },
            { QStringLiteral("rn-doc-list"), &GeneratedAnswerWriter::docList },
            { QStringLiteral("charge-result-notify"), &GeneratedAnswerWriter::chargeResult },
            { QStringLiteral("comparison-reg-data"), &GeneratedAnswerWriter::comparisonRegData },
            { QStringLiteral("remote-reg-status"), &GeneratedAnswerWriter::remoteRegStatus },
            { QStringLiteral("confirm-remote-reg-status"), &GeneratedAnswerWriter::confirmRemoteRegStatus },
            { QStringLiteral("refs-sync"), &GeneratedAnswerWriter::refsSync },
            { QStringLiteral("answer-confirms"), &GeneratedAnswerWriter::answerConfirms },
            { QStringLiteral("request-confirms-error"), &GeneratedAnswerWriter::requestConfirmsError },
        };
        return bodies.value(type);
    }

    void write(Body body)
    {
        m_w.writeStartDocument();
        (this->*body)();
        m_w.writeEndDocument();
    }

private:
    void start(const QString &defaultVersion)
    {
        m_w.writeStartElement(QStringLiteral("document"));
        m_w.writeAttribute(QStringLiteral("type"), m_type);
        m_w.writeAttribute(QStringLiteral("version"), m_version.isEmpty() ? defaultVersion : m_version);
    }
    void link(const QString &linkType, const QString &id)
    {
        m_w.writeStartElement(QStringLiteral("link"));
        m_w.writeAttribute(QStringLiteral("type"), linkType);
        m_w.writeAttribute(QStringLiteral("id"), id);
        m_w.writeAttribute(QStringLiteral("date"), m_facts.date);
        m_w.writeEndElement();
    }

    void krtNote()
    {
        m_w.writeStartElement(QStringLiteral("message"));
        m_w.writeStartElement(QStringLiteral("document"));
        m_w.writeEmptyElement(QStringLiteral("referdoc"));
        m_w.writeAttribute(QStringLiteral("id"), m_facts.msgId);
        m_w.writeEmptyElement(QStringLiteral("event"));
        m_w.writeAttribute(QStringLiteral("result"), m_version.isEmpty() ? QStringLiteral("delivered") : m_version);
        m_w.writeEndElement();
    }

    void ovdSend()
    {
        start(QStringLiteral("1"));
        link(m_facts.linkType, m_facts.docId);
    }

    void docList()
    {
        start(QStringLiteral("1"));
        // As the answer to a status request it lists what the request asks for; as a follow-up,
        // the answered document.
        const bool request = m_facts.linkType == QLatin1String("request-doc-status");
        link(m_facts.linkType, request ? m_facts.msgId : m_facts.docId);
        QStringList ids = request ? askedIds(m_facts.content) : QStringList();
        if (ids.isEmpty())
            ids << m_facts.docId;
        for (const QString &id : std::as_const(ids)) {
            m_w.writeEmptyElement(QStringLiteral("document"));
            m_w.writeAttribute(QStringLiteral("id"), id);
            m_w.writeAttribute(QStringLiteral("status"), QStringLiteral("1"));
            m_w.writeAttribute(QStringLiteral("referens"), answerRvkid(id));
            m_w.writeAttribute(QStringLiteral("errortext"), QString());
            m_w.writeAttribute(QStringLiteral("errorcod"), QStringLiteral("0"));
        }
    }

    void chargeResult()
    {
        const QString v = m_version.isEmpty() ? QStringLiteral("3") : m_version;
        // Version 2 says the declaration reached the charging; version 3 gives the charges.
        const bool charges = !v.startsWith(QLatin1Char('2'));
        start(v);
        m_w.writeAttribute(QStringLiteral("id"), m_facts.docId);
        m_w.writeAttribute(QStringLiteral("makedate"), m_facts.date.left(10));
        m_w.writeStartElement(QStringLiteral("charge_doc"));
        m_w.writeAttribute(QStringLiteral("referens"), m_orderReference);
        m_w.writeAttribute(QStringLiteral("rvkid"), m_facts.rvkid);
        m_w.writeAttribute(QStringLiteral("result"), charges ? QStringLiteral("G") : QStringLiteral("C"));
        m_w.writeAttribute(QStringLiteral("kno"), QStringLiteral("6001"));
        m_w.writeAttribute(QStringLiteral("ctype"), QStringLiteral("1"));
        if (charges) {
            m_w.writeEmptyElement(QStringLiteral("chargedetails"));
            m_w.writeAttribute(QStringLiteral("kbk"), QStringLiteral("105101"));
            m_w.writeAttribute(QStringLiteral("summ"), QStringLiteral("7000.00"));
            m_w.writeAttribute(QStringLiteral("taxdate"), m_facts.date.left(10));
        }
        m_w.writeEndElement();
    }

    void comparisonRegData()
    {
        m_w.writeStartElement(QStringLiteral("reports"));
        m_w.writeEmptyElement(QStringLiteral("document"));
        m_w.writeAttribute(QStringLiteral("vkrtid"), m_facts.msgId);
        m_w.writeAttribute(QStringLiteral("result"), QStringLiteral("0"));
    }

    void remoteRegStatus()
    {
        start(QStringLiteral("1"));
        m_w.writeEmptyElement(QStringLiteral("request"));
        m_w.writeAttribute(QStringLiteral("vkrtid"), m_facts.msgId);
        m_w.writeAttribute(QStringLiteral("ordreferens"), m_orderReference);
    }

    void confirmRemoteRegStatus()
    {
        start(QStringLiteral("1"));
        m_w.writeEmptyElement(QStringLiteral("request"));
        m_w.writeAttribute(QStringLiteral("localid"), m_facts.docId);
        m_w.writeAttribute(QStringLiteral("ordreferens"), m_orderReference);
        m_w.writeAttribute(QStringLiteral("result"), QStringLiteral("2"));
        m_w.writeAttribute(QStringLiteral("note"), QStringLiteral("Зарегистрировано"));
    }

    // The changes of the reference book a refs-sync-query asks for: for TaxOrg a new name of
    // one tax organisation and a new one; other books have no changes. A scenario gives other
    // changes with body=@FILE.
    void refsSync()
    {
        QString directory;
        QString mode = QStringLiteral("FULL");
        try {
            XMLDocument request;
            request.LoadFromBuffer(m_facts.content);
            const XMLNode *query = request.Root() ? request.Root()->ChildByName(QStringLiteral("query")) : nullptr;
            if (query) {
                directory = query->GetAttribute(QStringLiteral("System_Directory_Name"));
                if (const XMLNode *type = query->ChildByName(QStringLiteral("sync_type")))
                    mode = type->GetValue().trimmed();
            }
        } catch (const std::exception &) {
        }
        m_w.writeStartElement(QStringLiteral("message"));
        start(QStringLiteral("1"));
        m_w.writeStartElement(QStringLiteral("Directory"));
        m_w.writeAttribute(QStringLiteral("Synchronization_Type"), mode);
        m_w.writeAttribute(QStringLiteral("System_Directory_Name"), directory);
        m_w.writeAttribute(QStringLiteral("keyAttr"), QStringLiteral("frCode"));
        m_w.writeStartElement(QStringLiteral("Dir"));
        if (directory == QLatin1String("TaxOrg")) {
            const auto record = [this](const char *code, const QString &name, const QString &nameK) {
                m_w.writeEmptyElement(QStringLiteral("Rec"));
                m_w.writeAttribute(QStringLiteral("frCode"), QLatin1String(code));
                m_w.writeAttribute(QStringLiteral("name"), name);
                m_w.writeAttribute(QStringLiteral("name_k"), nameK);
                m_w.writeAttribute(QStringLiteral("active"), QStringLiteral("1"));
            };
            record("0302", QStringLiteral("УГД по Северному району города Приозёрск"),
                QStringLiteral("Приозёрск қаласының Солтүстік ауданы бойынша МКБ"));
            record("0330", QStringLiteral("УГД по Озёрному району"), QStringLiteral("Көл ауданы бойынша МКБ"));
        }
        m_w.writeEndElement();
        m_w.writeEndElement();
        m_w.writeEndElement();
    }

    // The returns a confirmation request asks about, one confirmed return per form code it
    // names, with the request's first period, kind and office. Version 2 answers as the older
    // delivery system did.
    void answerConfirms()
    {
        const ConfirmsAsked asked = confirmsAsked(m_facts.content);
        start(QStringLiteral("1"));
        m_w.writeAttribute(QStringLiteral("id"), asked.id.isEmpty() ? m_facts.docId : asked.id);
        m_w.writeAttribute(QStringLiteral("count"), QString::number(asked.forms.size()));
        m_w.writeAttribute(QStringLiteral("error"), QString());
        m_w.writeEmptyElement(QStringLiteral("plugin"));
        m_w.writeAttribute(QStringLiteral("id"), QStringLiteral("confirms"));
        m_w.writeStartElement(QStringLiteral("confirms"));
        for (const QString &form : asked.forms) {
            const QString clientId = answerClientGuid(m_facts.msgId, form);
            m_w.writeStartElement(QStringLiteral("document"));
            m_w.writeTextElement(QStringLiteral("client_guid"), clientId);
            m_w.writeTextElement(QStringLiteral("rnn"), asked.rnn);
            m_w.writeTextElement(QStringLiteral("doccode"), form);
            m_w.writeTextElement(QStringLiteral("doctype"), asked.kind.isEmpty() ? QStringLiteral("1") : asked.kind);
            m_w.writeTextElement(QStringLiteral("taxperiod"), asked.period);
            m_w.writeTextElement(QStringLiteral("deliverytype"), QStringLiteral("2"));
            m_w.writeTextElement(QStringLiteral("kno"), asked.office.isEmpty() ? QStringLiteral("6001") : asked.office);
            m_w.writeTextElement(QStringLiteral("rvkid"), answerRvkid(clientId));
            m_w.writeTextElement(QStringLiteral("receivedate"), m_facts.date);
            m_w.writeTextElement(QStringLiteral("vkrtdatetime"), m_facts.date);
            m_w.writeTextElement(QStringLiteral("id_ds"),
                                 m_version == QLatin1String("2") ? QStringLiteral("VKRT_2") : QStringLiteral("VKRT_3"));
            m_w.writeStartElement(QStringLiteral("tarn-data"));
            m_w.writeAttribute(QStringLiteral("status"), QStringLiteral("G"));
            m_w.writeAttribute(QStringLiteral("datetime"), m_facts.date);
            m_w.writeEmptyElement(QStringLiteral("charge"));
            m_w.writeAttribute(QStringLiteral("kbk"), QStringLiteral("105101"));
            m_w.writeAttribute(QStringLiteral("date"), m_facts.date.left(10));
            m_w.writeAttribute(QStringLiteral("sum"), QStringLiteral("7000.00"));
            m_w.writeEndElement();
            m_w.writeEndElement();
        }
        m_w.writeEndElement();
    }

    void requestConfirmsError()
    {
        const ConfirmsAsked asked = confirmsAsked(m_facts.content);
        start(QStringLiteral("1"));
        m_w.writeAttribute(QStringLiteral("id"), asked.id.isEmpty() ? m_facts.docId : asked.id);
        m_w.writeAttribute(QStringLiteral("count"), QStringLiteral("0"));
        m_w.writeAttribute(QStringLiteral("error"),
                           m_facts.text.isEmpty() ? QStringLiteral("Запрос не может быть обработан") : m_facts.text);
        m_w.writeEmptyElement(QStringLiteral("plugin"));
        m_w.writeAttribute(QStringLiteral("id"), QStringLiteral("confirms"));
    }

    QXmlStreamWriter m_w;
    const QString &m_type;
    const QString &m_version;
    const AnswerFacts &m_facts;
    const QString m_orderReference;
};

} // namespace

QByteArray buildGeneratedAnswer(const QString &type, const QString &version, const AnswerFacts &facts)
{
    const GeneratedAnswerWriter::Body body = GeneratedAnswerWriter::bodyOf(type);
    if (!body)
        return {};
    QByteArray out;
    GeneratedAnswerWriter(out, type, version, facts).write(body);
    return out;
}

} // namespace orva

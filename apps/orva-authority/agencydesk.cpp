#include "agencydesk.h"

#include "delivery/authorityanswers.h"
#include "delivery/crypto/testpki.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/commonname.h"
#include "foundation/guid.h"
#include "foundation/safepath.h"
#include "foundation/textnum.h"
#include "foundation/xml/xmldocument.h"
#include "foundation/xml/xmlescape.h"
#include "media/partfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>
#include <QUuid>

namespace orva {

namespace {

QByteArray escaped(const QString &value)
{
    QByteArray out;
    appendEscapedXml(out, value, XmlEscape::Attribute);
    return out;
}

// The agency's answer: an envelope from the agency back to the taxpayer around one document
// element of `type`.
QByteArray answerEnvelope(const QString &agency, const QString &taxpayer, const QString &type, const QString &id,
    const QByteArray &content)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<message datetime=\""
        + Clock::current().now().toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1() + "\">\r\n";
    out += "<from client=\"" + escaped(agency) + "\" application=\"is-authagency-client\" session=\"s-authagency\"/>\r\n";
    out += "<to client=\"" + escaped(taxpayer) + "\" application=\"is-orva-client\" session=\"s-tax-payer\"/>\r\n";
    out += "<document type=\"" + escaped(type) + "\" id=\"" + escaped(id) + "\" version=\"1\">" + content + "</document>\r\n";
    out += "</message>";
    return out;
}

} // namespace

namespace {

enum class DeskAnswer { Sign, Refuse, None };

struct DeskDecision
{
    DeskAnswer answer = DeskAnswer::Sign;
    QString refusal;
    bool deliver = false;
    QString problem;
};

// What the desk does with the document `id` of the taxpayer `taxpayer`.
DeskDecision decide(const AgencyDeskOptions &options, const QString &id, const QString &taxpayer)
{
    DeskDecision decision;
    if (!options.scenario) {
        decision.answer = options.refusal.isEmpty() ? DeskAnswer::Sign : DeskAnswer::Refuse;
        decision.refusal = options.refusal;
        return decision;
    }
    const ScenarioRule *rule = options.scenario->match({ QStringLiteral("rn-doc"), id, CommonNameOf(taxpayer), {} });
    if (!rule) {
        decision.answer = DeskAnswer::None;
        return decision;
    }
    decision.deliver = rule->deliver;
    switch (rule->action) {
    case ScenarioRule::Action::Confirm:
        decision.answer = DeskAnswer::Sign;
        break;
    case ScenarioRule::Action::Refuse:
        decision.answer = DeskAnswer::Refuse;
        decision.refusal = rule->text.isEmpty() ? QStringLiteral("Документ не принят") : rule->text;
        break;
    case ScenarioRule::Action::Silent:
        decision.answer = DeskAnswer::None;
        break;
    default:
        decision.answer = DeskAnswer::None;
        decision.problem = QStringLiteral("правило строки %1: уполномоченный орган подписывает (confirm), отказывает "
                                          "(refuse) или молчит (silent)")
                               .arg(rule->line);
        break;
    }
    return decision;
}

// Publishes `messages` and waits for the broker to hold each; answers one problem per
// message that it does not hold.
QStringList publishAll(const BrokerAddress &broker, const QList<TDSMessage> &messages, int timeoutMs)
{
    QStringList problems;
    if (messages.isEmpty())
        return problems;
    QEventLoop loop;
    BrokerLink link(broker);
    int remaining = int(messages.size());
    QString linkProblem; // why the link is down, while it is
    QObject::connect(&link, &BrokerLink::linkChanged, &loop, [&linkProblem](int state, const QString &text) {
        linkProblem = state == 0 ? QString() : text;
    });
    link.start();
    for (const TDSMessage &message : messages) {
        link.publish(participantQueue(message.To), { message.MsgID, message.MsgType, encodeBrokerBody(message) },
            [&, id = message.MsgID](bool confirmed, const QString &error) {
                if (!confirmed)
                    problems << QStringLiteral("сообщение %1 не принято брокером: %2").arg(id, error);
                if (--remaining == 0)
                    loop.quit();
            });
    }
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (remaining > 0)
        loop.exec();
    if (remaining > 0)
        problems << QStringLiteral("брокер %1 не подтвердил сообщений: %2 за %3 мс%4")
                        .arg(broker.toString())
                        .arg(remaining)
                        .arg(timeoutMs)
                        .arg(linkProblem.isEmpty() ? QString() : QStringLiteral(" (") + linkProblem + QLatin1Char(')'));
    return problems;
}

// The same MsgID every time the desk answers the same set the same way: a receiver drops what
// it already has.
QString answerMessageId(const QString &setId, const QString &type)
{
    static const QUuid space(QStringLiteral("{2F4C8A61-7B0D-4E59-8C13-5A9E6D2B0F47}"));
    return guidText(QUuid::createUuidV5(space, setId + QLatin1Char('/') + type));
}

} // namespace

namespace {

// One taxpayer's set as the desk reads it: who sent it, which document, and the document in its
// submission form.
struct Submission
{
    TAddress taxpayer;
    QString id;
    QByteArray document;
};

// The desk's run over one folder of sets.
class AgencyDesk
{
public:
    AgencyDesk(const AgencyDeskOptions &options, const QString &toFolder)
        : m_options(options)
        , m_toFolder(toFolder)
        , m_signer(crypto::TestPki::signer(options.pkiFolder, CommonNameOf(options.agency)))
        , m_manager(kAgencyPartSignature, options.tempFolder)
    {
    }

    AgencyDeskOutcome run(const QString &fromFolder)
    {
        m_manager.Scan(fromFolder);
        m_outcome.sets = int(m_manager.Sets.size());
        for (const RejectedPart &rejected : std::as_const(m_manager.Rejected))
            m_outcome.problems << rejected.path + QStringLiteral(": ") + rejected.reason;
        for (const FileList &set : std::as_const(m_manager.Sets)) {
            if (const QString problem = answerSet(set); !problem.isEmpty())
                m_outcome.problems << set.SetName + QStringLiteral(": ") + problem;
        }
        if (!m_messages.isEmpty()) {
            const QStringList failed = publishAll(*m_options.broker, m_messages, m_options.publishTimeoutMs);
            m_outcome.problems << failed;
            if (failed.isEmpty())
                m_outcome.answered << m_messageLines;
        }
        return m_outcome;
    }

private:
    // Answers one set; why it could not, or nothing.
    QString answerSet(const FileList &set)
    {
        Submission submission;
        try {
            submission = readSubmission(set);
        } catch (const OrvaError &error) {
            return error.message();
        }
        if (!isGuidText(submission.id) || submission.document.isEmpty())
            return QStringLiteral("не документ для уполномоченного органа");
        const DeskDecision decision = decide(m_options, submission.id, submission.taxpayer.Client);
        if (!decision.problem.isEmpty())
            m_outcome.problems << set.SetName + QStringLiteral(": ") + decision.problem;
        if (decision.answer == DeskAnswer::None)
            return {};
        const QString type = decision.answer == DeskAnswer::Sign ? QStringLiteral("uo-sign") : QStringLiteral("uo-refuse");
        const QByteArray content = decision.answer == DeskAnswer::Sign
            ? m_signer.sign(submission.document).toBase64()
            : "<uorefusedata><protocol date=\"" + Clock::current().today().toString(QStringLiteral("dd.MM.yyyy")).toLatin1()
                + "\"><error text=\"" + escaped(decision.refusal) + "\"/></protocol></uorefusedata>";
        const QByteArray answer
            = m_signer.sign(answerEnvelope(m_options.agency, submission.taxpayer.Client, type, submission.id, content));
        return decision.deliver ? queueMessage(set, submission, type, answer) : writeParts(set, submission.id, type, answer);
    }

    Submission readSubmission(const FileList &set)
    {
        QString assembled;
        const auto cleanup = qScopeGuard([&assembled] {
            if (!assembled.isEmpty())
                QFile::remove(assembled);
        });
        assembled = m_manager.assembleSet(set);
        const QByteArray envelope = readFileWithCap(assembled, m_manager.limits.maxOutputBytes);
        Submission submission;
        XMLDocument xml;
        xml.LoadFromBuffer(envelope);
        const XMLNode *from = xml.Root()->ChildByName(QStringLiteral("from"));
        const XMLNode *document = xml.Root()->ChildByName(QStringLiteral("document"));
        if (from)
            submission.taxpayer = { from->GetAttribute(QStringLiteral("client")),
                from->GetAttribute(QStringLiteral("application")), from->GetAttribute(QStringLiteral("session")), {} };
        submission.id = document ? document->GetAttribute(QStringLiteral("id")) : QString();
        const qsizetype start = envelope.indexOf("<document");
        const qsizetype end = envelope.lastIndexOf("</message>");
        if (start >= 0 && end >= start)
            submission.document = envelope.mid(start, end - start).trimmed();
        return submission;
    }

    QString queueMessage(const FileList &set, const Submission &submission, const QString &type, const QByteArray &answer)
    {
        const TAddress &taxpayer = submission.taxpayer;
        if (!m_options.broker)
            return QStringLiteral("ответ сообщением, а брокер не задан (--broker)");
        if (taxpayer.Client.isEmpty())
            return QStringLiteral("в конверте нет отправителя, ответ некому отправить");
        TDSMessage message;
        message.MsgID = answerMessageId(set.SetID, type);
        message.MsgType = type;
        message.Version = QStringLiteral("1");
        message.DocID = submission.id;
        message.DateTime = noteDateTime();
        message.Sign = true;
        message.From = { m_options.agency, QStringLiteral("is-authagency-client"), QStringLiteral("s-authagency"), {} };
        message.To = { taxpayer.Client,
            taxpayer.Application.isEmpty() ? QStringLiteral("is-orva-client") : taxpayer.Application,
            taxpayer.Session.isEmpty() ? QStringLiteral("s-tax-payer") : taxpayer.Session, {} };
        message.SetBody(answer);
        m_messages << message;
        m_messageLines << submission.id + QLatin1Char('\t') + type + QStringLiteral("\tmessage ") + message.MsgID;
        return {};
    }

    QString writeParts(const FileList &set, const QString &id, const QString &type, const QByteArray &answer)
    {
        if (m_toFolder.isEmpty())
            return QStringLiteral("ответ частями, а папка для них не задана (--to)");
        const QString work = QDir(m_options.tempFolder).filePath(newGuidText());
        QDir().mkpath(work);
        const auto dropWork = qScopeGuard([&work] { QDir(work).removeRecursively(); });
        const QString named = QDir(work).filePath(isSafePathPart(set.SetName) ? set.SetName : QStringLiteral("answer.ovz"));
        try {
            saveFileAtomically(named, answer);
            const SplitOutcome split = m_manager.Split(named, m_toFolder, kMediaPartSize, DriveKind::Fixed);
            m_outcome.answered << id + QLatin1Char('\t') + type + QLatin1Char('\t') + split.parts.value(0);
        } catch (const OrvaError &error) {
            return error.message();
        }
        return {};
    }

    const AgencyDeskOptions &m_options;
    const QString m_toFolder;
    const crypto::CmsSigner m_signer;
    TDevideFileManager m_manager;
    AgencyDeskOutcome m_outcome;
    QList<TDSMessage> m_messages;
    QStringList m_messageLines;
};

} // namespace

AgencyDeskOutcome answerAgencyMedia(const AgencyDeskOptions &options, const QString &fromFolder, const QString &toFolder)
{
    return AgencyDesk(options, toFolder).run(fromFolder);
}

} // namespace orva

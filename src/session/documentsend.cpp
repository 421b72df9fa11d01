/*
 * Sends a document to the tax authority or to an authorised agency through the delivery client,
 * and keeps the outgoing-document registry in step. Send checks the form with CanSend, then plans
 * where it goes: a re-send of an agency-signed entry, or planNewSend for anything else. It then
 * checks the connection and, for an interrupted attempt, asks whether that attempt already
 * committed. Next it writes the entry as Handed, builds and sends the message, and records the
 * returned MsgID in recordSent. refuse stores and shows the outcome text, and runSendBatch drives
 * a sendOne callback over many files.
 */
#include "session/documentsend.h"

#include "delivery/disp.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwriter.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/safepath.h"
#include "foundation/settings/ini.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmldocument.h"
#include "inbox/outdocmanager.h"
#include "registry/reestr.h"
#include "registry/reestrpreparation.h"
#include "repository/referencebook.h"
#include "registry/rwreestrdata.h"
#include "repository/store.h"
#include "users/passport.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace orva {

namespace {

// Ids of interface strings, passed to GetStringOr through text() together with the fixed Russian
// text written beside each use.
constexpr int kNotSentElectronically = 746;
constexpr int kMediaOnly = 752;
constexpr int kBothLinesFilled = 32;
constexpr int kZeroAndNegative = 761;
constexpr int kAgencyFileMissing = 150923;
constexpr int kResignFailed = 150924;
constexpr int kAlreadySent = 58;
constexpr int kMakeACopy = 438;
constexpr int kHandedOver = 387;

// Application and session names for the From and To addresses: the client side, the authority's
// server and the agency.
const QString kApplication = QStringLiteral("is-orva-client");
const QString kSession = QStringLiteral("s-tax-payer");
const QString kAuthorityApplication = QStringLiteral("is-orva-server");
const QString kAuthoritySession = QStringLiteral("s-isorvaserver-doc");
const QString kAgencyApplication = QStringLiteral("is-authagency-client");
const QString kAgencySession = QStringLiteral("s-authagency");
const QString kDeclarationType = QStringLiteral("rn-doc");
const QString kAgencySignedType = QStringLiteral("uo-sign");

// Forms that never go out electronically.
const std::array<const char *, 5> kPaperForms = { "d302.00", "d322.00", "d332.00", "d312.00",
    "d392.00" };

// The page of form d300.00 that holds lines 022 and 023, by form version.
struct LinesPage
{
    const char *version;
    const char *page;
};
// A d300.00 version missing from this table gets no line check in CanSend.
const std::array<LinesPage, 6> kD300LinesPages = { {
    { "6", "page_300000200009" },
    { "5", "page_300000200000" },
    { "4", "page_300000200001" },
    { "3", "page_300000200002" },
    { "2", "page_300000200003" },
    { "1", "page_300000200004" },
} };

QString text(int id, const char *fallback)
{
    return GetStringOr(id, QString::fromUtf8(fallback));
}

void logSend(const QString &line, int level = LogInfo)
{
    AddLogMessage(line, {}, level);
}

// The value of a form-level element, trimmed; nothing when the element does not exist.
std::optional<QString> lineValue(TDocumentData &document, const char *page, const char *tag)
{
    BaseElement *element = document.FindElement(QLatin1String(page), QLatin1String(tag));
    if (!element)
        return std::nullopt;
    // An element that exists but holds nothing gives an empty string rather than nullopt, and
    // CanSend treats that as an unfilled line.
    return element->GetValue(1, -1).trimmed();
}

bool isZero(const QString &value)
{
    // The text goes through TextToFloatSafe and is compared with exactly zero.
    return TextToFloatSafe(value) == 0;
}

// "Проверьте параметры подключения." and why, for the log.
const QString kCheckConnection = QStringLiteral("Проверьте параметры подключения.");

} // namespace

QString sendResultName(SendResult result)
{
    switch (result) {
    case SendResult::Sent:
        return QStringLiteral("sent");
    case SendResult::Refused:
        return QStringLiteral("refused");
    case SendResult::AlreadyRegistered:
        return QStringLiteral("already-registered");
    case SendResult::AgencyFileMissing:
        return QStringLiteral("agency-file-missing");
    case SendResult::ResignFailed:
        return QStringLiteral("resign-failed");
    }
    // Reached only for a value outside the listed enumerators, which is then printed as its
    // number.
    return QString::number(int(result));
}

SendBatchOutcome runSendBatch(const QStringList &files, const std::function<bool(const QString &file)> &sendOne,
    const std::function<bool()> &cancelled, const std::function<void(int done, int total)> &progress)
{
    SendBatchOutcome outcome;
    // Example: with three files and cancelled() turning true before the third, sent + failed = 2,
    // cancelled is true, and progress has been called with (1, 3) and (2, 3).
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (cancelled && cancelled()) {
            outcome.cancelled = true;
            break;
        }
        bool sent = false;
        // A throw from sendOne is logged and counted as a failure, so one bad file does not end
        // the batch.
        try {
            sent = sendOne(files.at(i));
        } catch (const std::exception &error) {
            logSend(QStringLiteral("Ошибка при отправке файла %1: %2").arg(files.at(i), QString::fromUtf8(error.what())),
                LogError);
        }
        ++(sent ? outcome.sent : outcome.failed);
        if (progress)
            progress(int(i + 1), int(files.size()));
    }
    return outcome;
}

DocumentSender::DocumentSender(SendContext context, SendPrompts &prompts)
    : m_context(std::move(context))
    , m_prompts(prompts)
{
}

// An empty answer means the document may be sent. forMedia lifts only the d337.00 media-only rule.
QString DocumentSender::CanSend(TDocumentData &document, bool forMedia)
{
    // Every rule that applies replaces the text of the one before.
    QString answer;
    const QString &type = document.type();
    for (const char *form : kPaperForms) {
        if (type == QLatin1String(form))
            answer = text(kNotSentElectronically, "Данная форма не отправляется в электронном виде.");
    }
    if (type == QLatin1String("d337.00") && !forMedia)
        answer = text(kMediaOnly, "Данная форма представляется только на магнитном носителе.");
    // Additional and by-notice d300.00 documents skip the line check.
    if (type == QLatin1String("d300.00") && document.documentKind() != DocumentKind::Additional
        && document.documentKind() != DocumentKind::ByNotice) {
        for (const LinesPage &lines : kD300LinesPages) {
            if (document.version() != QLatin1String(lines.version))
                continue;
            const auto a = lineValue(document, lines.page, "s_300.00.022");
            const auto b = lineValue(document, lines.page, "s_300.00.023");
            // When the version matches but either line element is missing, the check ends with no
            // answer.
            if (!a || !b)
                break;
            // Example: 022 = "100" and 023 = "50" give the both-filled text; 022 = "0" and 023 =
            // "-5" give the zero-and-negative text.
            if (!a->isEmpty() && !b->isEmpty() && !isZero(*a) && !isZero(*b)) {
                answer = text(kBothLinesFilled,
                    "Строки 300.00.022 и 300.00.023 не могут быть заполнены одновременно.");
            } else if ((isZero(*a) && !b->isEmpty() && TextToFloatSafe(*b) < 0)
                || (isZero(*b) && !a->isEmpty() && TextToFloatSafe(*a) < 0)) {
                answer = text(kZeroAndNegative,
                    "Если одна из строк 300.00.022 и 300.00.023 равна нулю, другая не может быть "
                    "отрицательной.");
            }
            break;
        }
    }
    return answer;
}

bool DocumentSender::AlreadyRegistered(const QString &id)
{
    // Without a registry file there is nothing to look up, so the id counts as new.
    if (!QFileInfo::exists(m_context.registry.FileName()))
        return false;
    return m_context.registry.FindById(id) != nullptr;
}

QByteArray DocumentSender::MakeUoSignBody(const QString &id, const QString &base64,
    const QString &clientVersion, const QString &authorityId)
{
    XMLDocument body;
    auto root = std::make_unique<XMLNode>(QStringLiteral("document"));
    root->SetAttribute(QStringLiteral("type"), kAgencySignedType);
    root->SetAttribute(QStringLiteral("id"), id);
    root->SetAttribute(QStringLiteral("version"), QStringLiteral("1"));
    root->SetAttribute(QStringLiteral("clientversion"), clientVersion);
    // rvkid is written only for a non-empty authorityId. The saved body is trimmed of surrounding
    // whitespace.
    if (!authorityId.isEmpty())
        root->SetAttribute(QStringLiteral("rvkid"), authorityId);
    root->SetValue(base64);
    body.SetRoot(std::move(root));
    return body.SaveToBuffer(false, false).trimmed();
}

QString DocumentSender::putKeyFor(const QString &documentId, const QString &msgType)
{
    // The id is upper-cased, so one document gives one key whatever its letter case: "{ab}" with
    // "rn-doc" gives "send:{AB}:rn-doc". The same key travels in the message and is asked back in
    // recordIfCommitted.
    return QStringLiteral("send:") + documentId.toUpper() + QLatin1Char(':') + msgType;
}

SendResult DocumentSender::refuse(SendResult result, Box box, const QString &message)
{
    // Each return from Send passes through here, the successful one included, so m_lastText holds
    // the text shown for that call.
    m_lastText = message;
    switch (box) {
    case Box::Information:
        m_prompts.information(message);
        break;
    case Box::Warning:
        m_prompts.warning(message);
        break;
    case Box::Error:
        m_prompts.error(message);
        break;
    }
    return result;
}

QString writeArchiveCopy(const QString &repositoryFolder, TDocumentData &document)
{
    const QString &root = repositoryFolder;
    // Copies go to Save/<year>/<type>.<version> under the repository folder, each part matched
    // case-insensitively to what is on disk. Type and version come from the document, so they pass
    // checkedPathPart before becoming a folder name.
    const QString year = QString::number(Clock::current().today().year());
    QString folder = resolveCaseInsensitive(root, QStringLiteral("Save"));
    folder = resolveCaseInsensitive(folder, year);
    folder = resolveCaseInsensitive(folder,
        checkedPathPart(document.type() + QLatin1Char('.') + document.version(), QStringLiteral("форма")));
    if (!QDir().mkpath(folder))
        throw OrvaError(QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(folder)));
    // The copy is named by the id it is written with: a content change since the last save
    // gives the document its new id here.
    const QByteArray bytes = TDocumentWriter(document, IdRenewal::OnChange).toBytes();
    const QString id = document.GetId();
    // The first and last characters of the id are dropped: an id "{1A2B}" names the file "1A2B".
    const QString shortId = id.mid(1, id.size() - 2);
    const QString file = safeChildPath(folder, { shortId }, QStringLiteral("идентификатор"));
    saveFileAtomically(file, bytes);
    return file;
}

std::unique_ptr<TDocument> DocumentSender::newEntry(TDocumentData &document, const TReestr &registry)
{
    // The id set here is replaced by the plan's id in registerSend.
    auto made = std::make_unique<TDocument>();
    made->name = document.name();
    made->id = document.GetId();
    made->code = document.type();
    made->ver = document.version();
    made->period = registry.PeriodString();
    made->NCode = registry.taxOfficeCode;
    made->RNN = registry.rnn;
    made->currcode = registry.currencyCode;
    made->vidFNO = registry.KindCode();
    return made;
}

void DocumentSender::fillEntry(TDocument &entry, const TReestr &registry, const QString &ownerId)
{
    // Date, owner and amount lines are rewritten on every send, so a retried entry carries the
    // latest calculation.
    entry.date = formatDate(Clock::current().today());
    entry.ownerid = ownerId;
    entry.reestr.clear();
    for (TReestrAmount line : registry.amounts) {
        // Each amount line takes the second tax office's code when marked Second, and the main
        // office's code otherwise.
        line.KNO = line.officeIndex == OfficeIndex::Second ? registry.secondTaxOfficeCode
                                                           : registry.taxOfficeCode;
        entry.reestr.append(line);
    }
}

SendResult DocumentSender::recordSent(const QString &id, const QString &msgId, const TAddress &recipient)
{
    m_msgId = msgId;
    TDocument *entry = m_context.registry.FindById(id);
    if (entry) {
        entry->recipclient = recipient.Client;
        entry->recipapp = recipient.Application;
        entry->recipsession = recipient.Session;
        entry->recipname = recipient.Name;
        entry->VKRTID = msgId;
        // An agency-signed entry becomes Handed only here, after the delivery client has accepted
        // the message.
        if (entry->state == outdocstate::AgencySigned)
            entry->state = outdocstate::Handed;
    }
    // A missing entry or a failed save still returns Sent, but shows a warning that carries the
    // MsgID so it is not lost.
    if (!entry || !m_context.registry.SaveToFile()) {
        // The message has left: it must not look unsent, or the user sends a copy.
        const QString why = entry ? m_context.registry.lastError() : QStringLiteral("нет записи");
        logSend(QStringLiteral("Документ %1 отправлен (MsgID %2), но запись реестра не сохранена: %3")
                    .arg(id, msgId, why),
            LogError);
        return refuse(SendResult::Sent, Box::Warning,
            text(kHandedOver, "Документ передан для отправки.")
                + QStringLiteral("\nИдентификатор сообщения %1 не записан в реестр исходящих документов: %2")
                      .arg(msgId, why));
    }
    return refuse(SendResult::Sent, Box::Information, text(kHandedOver, "Документ передан для отправки."));
}

// Where one send goes and how: decided before anything is written.
struct DocumentSender::SendPlan
{
    QString id;
    bool agencySigned = false; // re-sent as signed by an authorised agency
    QString agencyFile;
    TAddress to;
    bool retry = false; // an earlier attempt ended before the hand-over
    // rn-doc for a new declaration, uo-sign for an agency-signed re-send; it also forms the last
    // part of the put key.
    QString msgType;
};

SendResult DocumentSender::Send(TDocumentData &document, bool toAgency)
{
    // Results of an earlier Send are cleared, so m_msgId and m_lastText describe only this call.
    m_msgId.clear();
    m_lastText.clear();
    if (const QString refusal = CanSend(document, false); !refusal.isEmpty())
        return refuse(SendResult::Refused, Box::Information, refusal);

    SendPlan plan;
    plan.id = document.GetId();
    plan.to = { m_context.disp.ClSerName(), kAuthorityApplication, kAuthoritySession, {} };
    // An existing entry in the AgencySigned state is re-sent from the agency's signed file; any
    // other entry, or no entry, goes through planNewSend.
    const TDocument *existing = m_context.registry.FindById(plan.id);
    plan.agencySigned = existing && existing->state == outdocstate::AgencySigned;
    if (plan.agencySigned) {
        plan.agencyFile = existing->PathOfMessage.authagencydocument;
        if (plan.agencyFile.isEmpty() || !QFileInfo::exists(plan.agencyFile))
            return refuse(SendResult::AgencyFileMissing, Box::Warning,
                text(kAgencyFileMissing, "Не найден файл документа, подписанного уполномоченным органом."));
    } else if (auto refusal = planNewSend(document, toAgency, plan)) {
        return *refusal;
    }
    plan.msgType = plan.agencySigned ? kAgencySignedType : kDeclarationType;

    // Nothing is written to the registry before the delivery client is known to answer.
    const QString dsName = m_context.disp.GetDSName().trimmed();
    // A delivery client name of "Error" is treated like an empty one.
    if (dsName.isEmpty() || dsName == QLatin1String("Error") || !m_context.disp.Connect(2))
        return refuse(SendResult::Refused, Box::Error, kCheckConnection);
    const QString putKey = putKeyFor(plan.id, plan.msgType);
    // A retry or an agency re-send may repeat a message that already went out. The put key is
    // asked about first, and a committed MsgID ends the send without a second message.
    if (plan.retry || plan.agencySigned) {
        if (auto done = recordIfCommitted(plan, putKey))
            return *done;
    }
    // The entry is saved as Handed before the message goes. If the run ends between the two steps,
    // the entry is Handed with no MsgID, which planNewSend recognises as a retry.
    if (auto refusal = registerSend(document, plan))
        return *refusal;

    TDSMessage message;
    if (auto refusal = fillMessage(document, plan, message))
        return *refusal;
    message.From = { dsName, kApplication, kSession, {} };
    message.PutKey = putKey;
    TSendResult result;
    m_context.disp.ProcessingSend(message, 0, result, true, false);
    // The returned Message is taken as the MsgID, so an empty one counts as a failure even when
    // Failed is false.
    if (result.Failed || result.Message.isEmpty())
        return refuse(SendResult::Refused, Box::Error,
            result.Message.isEmpty() ? QStringLiteral("Ошибка при отправке сообщения.") : result.Message);
    return recordSent(plan.id, result.Message, result.Recipient);
}

std::optional<SendResult> DocumentSender::planNewSend(TDocumentData &document, bool toAgency, SendPlan &plan)
{
    if (toAgency) {
        // The agency is looked up in the store for this form type and version; SelectAuthAgency
        // may ask the user to pick one through chooseAgency.
        const AuthAgencyChoice choice = SelectAuthAgency(m_context.store, document.type(), document.version(),
            m_context.kortVersion, [this](const ReferenceTable &agencies) { return m_prompts.chooseAgency(agencies); });
        if (!choice.error.isEmpty())
            return refuse(SendResult::Refused, Box::Information, choice.error);
        plan.to = { choice.address, kAgencyApplication, kAgencySession, {} };
    }
    // The id names the archive copy, so it is checked before anything is written.
    if (!isGuidText(plan.id)) {
        logSend(QStringLiteral("Ошибка идентификатора документа в Send") + plan.id, LogError);
        return refuse(SendResult::Refused, Box::Error,
            QStringLiteral("Неверный идентификатор документа. Сделайте копию документа и отправьте повторно. "));
    }
    // The archive writer renews the id when the content has changed, so plan.id is read again
    // afterwards; the new id is the one registered and sent.
    if (m_context.settings.GetArchiveCopyOnSend()) {
        try {
            writeArchiveCopy(m_context.store.RootPath(), document);
        } catch (const OrvaError &failure) {
            return refuse(SendResult::Refused, Box::Error,
                QStringLiteral("Не удалось сохранить копию документа в архиве: ") + failure.message());
        }
        plan.id = document.GetId();
    }
    if (AlreadyRegistered(plan.id)) {
        const TDocument *entry = m_context.registry.FindById(plan.id);
        // An attempt that ended before the hand-over left its entry without a MsgID: the
        // put key tells whether the message went out after all.
        plan.retry = entry && entry->state == outdocstate::Handed && entry->VKRTID.isEmpty();
        if (!plan.retry)
            return refuse(SendResult::AlreadyRegistered, Box::Error,
                text(kAlreadySent, "Документ с таким идентификатором уже отправлялся.") + QLatin1Char('\r')
                    + text(kMakeACopy, "Создайте копию документа и отправьте ее."));
    }
    return std::nullopt;
}

std::optional<SendResult> DocumentSender::recordIfCommitted(const SendPlan &plan, const QString &putKey)
{
    std::optional<QString> committed;
    try {
        // An error while asking stops the send, because it is then unknown whether the message
        // went out.
        committed = m_context.disp.committedMsgId(putKey);
    } catch (const OrvaError &failure) {
        logSend(QStringLiteral("Send: ") + failure.message(), LogError);
        return refuse(SendResult::Refused, Box::Error, kCheckConnection);
    }
    // Nothing is committed under this key, so Send goes on to register and send.
    if (!committed)
        return std::nullopt;
    // The earlier attempt's message is in the delivery system: record it, send nothing.
    logSend(QStringLiteral("Send: документ %1 уже передан, MsgID %2").arg(plan.id, *committed));
    const TAddress &to = plan.to;
    return recordSent(plan.id, *committed,
        { to.Client, to.Application, to.Session, TDisp::DefineRecipientName(to.Client) });
}

TReestr DocumentSender::paymentRegistry(TDocumentData &document)
{
    TReestr reestr;
    TRWReestrData filler(document, TRWReestrData::Options { true });
    filler.FillRegistry(reestr);
    // Documents not bound for the registry keep the filled registry without the calculation.
    if (!document.toreestr())
        return reestr;
    // The registry calculation and its check pass, on a copy: a failure keeps the registry
    // as filled.
    QString failure;
    // prepare and Check_NP run on a copy, so a failure partway leaves reestr exactly as it was
    // filled.
    TReestr prepared = reestr;
    try {
        const ReferenceBooks books = document.referenceBooks();
        const ReestrPreparation preparation(books);
        PreparationOutcome outcome = preparation.prepare(prepared);
        // Check_NP runs only after a successful prepare, and the failure text of whichever step
        // failed is kept.
        if (outcome.ok)
            outcome = preparation.Check_NP(prepared);
        failure = outcome.failure;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isEmpty()) {
        logSend(QStringLiteral("Ошибка при запуске расчета реестра (TfmData.CreateEx в Send) ") + failure, LogError);
        return reestr;
    }
    return prepared;
}

std::optional<SendResult> DocumentSender::registerSend(TDocumentData &document, const SendPlan &plan)
{
    const TReestr reestr = paymentRegistry(document);
    TOutDocManager &registry = m_context.registry;
    TDocument *entry = registry.FindById(plan.id);
    // An agency-signed plan arises only from an existing entry, so a new entry is made only for
    // other sends.
    if (!plan.agencySigned && !entry) {
        auto made = newEntry(document, reestr);
        made->id = plan.id;
        entry = registry.Add(std::move(made));
    }
    fillEntry(*entry, reestr, m_context.ownerId);
    // An agency-signed entry keeps its state until the hand-over has succeeded: after a failed
    // attempt it must still go out the same way.
    if (!plan.agencySigned)
        entry->state = outdocstate::Handed;
    if (!registry.SaveToFile())
        return refuse(SendResult::Refused, Box::Error,
            QStringLiteral("Реестр исходящих документов не сохранён: ") + registry.lastError());
    return std::nullopt;
}

std::optional<SendResult> DocumentSender::fillMessage(TDocumentData &document, const SendPlan &plan,
    TDSMessage &message)
{
    if (plan.agencySigned) {
        QByteArray signedBytes;
        try {
            // The agency's file is read up to kMaxMessageFileSize and signed again by the delivery
            // client. A read or signing error is logged and surfaces as ResignFailed through the
            // empty result.
            signedBytes = m_context.disp.SetCryptoOnlySign(readFileWithCap(plan.agencyFile, kMaxMessageFileSize));
        } catch (const OrvaError &failure) {
            logSend(QStringLiteral("Send: ") + failure.message(), LogError);
        }
        if (signedBytes.isEmpty())
            return refuse(SendResult::ResignFailed, Box::Warning,
                text(kResignFailed, "Ошибка при подписании документа, заверенного уполномоченным органом."));
        message.SetBody(MakeUoSignBody(plan.id, QString::fromLatin1(signedBytes.toBase64()),
            m_context.settings.GetProgramVersion()));
    } else {
        // IdRenewal::Never keeps the id already registered, so it matches DocID.
        message.SetBody(TDocumentWriter(document, IdRenewal::Never).envelopeBytes(kDeclarationType));
    }
    // Fourteen digits: year, month, day, hour, minute and second.
    message.DateTime = Clock::current().now().toString(QStringLiteral("yyyyMMddhhmmss"));
    message.Encrypt = false;
    message.Sign = true;
    message.SetNotify(3);
    message.SetCompressLevel(0);
    message.Log = false;
    message.MsgType = plan.msgType;
    message.DocID = plan.id;
    message.Version = QStringLiteral("1");
    message.To = plan.to;
    return std::nullopt;
}

} // namespace orva

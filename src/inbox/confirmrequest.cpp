/*
 * Builds and sends confirmation requests, checks the tax periods chosen for them, and assembles
 * the request and confirmation lists from the request store. sendConfirmRequest validates the
 * criteria, asks the store whether the RNN may request, records the request as pending, and sends
 * it through the dispatcher. It then either removes the pending record or completes it with the
 * message id. RefreshLists walks the store's entries for one RNN and reads each answer through
 * ReadAnswer, which takes its bytes from verifiedContent and its `confirms` element from
 * confirmsOf. verifiedContent caches each file's result by path, signed flag and file stamp, so an
 * unchanged answer is verified only once.
 */
#include "inbox/confirmrequest.h"

#include "delivery/disp.h"
#include "foundation/cappedread.h"
#include "foundation/filestamp.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/domdocument.h"
#include "foundation/xml/xmlerror.h"
#include "foundation/xml/xmldocument.h"
#include "inbox/confirmdocument.h"
#include "inbox/confirmrequeststore.h"
#include "repository/codetables.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

namespace orva {

namespace {

// Cap of 64 MiB on every answer read, whether it is the raw file or the verified output.
constexpr qint64 kMaxAnswerSize = 64LL * 1024 * 1024;
// When the first verification result carries this code, verifiedContent reads the raw file instead
// of treating the answer as failed.
constexpr int kNotSigned = 330;

// Indexed by way minus one: way 1 sets "floppy" and way 5 sets "mail", matching the numbering of
// confirmRequestWays.
const char *const kWayAttributes[] = { "floppy", "vkrt", "terminal", "paper", "mail" };

// Appends the container under the root with one item per value, in order; an empty list still
// produces the empty container.
void appendList(TMSXMLDOMDocument2 &document, const char *container, const char *item, const QStringList &values)
{
    const TMSXMLDOMNode list = document.documentElement().appendChildElement(QLatin1String(container));
    for (const QString &value : values)
        list.appendChildElement(QLatin1String(item)).setText(value);
}

// A child that has children of its own counts as having no text, as do a null node and a missing
// child.
QString childText(const XMLNode *node, const char *name)
{
    const XMLNode *child = node ? node->ChildByName(QLatin1String(name)) : nullptr;
    return child && !child->HasChildren() ? child->GetValue() : QString();
}

// The year is trimmed before both checks, so " 2010 " passes, while "2001" or "abc" gets text 1593
// with 2002 filled in.
QString requiredYearError(const QString &year)
{
    if (year.trimmed().isEmpty())
        return QStringLiteral("Год должен быть заполнен!");
    bool number = false;
    const int value = year.trimmed().toInt(&number);
    if (!number || value < 2002)
        return GetStringOr(1593, QStringLiteral("Год не может быть меньше %s."), { QStringLiteral("2002") });
    return {};
}

// Checks run in the order month, quarter, both given, then year, and the first failure is
// returned. Month 3 gives "M03-<year>", quarter 2 gives "K2-<year>", and neither gives "Y<year>".
TaxPeriodCheck checkPeriod(const TaxPeriodInput &input)
{
    const QString month = input.month.trimmed();
    const QString quarter = input.quarter.trimmed();
    bool ok = true;
    // `ok` keeps its true value for an empty field, and only the range test of a non-empty field
    // can reject it.
    const int monthValue = month.isEmpty() ? 0 : month.toInt(&ok);
    if (!month.isEmpty() && (!ok || monthValue < 1 || monthValue > 12))
        return { std::nullopt, GetStringOr(1125, QStringLiteral("Неверно указан месяц")) };
    const int quarterValue = quarter.isEmpty() ? 0 : quarter.toInt(&ok);
    if (!quarter.isEmpty() && (!ok || quarterValue < 1 || quarterValue > 4))
        return { std::nullopt, GetStringOr(1126, QStringLiteral("Неверно указан квартал")) };
    // Reached only when both fields are individually valid, so a bad month is reported as a month
    // error before this one.
    if (!month.isEmpty() && !quarter.isEmpty())
        return { std::nullopt, GetStringOr(1127, QStringLiteral("Укажите либо квартал, либо месяц")) };
    const QString yearError = requiredYearError(input.year);
    if (!yearError.isEmpty())
        return { std::nullopt, yearError };
    // Re-rendering through toInt drops spaces and leading zeros, so "02020" becomes "2020" in the
    // code.
    const QString year = QString::number(input.year.trimmed().toInt());
    QString code;
    if (monthValue)
        code = QStringLiteral("M%1-%2").arg(monthValue, 2, 10, QLatin1Char('0')).arg(year);
    else if (quarterValue)
        code = QStringLiteral("K%1-%2").arg(quarterValue).arg(year);
    else
        code = QStringLiteral("Y") + year;
    return { TTaxPeriod { PeriodText(code), code }, {} };
}

} // namespace

// --- Criteria and body -------------------------------------------------------------------------

QString missingConfirmRequestField(const ConfirmRequestCriteria &criteria)
{
    // The first missing field in this order is reported. A periods list that holds only "" (no
    // period) is non-empty and passes.
    if (criteria.rnn.trimmed().isEmpty())
        return QStringLiteral("РНН");
    if (criteria.periods.isEmpty())
        return QStringLiteral("Налоговый период");
    if (criteria.forms.isEmpty())
        return QStringLiteral("Код налоговой отчетности");
    return {};
}

QString missingFieldText(const QString &field)
{
    return QStringLiteral("Поле \"%1\" не заполнено!").arg(field);
}

// Every list element is emitted even when empty, and the single RNN is wrapped in its own list.
QByteArray confirmRequestBody(const ConfirmRequestCriteria &criteria, const QString &docId)
{
    TMSXMLDOMDocument2 document;
    document.createNew(QStringLiteral("document"));
    const TMSXMLDOMNode root = document.documentElement();
    root.setAttribute(QStringLiteral("type"), QStringLiteral("request-confirms"));
    root.setAttribute(QStringLiteral("version"), QStringLiteral("1"));
    root.setAttribute(QStringLiteral("id"), docId);
    appendList(document, "rnns", "rnn", { criteria.rnn });
    appendList(document, "doccodes", "doccode", criteria.forms);
    appendList(document, "taxperiods", "taxperiod", criteria.periods);
    appendList(document, "taxcodes", "kno", criteria.offices);
    appendList(document, "doctypes", "doctype", criteria.kinds);
    const TMSXMLDOMNode ways = root.appendChildElement(QStringLiteral("deliverytype"));
    // Ways outside 1..5 are dropped, and a repeated way sets the same attribute again, so it still
    // appears once.
    for (const int way : criteria.ways)
        if (way >= 1 && way <= 5)
            ways.setAttribute(QLatin1String(kWayAttributes[way - 1]), QStringLiteral("1"));
    return document.xml(false);
}

// "корректировочная" also shares key 3 with "дополнительная", so a key alone does not identify its
// caption.
QList<QPair<QString, QString>> confirmRequestKinds()
{
    return { { QStringLiteral("первоначальная"), QStringLiteral("1") },
             { QStringLiteral("очередная"), QStringLiteral("2") },
             { QStringLiteral("дополнительная"), QStringLiteral("3") },
             { QStringLiteral("ликвидационная"), QStringLiteral("4") },
             { QStringLiteral("долгосрочные контракты"), QStringLiteral("5") },
             { QStringLiteral("по уведомлению"), QStringLiteral("6") },
             { QStringLiteral("основная"), QStringLiteral("2") },
             { QStringLiteral("корректировочная"), QStringLiteral("3") } };
}

QList<QPair<int, QString>> confirmRequestWays()
{
    return { { 1, GetStringOr(166720, QStringLiteral("На магнитном носителе")) },
             { 2, GetStringOr(166721, QStringLiteral("Через ВКРТ")) },
             { 3, GetStringOr(166722, QStringLiteral("через терминал")) },
             { 4, GetStringOr(166723, QStringLiteral("в НК явочно")) },
             { 5, GetStringOr(166724, QStringLiteral("в НК по почте")) } };
}

// A load failure is logged and yields an empty list. A committee whose `active` element is missing
// or blank counts as active, because only "0" excludes one.
QList<QPair<QString, QString>> taxOfficesOf(const QString &nccodePath)
{
    QList<QPair<QString, QString>> offices;
    TMSXMLDOMDocument2 document;
    try {
        document.load(nccodePath);
    } catch (const OrvaError &error) {
        AddLogMessage(QStringLiteral("[ConfirmRequest.taxOfficesOf] ") + error.message(), {}, LogError);
        return offices;
    }
    for (const TMSXMLDOMNode &committee : document.documentElement().childElements()) {
        const QString active = committee.firstChildElement(QStringLiteral("active")).text().trimmed();
        const QString code = committee.firstChildElement(QStringLiteral("code")).text().trimmed();
        if (!code.isEmpty() && active != QLatin1String("0"))
            offices.append({ code, committee.firstChildElement(QStringLiteral("name")).text().trimmed() });
    }
    return offices;
}

// --- Tax periods -------------------------------------------------------------------------------

TaxPeriodCheck checkTaxPeriod(const TaxPeriodInput &input)
{
    // NoPeriod yields an empty code. Range requires two valid dates with `to` not earlier than
    // `from`, and encodes them as "P" + ddMMyyyy + "-" + ddMMyyyy. Period is handled by
    // checkPeriod.
    switch (input.kind) {
    case TaxPeriodInput::NoPeriod:
        return { TTaxPeriod { GetStringOr(166748, QStringLiteral("без периода")), QString() }, {} };
    case TaxPeriodInput::Range:
        if (!input.from.isValid() || !input.to.isValid())
            return { std::nullopt, GetStringOr(1734, QStringLiteral("Не указана дата.")) };
        if (input.to < input.from)
            return { std::nullopt, GetStringOr(1743, QStringLiteral("Дата окончания не может быть раньше даты начала.")) };
        {
            const QString code = QStringLiteral("P") + input.from.toString(QStringLiteral("ddMMyyyy")) + QLatin1Char('-')
                + input.to.toString(QStringLiteral("ddMMyyyy"));
            return { TTaxPeriod { PeriodText(code), code }, {} };
        }
    case TaxPeriodInput::Period:
        break;
    }
    return checkPeriod(input);
}

// Duplicates are detected by display text, not by code.
bool addTaxPeriod(QList<TTaxPeriod> &periods, const TTaxPeriod &period)
{
    for (const TTaxPeriod &present : periods)
        if (present.text == period.text)
            return false;
    periods.append(period);
    return true;
}

// --- Sending -----------------------------------------------------------------------------------

ConfirmRequestOutcome sendConfirmRequest(TConfirmRequestStore &store, TDisp &disp,
                                         const ConfirmRequestCriteria &criteria)
{
    // The criteria are checked before the store is touched, so a refusal here changes nothing.
    const QString missing = missingConfirmRequestField(criteria);
    if (!missing.isEmpty())
        return { ConfirmRequestOutcome::Refused, missingFieldText(missing), {}, {} };
    ConfirmRequestOutcome outcome;
    try {
        // The store decides per RNN whether another request may go out now, and a refusal leaves
        // the store as it was.
        if (!store.CanRequest(criteria.rnn))
            return { ConfirmRequestOutcome::Refused, QStringLiteral("Дождитесь ответа на предыдущий запрос!"), {}, {} };
        TDSMessage message;
        message.Encrypt = false;
        message.Sign = true;
        message.SetNotify(0);
        message.SetCompressLevel(1);
        message.Log = false;
        message.SetPriority(5);
        // The same yyyyMMddhhmmss stamp is stored with the pending entry and parsed back by
        // RefreshLists for display.
        message.DateTime = Clock::current().now().toString(QStringLiteral("yyyyMMddhhmmss"));
        message.From = { disp.GetDSName(), QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"), {} };
        message.To = { disp.ClSerName(), QStringLiteral("is-orva-server"), QStringLiteral("s-otherreq"), {} };
        message.MsgType = QStringLiteral("request-confirms");
        message.DocID = newGuidText();
        // A send whose answer was lost is found again by this key at the next opening.
        message.PutKey = message.DocID;
        message.Version = QStringLiteral("1");
        message.SetBody(confirmRequestBody(criteria, message.DocID));
        outcome.docId = message.DocID;
        // The pending entry is recorded before the send so that it exists, keyed by DocID, even if
        // the send's answer is lost.
        store.AppendPending(message.DocID, criteria.rnn, message.DateTime, message.Body());
        TSendResult result;
        disp.ProcessingSend(message, 0, result, false, false);
        // A failed send removes the pending entry, and the outcome keeps the DocID but carries no
        // message id.
        if (result.Failed) {
            store.RemovePending(message.DocID);
            return { ConfirmRequestOutcome::Failed, result.Message, message.DocID, {} };
        }
        store.Complete(message.DocID, result.Message);
        outcome.kind = ConfirmRequestOutcome::Sent;
        outcome.msgId = result.Message;
        outcome.text = QStringLiteral("Запрос успешно отправлен!");
    } catch (const OrvaError &error) {
        outcome.kind = ConfirmRequestOutcome::Failed;
        outcome.text = error.message();
    }
    return outcome;
}

// --- Lists -------------------------------------------------------------------------------------

struct ConfirmRequestLists::Verified
{
    // The file stamp as it was when verified. The content is nullopt when verification failed, and
    // the signer is empty for unsigned reads.
    FileStamp stamp;
    std::optional<QByteArray> content;
    QString signer;
};

ConfirmRequestLists::ConfirmRequestLists(TConfirmRequestStore &store, ConfirmCrypto &crypto, QString tempFolder)
    : m_store(store)
    , m_crypto(crypto)
    , m_tempFolder(std::move(tempFolder))
{
}

ConfirmRequestLists::~ConfirmRequestLists() = default;

// The key separates signed and unsigned reads of the same path. A cached result is reused only
// while the file stamp is unchanged, and failed results are cached too, so an unchanged failing
// file is not verified again.
std::optional<QByteArray> ConfirmRequestLists::verifiedContent(const QString &file, bool isSigned, QString *signer)
{
    const FileStamp stamp = FileStamp::of(file);
    const QString key = file + (isSigned ? QStringLiteral("|1") : QStringLiteral("|0"));
    if (m_cacheEnabled) {
        const auto cached = m_cache.constFind(key);
        if (cached != m_cache.cend() && (*cached)->stamp == stamp) {
            if (signer)
                *signer = (*cached)->signer;
            return (*cached)->content;
        }
    }
    auto verified = std::make_shared<Verified>();
    verified->stamp = stamp;
    if (!isSigned) {
        verified->content = readFileWithCap(file, kMaxAnswerSize);
    } else {
        // Counts only verifications actually run, not cache hits or unsigned reads.
        ++m_verifications;
        QDir().mkpath(m_tempFolder);
        // A fresh name in the temp folder for each verification, removed by the guard when the
        // block exits, including on an exception.
        const QString output = QDir(m_tempFolder).filePath(newGuidText());
        const auto removeOutput = qScopeGuard([&output] { QFile::remove(output); });
        const std::unique_ptr<TVerifyCryptoResultList> results = m_crypto.verify(file, output);
        // Only the first result decides. A null or empty result list leaves the content nullopt.
        const TVerifyCryptoResult *first = results ? results->Items(0) : nullptr;
        if (first && !first->Failed) {
            verified->content = readFileWithCap(output, kMaxAnswerSize);
            verified->signer = first->Signer;
        } else if (first && first->Code == kNotSigned) {
            verified->content = readFileWithCap(file, kMaxAnswerSize);
        }
    }
    // Every outcome is cached, success or failure, as long as caching is enabled.
    if (m_cacheEnabled)
        m_cache.insert(key, verified);
    if (signer)
        *signer = verified->signer;
    return verified->content;
}

std::unique_ptr<XMLDocument> ConfirmRequestLists::ReadAnswer(const QString &answerBody, bool isSigned, QString *signer)
{
    // A path that does not resolve, or a file that does not exist, gives null without any
    // verification attempt.
    const QString file = m_store.resolveInside(answerBody, QStringLiteral("in"));
    if (file.isEmpty() || !QFile::exists(file))
        return nullptr;
    auto document = std::make_unique<XMLDocument>();
    try {
        const std::optional<QByteArray> content = verifiedContent(file, isSigned, signer);
        if (!content)
            return nullptr;
        // Read and parse errors are logged with the file path, and the answer then counts as
        // absent.
        document->LoadFromBuffer(*content);
    } catch (const OrvaError &error) {
        AddLogMessage(QStringLiteral("[ConfirmRequest.ReadAnswer] ") + file + QStringLiteral(": ") + error.message(), {},
                      LogError);
        return nullptr;
    }
    // A parsed answer that is not an "answer-confirms" document is rejected here as well.
    if (!confirmsOf(*document))
        return nullptr;
    return document;
}

const XMLNode *confirmsOf(const XMLDocument &answer)
{
    const XMLNode *root = answer.Root();
    // A "message" root is unwrapped once to its "document" child before the type check.
    if (root && root->GetName() == QLatin1String("message"))
        root = root->ChildByName(QStringLiteral("document"));
    if (!root || root->GetName() != QLatin1String("document")
        || root->GetAttribute(QStringLiteral("type")) != QLatin1String("answer-confirms"))
        return nullptr;
    return root->ChildByName(QStringLiteral("confirms"));
}

void ConfirmRequestLists::addConfirmations(const ConfirmRequestRow &request)
{
    // The signer is not requested here, and a missing or unverifiable answer adds no rows.
    const std::unique_ptr<XMLDocument> answer = ReadAnswer(request.answerBody, request.isSigned != 0);
    const XMLNode *confirms = answer ? confirmsOf(*answer) : nullptr;
    if (!confirms)
        return;
    for (const XMLNode *document : confirms->Children()) {
        // Only `document` children of `confirms` become rows; any other child is skipped.
        if (document->GetName() != QLatin1String("document"))
            continue;
        ConfirmationRow row;
        // Numbering continues across the requests of one refresh: if the first answer held 3
        // documents, the next request's first row is 4.
        row.number = int(m_confirmations.size()) + 1;
        row.requestId = request.id;
        row.rnn = childText(document, "rnn");
        // The first character of the doccode is dropped before display.
        row.code = childText(document, "doccode").mid(1);
        row.type = FormKindText(childText(document, "doctype"));
        row.taxPeriod = PeriodText(childText(document, "taxperiod"));
        bool number = false;
        // A non-numeric or missing delivery type is passed as 0.
        const int way = childText(document, "deliverytype").trimmed().toInt(&number);
        row.deliveryType = DeliveryKindText(number ? way : 0);
        row.rvkid = childText(document, "rvkid");
        row.id = childText(document, "client_guid");
        const XMLNode *tarn = document->ChildByName(QStringLiteral("tarn-data"));
        const QString status = tarn ? tarn->GetAttribute(QStringLiteral("status")).trimmed() : QString();
        // Only the first character of the status is mapped, and a missing tarn-data element or a
        // blank status leaves the state empty.
        row.chargeState = status.isEmpty() ? QString() : PostingStateText(status.left(1));
        row.receiveDate = childText(document, "receivedate");
        m_confirmations.append(row);
    }
}

void ConfirmRequestLists::RefreshLists(const QString &rnn)
{
    // Both lists are rebuilt from scratch, in store order, from the entries of this RNN only.
    m_requests.clear();
    m_confirmations.clear();
    for (const ConfirmRequestEntry &entry : m_store.entries()) {
        if (entry.rnn != rnn)
            continue;
        ConfirmRequestRow row;
        row.id = entry.id;
        const QDateTime stamp = QDateTime::fromString(entry.datetime, QStringLiteral("yyyyMMddhhmmss"));
        // A stamp that does not parse as yyyyMMddhhmmss is shown exactly as stored.
        row.dateTime = stamp.isValid() ? stamp.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : entry.datetime;
        row.state = entry.state();
        row.stateDefine = row.state == ConfirmRequestEntry::kInProgress ? QStringLiteral("ЗАПРОС ВЫПОЛНЯЕТСЯ")
            : row.state == ConfirmRequestEntry::kProcessed              ? QStringLiteral("ЗАПРОС ОБРАБОТАН")
                                                                        : QString();
        row.note = entry.note;
        row.answerBody = entry.answerBody;
        bool number = false;
        // The signed flag is the trimmed number in the entry, so "1" gives 1 and an empty or
        // non-numeric text gives 0.
        row.isSigned = entry.signedText.trimmed().toInt(&number);
        if (!number)
            row.isSigned = 0;
        m_requests.append(row);
        // The confirmations of each request follow its row, so their numbering follows request
        // order.
        addConfirmations(row);
    }
}

} // namespace orva

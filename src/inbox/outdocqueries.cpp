/*
 * Implements the logic of the outgoing documents window apart from its widgets: a visibility rule,
 * a stored filter of state and date, request messages sent through the dispatcher, and registry
 * edits that undo their in-memory change when the save fails. OutDocRequests resolves every id
 * through the registry before building anything. It then wraps an XML body in a TDSMessage with
 * fixed routing fields and hands it to TDisp::ProcessingSend, turning the result into an
 * OutDocOutcome. Files tied to an entry are looked up under the repository folder without regard
 * to letter case, named by the entry's id without braces first and then with them.
 */
#include "inbox/outdocqueries.h"

#include "delivery/disp.h"
#include "foundation/inifile.h"
#include "foundation/logging/logging.h"
#include "foundation/safepath.h"
#include "foundation/textnum.h"
#include "foundation/xml/domdocument.h"
#include "foundation/xml/xmldocument.h"
#include "foundation/xml/xmlnode.h"
#include "inbox/outdocmanager.h"

#include <QDir>
#include <QHash>
#include <QFileInfo>

namespace orva {

namespace {

const QString kFilterSection = QStringLiteral("filtr");
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");
// The bounds a filter without dates compares with.
const QDate kEarliest(1999, 1, 1);
const QDate kLatest(2999, 1, 1);

constexpr StringId kFilterText = 356;
// Index i of kItemTexts and of kItemStates describes the same dialog item. Item 0's state -1 is
// never read, because stateOfItem answers none for it.
constexpr StringId kItemTexts[OutDocFilter::kItemCount] = { 368, 112, 1315, 388, 389, 390 };
constexpr int kItemStates[OutDocFilter::kItemCount] = { -1, 0, 6, 2, 3, 4 };

void log(const QString &text, int level = LogInfo)
{
    AddLogMessage(text, {}, level);
}

// Directories do not count, and an empty path is never checked on disk.
bool fileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Strips at most one leading '{' and one trailing '}', each on its own: "{A1}" and "A1}" both give
// "A1".
QString withoutBraces(const QString &id)
{
    QString bare = id;
    if (bare.startsWith(QLatin1Char('{')))
        bare.remove(0, 1);
    if (bare.endsWith(QLatin1Char('}')))
        bare.chop(1);
    return bare;
}

QString withBraces(const QString &id)
{
    return QLatin1Char('{') + withoutBraces(id) + QLatin1Char('}');
}

// The entry's file named by its id in `folder` (without braces first), whatever its letter
// case; empty when neither exists or the id cannot name a file.
QString fileOfId(const QString &folder, const QString &id)
{
    // The bare name is tried first, so when both files exist the one without braces wins.
    for (const QString &name : { withoutBraces(id), withBraces(id) }) {
        try {
            const QString path = resolveCaseInsensitive(folder, name);
            if (QFileInfo(path).isFile())
                return path;
        } catch (const OrvaError &) {
            // A name that cannot be a file name has no file.
        }
    }
    return {};
}

// The year of the send, from the entry's date; 0 when the date does not read.
int sendYear(const TDocument &entry)
{
    // An unreadable date gives year 0, which callers treat as "no folder to look in".
    const QDate date = parseDate(entry.date);
    return date.isValid() ? date.year() : 0;
}

// Every request goes out signed and unencrypted, stamped with the current clock as yyyyMMddhhmmss.
// It is addressed from the dispatcher's own name to disp.ClSerName(), with fixed participant and
// service names.
TDSMessage requestMessage(TDisp &disp, const QString &type, const QString &version, const QString &docId)
{
    TDSMessage message;
    message.DateTime = Clock::current().now().toString(QStringLiteral("yyyyMMddhhmmss"));
    message.Encrypt = false;
    message.Sign = true;
    message.SetNotify(0);
    message.SetCompressLevel(1);
    message.Log = false;
    message.SetPriority(5);
    message.From = { disp.GetDSName(), QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"), {} };
    message.To = { disp.ClSerName(), QStringLiteral("is-orva-server"), QStringLiteral("s-otherreq"), {} };
    message.MsgType = type;
    message.Version = version;
    message.DocID = docId;
    return message;
}

} // namespace

bool visibleTo(const TDocument &entry, const QString &login, const QString &userId)
{
    // The login is compared exactly, so only the lower-case "admin" sees everything.
    if (login == QLatin1String("admin"))
        return true;
    // An empty ownerid never matches, not even when userId is also empty.
    return !entry.ownerid.isEmpty() && entry.ownerid == userId;
}

StringId OutDocFilter::itemTextId(int item)
{
    // An out-of-range item falls back to item 0's text.
    return item >= 0 && item < kItemCount ? kItemTexts[item] : kItemTexts[0];
}

QString OutDocFilter::itemText(int item)
{
    // Built-in texts in item order, used when the language files lack the item's text id.
    static const char *const items[kItemCount] = { "Все", "ПЕРЕДАН ДЛЯ ОТПРАВКИ", "ДОСТАВЛЕН", "ПРИНЯТ", "НЕ ПРИНЯТ",
        "НА ОБРАБОТКЕ" };
    const int shown = item >= 0 && item < kItemCount ? item : 0;
    return GetStringOr(itemTextId(shown), QString::fromUtf8(items[shown]));
}

std::optional<int> OutDocFilter::stateOfItem(int item)
{
    // Item 0, and anything outside 1 to 5, gives none, so accepts takes every entry for them.
    if (item <= 0 || item >= kItemCount)
        return std::nullopt;
    return kItemStates[item];
}

bool OutDocFilter::accepts(const TDocument &entry) const
{
    const std::optional<int> state = stateOfItem(item);
    if (!state)
        return true;
    if (entry.state != *state)
        return false;
    // With a state filter set, an entry whose date does not parse is always excluded.
    const QDate date = parseDate(entry.date);
    if (!date.isValid())
        return false;
    // For example, item 3 asks for state 2. With `from` invalid and `to` 31.12.2020, an entry of
    // state 2 dated 15.06.2020 passes (kEarliest ≤ date ≤ to), while one dated 01.01.2021 does
    // not.
    return date >= (from.isValid() ? from : kEarliest) && date <= (to.isValid() ? to : kLatest);
}

QString OutDocFilter::statusText() const
{
    return GetStringOr(kFilterText, QStringLiteral("Фильтр")) + QStringLiteral("  ") + itemText(item);
}

OutDocFilter OutDocFilter::read(const QString &iniFileName)
{
    const IniFile file(iniFileName);
    OutDocFilter filter;
    filter.item = file.readInteger(kFilterSection, QStringLiteral("state"), 0);
    if (filter.item < 0 || filter.item >= kItemCount)
        filter.item = 0;
    // Values are trimmed first, and a text that does not match dd.MM.yyyy gives an invalid date,
    // meaning no bound.
    filter.from = QDate::fromString(file.readString(kFilterSection, QStringLiteral("from")).trimmed(), kDateFormat);
    filter.to = QDate::fromString(file.readString(kFilterSection, QStringLiteral("to")).trimmed(), kDateFormat);
    return filter;
}

void OutDocFilter::write(const QString &iniFileName) const
{
    IniFile file(iniFileName);
    file.writeInteger(kFilterSection, QStringLiteral("state"), item);
    // An invalid date is written as an empty value, so read turns it back into an invalid date and
    // the filter survives the round trip.
    file.writeString(kFilterSection, QStringLiteral("from"), from.isValid() ? from.toString(kDateFormat) : QString());
    file.writeString(kFilterSection, QStringLiteral("to"), to.isValid() ? to.toString(kDateFormat) : QString());
}

bool hasConfirmationFile(const TDocument &entry)
{
    // Requires a regular file, unlike TOutDocManager::StateText, which accepts anything that
    // exists at the path.
    return fileExists(entry.PathOfMessage.psrnconfirm) || fileExists(entry.PathOfMessage.prescriptionrefuse);
}

QString outDocText(StringId textId)
{
    // What the user is told even when the home's language files lack the text.
    static const QHash<StringId, const char *> fallbacks {
        { kSavedCopyMissingText, "Сохраненная копия документа не найдена." },
        { kNoRowsForStatusText, "Нет документов для запроса статуса." },
        { kConfirmationFilesMissingText, "Файлы подтверждения не найдены." },
        { kAskDeleteEntryText, "Удалить запись из списка исходящих документов?" },
        { kEntryNotDeletableText, "Запись нельзя удалить: на документ не получено уведомление." },
        { kNoRowsForConfirmationText, "Нет документов для запроса подтверждения." },
        { kConfirmationReceivedText, "Подтверждение по данному документу уже получено." },
        { kNotRegisteredText, "Документ еще не зарегистрирован на сервере." },
        { kAskStatusFirstText, "Запросите статус документа и повторите попытку." },
    };
    // An id missing from the table falls back to an empty built-in text.
    return GetStringOr(textId, QString::fromUtf8(fallbacks.value(textId, "")));
}

OutDocOutcome OutDocOutcome::refused(StringId textId)
{
    // A refusal carries no message id and is never marked blocked.
    return { Refused, outDocText(textId), {}, false };
}

OutDocOutcome OutDocOutcome::failed(const QString &text)
{
    return { Failed, text, {}, false };
}

OutDocRequests::OutDocRequests(TDisp &disp, TOutDocManager &registry)
    : m_disp(disp)
    , m_registry(registry)
{
}

QByteArray OutDocRequests::docStatusBody(const QString &rnn, const QList<const TDocument *> &entries)
{
    TMSXMLDOMDocument2 body;
    // Built on the DOM document; the root is renamed only through its attributes, and each `ID`
    // child is appended in the order of `entries`.
    body.loadXML("<document/>");
    const TMSXMLDOMNode root = body.documentElement();
    root.setAttribute(QStringLiteral("type"), QStringLiteral("request-doc-status"));
    root.setAttribute(QStringLiteral("version"), QStringLiteral("2"));
    root.appendChildElement(QStringLiteral("rnn")).setText(rnn);
    for (const TDocument *entry : entries) {
        const TMSXMLDOMNode id = root.appendChildElement(QStringLiteral("ID"));
        id.setText(entry->id);
        id.setAttribute(QStringLiteral("VKRTID"), entry->VKRTID);
    }
    return body.xml();
}

QByteArray OutDocRequests::confirmationRequestBody(const QString &serverReferens)
{
    XMLDocument body;
    XMLNode *root = body.SetRoot(std::make_unique<XMLNode>(QStringLiteral("document")));
    root->SetAttribute(QStringLiteral("type"), QStringLiteral("rn-oper"));
    root->SetAttribute(QStringLiteral("version"), QStringLiteral("2"));
    XMLNode *operation = root->AddChild(QStringLiteral("operation"));
    operation->SetAttribute(QStringLiteral("id"), QStringLiteral("confirm-request"));
    // The same reference fills both doctype and docid.
    operation->SetAttribute(QStringLiteral("doctype"), serverReferens);
    operation->SetAttribute(QStringLiteral("docid"), serverReferens);
    return body.SaveToBuffer(false, true);
}

OutDocOutcome OutDocRequests::requestDocStatus(const QStringList &ids, const QString &currentId, bool showWait)
{
    // Refused before any lookup, so an empty selection never touches the registry's Found flag.
    if (ids.isEmpty())
        return OutDocOutcome::refused(kNoRowsForStatusText);
    QList<const TDocument *> entries;
    // Each id goes through FindById, which also overwrites the registry's Found flag; the first
    // unknown id ends the request before a message exists.
    for (const QString &id : ids) {
        const TDocument *entry = m_registry.FindById(id);
        if (!entry)
            return OutDocOutcome::failed(QStringLiteral("Документ не найден в исходящих: ") + id);
        entries << entry;
    }
    // With ids {A, B} and an empty currentId, A's RNN is used. If currentId names no entry,
    // current is null and the RNN again comes from A, the first selected entry.
    const TDocument *current = m_registry.FindById(currentId.isEmpty() ? ids.first() : currentId);
    const QString rnn = current ? current->RNN : entries.first()->RNN;
    // The status request always carries DocID "1"; the documents it asks about travel in the body.
    TDSMessage message = requestMessage(m_disp, QStringLiteral("request-doc-status"), QStringLiteral("2"),
        QStringLiteral("1"));
    message.SetBody(docStatusBody(rnn, entries));
    return send(message, showWait, QStringLiteral("запроса состояния обработки"));
}

OutDocOutcome OutDocRequests::requestConfirmation(const QString &id)
{
    if (id.isEmpty())
        return OutDocOutcome::refused(kNoRowsForConfirmationText);
    const TDocument *entry = m_registry.FindById(id);
    if (!entry)
        return OutDocOutcome::failed(QStringLiteral("Документ не найден в исходящих: ") + id);
    // Only the confirmation file blocks the request; an existing prescription file does not.
    if (fileExists(entry->PathOfMessage.psrnconfirm))
        return OutDocOutcome::refused(kConfirmationReceivedText);
    // A reference made only of blanks counts as missing; the two texts are joined by CRLF into one
    // refusal.
    if (entry->serverreferens.trimmed().isEmpty())
        return { OutDocOutcome::Refused,
            outDocText(kNotRegisteredText) + QStringLiteral("\r\n") + outDocText(kAskStatusFirstText), {}, false };
    // The message's version is "1" while its body declares version "2"; DocID is the entry's own
    // id.
    TDSMessage message = requestMessage(m_disp, QStringLiteral("rn-oper"), QStringLiteral("1"), entry->id);
    message.SetBody(confirmationRequestBody(entry->serverreferens));
    // A confirmation request never shows the wait window.
    return send(message, false, QStringLiteral("запроса уведомления"));
}

OutDocOutcome OutDocRequests::send(TDSMessage &message, bool showWait, const QString &what)
{
    TSendResult result;
    // result.Message carries the message id on success and the error text on failure, as the two
    // log lines below use it.
    m_disp.ProcessingSend(message, 0, result, false, showWait);
    if (result.Failed) {
        // The wait window opens only after a put that went through.
        const QString reason = result.Message.isEmpty() ? QStringLiteral("Ошибка при отправке сообщения.") : result.Message;
        log(QStringLiteral("Ошибка отправки %1: %2").arg(what, reason), LogError);
        OutDocOutcome outcome = OutDocOutcome::failed(reason);
        // Copied from the send result, so the caller can tell a held-back request from a real send
        // error.
        outcome.blocked = result.Blocked;
        return outcome;
    }
    log(QStringLiteral("Отправка %1, идентификатор сообщения: %2").arg(what, result.Message));
    return { OutDocOutcome::Done, {}, result.Message, false };
}

std::optional<StringId> deleteRefusal(const TDocument &entry)
{
    const int state = entry.state;
    // Deletion is allowed for the refused and delivery-error states, for state 102, or when a
    // confirmation or prescription file exists; every other entry gets text 378.
    if (state == outdocstate::Refused || state == outdocstate::DeliveryError || state == 102
        || hasConfirmationFile(entry))
        return std::nullopt;
    return kEntryNotDeletableText;
}

OutDocOutcome deleteEntry(TOutDocManager &registry, const QString &id)
{
    log(QStringLiteral("Запуск удаления записи из OutDocs.xml (в miDeleteRecordClick); ID: ") + id);
    int index = -1;
    // Searched linearly because Delete needs an index. The first case-insensitive match in file
    // order is the entry FindById would also choose among duplicates.
    for (int i = 0; i < registry.Count() && index < 0; ++i)
        if (registry.Items(i)->id.compare(id, Qt::CaseInsensitive) == 0)
            index = i;
    if (index < 0) {
        log(QStringLiteral("Ссылка на документ не найдена в OutDocs.xml (в miDeleteRecordClick)"));
        return OutDocOutcome::failed(QStringLiteral("Документ не найден в исходящих: ") + id);
    }
    if (const std::optional<StringId> refusal = deleteRefusal(*registry.Items(index))) {
        log(QStringLiteral("Запись не удалена из OutDocs.xml, т.к. на данную декларацию не выдано уведомление "
                           "(в miDeleteRecordClick)"));
        return OutDocOutcome::refused(*refusal);
    }
    // The entry goes only with the save: a registry that cannot be written keeps it.
    std::unique_ptr<TDocument> kept = std::make_unique<TDocument>(*registry.Items(index));
    registry.Delete(index);
    if (!registry.SaveToFile()) {
        registry.Add(std::move(kept));
        return OutDocOutcome::failed(registry.lastError());
    }
    log(QStringLiteral("Запись успешно удалена из OutDocs.xml (в miDeleteRecordClick)"));
    // An empty outcome is Done with nothing to tell the user.
    return {};
}

ConfirmationSource confirmationSourceOf(
    TOutDocManager &registry, const QString &repositoryFolder, const QString &id, QString *error)
{
    TDocument *entry = registry.FindById(id);
    if (!entry)
        return ConfirmationSource::Missing;
    // A non-empty prescription path wins without any check that its file exists.
    if (!entry->PathOfMessage.prescriptionrefuse.isEmpty())
        return ConfirmationSource::Prescription;
    if (fileExists(entry->PathOfMessage.psrnconfirm))
        return ConfirmationSource::Registry;
    // The confirmation plugin keeps a copy under the year of the signature, which may be the
    // year after the send.
    const int year = sendYear(*entry);
    if (year == 0)
        return ConfirmationSource::Missing;
    // A document sent in 2023 is looked for in Uved/2023 and then in Uved/2024; the first folder
    // holding a file named by the id ends the search.
    for (const int y : { year, year + 1 }) {
        const QString archived
            = fileOfId(resolveCaseInsensitivePath(repositoryFolder, QStringLiteral("Uved/%1").arg(y)), entry->id);
        if (archived.isEmpty())
            continue;
        // The old path is kept so that a failed save can put the entry back as it was.
        const QString before = entry->PathOfMessage.psrnconfirm;
        entry->PathOfMessage.psrnconfirm = archived;
        // The link counts only once saved. On failure the path is restored, the error is reported
        // and the search stops, without trying the other year.
        if (!registry.SaveToFile()) {
            entry->PathOfMessage.psrnconfirm = before;
            if (error)
                *error = registry.lastError();
            return ConfirmationSource::Missing;
        }
        log(QStringLiteral("Уведомление найдено в архиве и связано с документом %1: %2").arg(entry->id, archived));
        return ConfirmationSource::Registry;
    }
    return ConfirmationSource::Missing;
}

QString savedCopyOf(const QString &repositoryFolder, const TDocument &entry)
{
    const int year = sendYear(entry);
    // Both the year and the code are needed to name the folder; a missing `ver` still gives a
    // folder name ending in a dot.
    if (year == 0 || entry.code.isEmpty())
        return {};
    try {
        // For example, an entry dated in 2022 with code "ABC" and ver "01" is looked for in
        // save/2022/ABC.01.
        const QString folder = resolveCaseInsensitivePath(repositoryFolder,
            QStringLiteral("save/%1/%2.%3").arg(year).arg(entry.code, entry.ver));
        return fileOfId(folder, entry.id);
    } catch (const OrvaError &) {
        // A code or version that cannot be a folder name has no saved copy.
        return {};
    }
}

std::optional<QString> agencyDocumentOf(const TDocument &entry)
{
    const QString &file = entry.PathOfMessage.authagencydocument;
    // There are three answers: the path when the file exists, an empty string when the state says
    // the agency signed it but no file is there, and none when there is no agency document to
    // open.
    if (fileExists(file))
        return file;
    if (entry.state == outdocstate::AgencySigned)
        return QString();
    return std::nullopt;
}

} // namespace orva

/*
 * Keeps the outgoing-documents registry in memory and moves it to and from its file. A read parses
 * the whole file into a local content object and takes it over only after the parse has succeeded.
 * SaveToFile serializes every entry and replaces the file through an atomic save. m_entries owns
 * the documents in file order, and m_byId is a case-folded multimap of raw pointers into them;
 * rebuildIndex, Add and Delete keep the two in step. m_readable links reading to writing: a failed
 * read clears it, and every save is then refused until a read succeeds.
 */
#include "inbox/outdocmanager.h"

#include "foundation/atomicsave.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmlerror.h"
#include "repository/store.h"

#include <QFileInfo>
#include <QMetaObject>


namespace orva {

namespace {

// Text ids looked up with built-in Russian fallbacks, used when the language files lack them.
constexpr StringId kReadErrorText = 448;
constexpr StringId kReceivedText = 440;
constexpr StringId kNotReceivedText = 113;

void log(const QString &text, int level = LogInfo)
{
    AddLogMessage(text, {}, level);
}

} // namespace

OutDocsReadError::OutDocsReadError(const QString &fileName, const QString &parserMessage)
    : OrvaError(parserMessage)
    , m_fileName(fileName)
{
}

QString OutDocsReadError::userText() const
{
    return GetStringOr(
               kReadErrorText, QStringLiteral("Ошибка при чтении файла исходящих документов: "))
        + m_fileName + QLatin1Char('\n') + message();
}

TOutDocManager::TOutDocManager(QString fileName, QString programFolder, QObject *parent)
    : QObject(parent)
    , m_fileName(std::move(fileName))
    , m_programFolder(std::move(programFolder))
{
}

std::unique_ptr<TOutDocManager> TOutDocManager::forStore(const TStore &store)
{
    return std::make_unique<TOutDocManager>(store.OutDocsPath(), store.ProgramPath());
}

TOutDocManager::~TOutDocManager() = default;

void TOutDocManager::Refresh()
{
    read(true);
}

void TOutDocManager::RefreshReadOnly()
{
    read(false);
}

// Content is built in a local and moved into the members only after the try block, so a throw
// leaves the entries, the index and the warnings as they were.
void TOutDocManager::read(bool createMissing)
{
    log(QStringLiteral("[OutDocManager.Refresh] Запуск чтения из OutDocs.xml..."));
    OutDocsContent content;
    try {
        const QFileInfo info(m_fileName);
        // A link that points nowhere is not a missing file: reading it says so.
        if (!info.exists() && !info.isSymLink()) {
            // Without createMissing, a missing file leaves content empty, so the registry becomes
            // empty but readable, and a later save creates the file.
            if (createMissing) {
                // The new file is written from an empty entry list; content stays empty, and the
                // file is not read back.
                saveFileAtomically(m_fileName, outdocsfile::write({}, m_programFolder));
                log(QStringLiteral("[OutDocManager.Refresh] Создан OutDocs.xml"));
            }
        } else {
            content = outdocsfile::read(m_fileName, m_programFolder);
        }
    } catch (const OrvaError &error) {
        // Cleared before rethrowing, so SaveToFile will not overwrite a file whose contents were
        // never taken in.
        m_readable = false;
        log(QStringLiteral("[OutDocManager.Refresh] Ошибка при чтении из ") + m_fileName
                + QStringLiteral("; Ошибка: ") + error.message(),
            LogError);
        throw OutDocsReadError(m_fileName, error.message());
    }
    // The move destroys the previous entries, so any pointer handed out earlier by Items, Add or
    // the finds no longer refers to a live object.
    m_entries = std::move(content.entries);
    m_warnings.clear();
    // Warnings do not stop the read; each one is kept for readWarnings and logged at error level
    // with its line.
    for (const OutDocsWarning &warning : content.warnings) {
        m_warnings.append(warning.text);
        log(QStringLiteral("[OutDocManager.Refresh] %1 (строка %2)")
                .arg(warning.text)
                .arg(warning.line),
            LogError);
    }
    // m_byId still points at the destroyed entries until it is rebuilt over the new list.
    rebuildIndex();
    m_readable = true;
    log(QStringLiteral("[OutDocManager.Refresh] Завершение чтения из OutDocs.xml"));
    notifyChanged();
}

bool TOutDocManager::SaveToFile()
{
    log(QStringLiteral("[OutDocManager.SaveToFile] Запуск записи в OutDocs.xml..."));
    if (!m_readable) {
        m_lastError
            = QStringLiteral("файл %1 не был прочитан и не перезаписывается").arg(m_fileName);
        log(QStringLiteral("[OutDocManager.SaveToFile] ") + m_lastError, LogError);
        return false;
    }
    try {
        int replaced = 0;
        // `replaced` counts the characters the writer could not put into XML and wrote as U+FFFD
        // instead.
        const QByteArray bytes = outdocsfile::write(m_entries, m_programFolder, &replaced);
        if (replaced > 0)
            log(QStringLiteral("[OutDocManager.SaveToFile] Недопустимые в XML символы (%1) "
                               "записаны как U+FFFD")
                    .arg(replaced),
                LogError);
        saveFileAtomically(m_fileName, bytes);
    } catch (const OrvaError &error) {
        m_lastError = error.message();
        log(QStringLiteral("[OutDocManager.SaveToFile] Ошибка при записи в ") + m_fileName
                + QStringLiteral(" Ошибка ") + m_lastError,
            LogError);
        return false;
    }
    // The error is cleared only on success, so lastError keeps describing the most recent failed
    // save.
    m_lastError.clear();
    log(QStringLiteral("[OutDocManager.SaveToFile] Завершение записи в OutDocs.xml"));
    notifyChanged();
    return true;
}

void TOutDocManager::rebuildIndex()
{
    m_byId.clear();
    for (const std::unique_ptr<TDocument> &entry : m_entries)
        m_byId.emplace(entry->id.toCaseFolded(), entry.get());
}

TDocument *TOutDocManager::Add(std::unique_ptr<TDocument> entry)
{
    TDocument *added = entry.get();
    // Ids are case-folded, so "{ab}" and "{AB}" share one key.
    QString key = added->id.toCaseFolded();
    if (m_byId.find(key) != m_byId.end())
        log(QStringLiteral("[OutDocManager.Add] Документ с ID %1 уже есть в реестре; "
                           "поиск по ID находит первый")
                .arg(added->id),
            LogError);
    // A multimap puts an equal id after the ones before it: the first stays first.
    m_byId.emplace(std::move(key), added);
    m_entries.push_back(std::move(entry));
    return added;
}

void TOutDocManager::Delete(int index)
{
    // An index outside the list is ignored without logging.
    if (index < 0 || index >= Count())
        return;
    TDocument *entry = m_entries[size_t(index)].get();
    // Among equal ids, the code erases the index node that points at this very object rather than
    // any node with the key, so other entries with the same id stay findable.
    auto [at, end] = m_byId.equal_range(entry->id.toCaseFolded());
    while (at != end && at->second != entry)
        ++at;
    if (at != end)
        m_byId.erase(at);
    // Erasing from the vector shifts every later entry's index down by one.
    m_entries.erase(m_entries.begin() + index);
}

void TOutDocManager::Clear()
{
    m_byId.clear();
    m_entries.clear();
}

TDocument *TOutDocManager::Items(int index) const
{
    return index >= 0 && index < Count() ? m_entries[size_t(index)].get() : nullptr;
}

TDocument *TOutDocManager::FindById(const QString &id)
{
    // The first of equal ids is at the lower bound (find may answer any of them).
    const QString key = id.toCaseFolded();
    const auto at = m_byId.lower_bound(key);
    TDocument *found = at != m_byId.end() && at->first == key ? at->second : nullptr;
    m_found = found != nullptr;
    return found;
}

TDocument *TOutDocManager::Find(const QString &id, const QString &vkrtId)
{
    // A non-empty id decides the search alone: when it finds nothing, vkrtId is not tried.
    if (!id.isEmpty())
        return FindById(id);
    TDocument *found = nullptr;
    if (!vkrtId.isEmpty()) {
        // A linear scan in file order with a case-insensitive compare, since m_byId is keyed only
        // by id.
        for (const std::unique_ptr<TDocument> &entry : m_entries) {
            if (entry->VKRTID.compare(vkrtId, Qt::CaseInsensitive) == 0) {
                found = entry.get();
                break;
            }
        }
    }
    m_found = found != nullptr;
    return found;
}

// The compare is exact and case-sensitive, and unlike the other finds it does not touch m_found.
TDocument *TOutDocManager::FindByOrderReference(const QString &value) const
{
    if (value.isEmpty())
        return nullptr;
    for (const std::unique_ptr<TDocument> &entry : m_entries) {
        if (entry->orderreference == value)
            return entry.get();
    }
    return nullptr;
}

QString TOutDocManager::StateText(const TDocument &entry)
{
    const TPathOfMessage &paths = entry.PathOfMessage;
    // An empty path counts as absent, and either existing file is enough to count as received.
    const bool received = (!paths.psrnconfirm.isEmpty() && QFileInfo::exists(paths.psrnconfirm))
        || (!paths.prescriptionrefuse.isEmpty() && QFileInfo::exists(paths.prescriptionrefuse));
    return received ? GetStringOr(kReceivedText, QStringLiteral("Получено"))
                    : GetStringOr(kNotReceivedText, QStringLiteral("Не получено"));
}

void TOutDocManager::notifyChanged()
{
    // m_changePending merges notifications: the first call queues one lambda, and later calls
    // before it runs do nothing.
    if (m_changePending)
        return;
    m_changePending = true;
    // The queued call runs on a later turn of the event loop, never inside Refresh or SaveToFile.
    // With `this` as the context object, Qt drops the call if the manager is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared before emitting, so a slot that changes the registry again
            // queues a fresh signal instead of being swallowed.
            m_changePending = false;
            emit changed();
        },
        Qt::QueuedConnection);
}

} // namespace orva

/*
 * Keeps the confirmation-request list in one XML file, with request and answer bodies beside it
 * named by the request id. Every public call rereads the file through open(), which replaces the
 * held document, so a node is used only within the call that found it. Changes go back through
 * save(), which first creates the folders. A file that loads but is not a store is renamed aside
 * by keepDamaged and an empty list takes its place. A FileError during the load reaches the caller
 * with the file untouched.
 */
#include "inbox/confirmrequeststore.h"

#include "delivery/dispdriver.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/textnum.h"
#include "foundation/xml/domdocument.h"
#include "foundation/xml/xmlerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orva {

namespace {

const QString kRoot = QStringLiteral("confirmrequest");
const QString kRequest = QStringLiteral("request");

ConfirmRequestEntry entryOf(const TMSXMLDOMNode &node)
{
    ConfirmRequestEntry entry;
    // The id is the element's trimmed text, so whitespace around it in the file does not stop a
    // match.
    entry.id = node.text().trimmed();
    entry.kortid = node.getAttribute(QStringLiteral("kortid"));
    entry.datetime = node.getAttribute(QStringLiteral("datetime"));
    entry.rnn = node.getAttribute(QStringLiteral("rnn"));
    entry.requestBody = node.getAttribute(QStringLiteral("requestbody"));
    entry.stateText = node.getAttribute(QStringLiteral("state"));
    entry.signedText = node.getAttribute(QStringLiteral("signed"));
    entry.receiveDate = node.getAttribute(QStringLiteral("receivedate"));
    entry.answerBody = node.getAttribute(QStringLiteral("answerbody"));
    entry.note = node.getAttribute(QStringLiteral("note"));
    return entry;
}

// Returns the first request element whose trimmed text equals id, so of duplicate ids only the
// first is ever seen. Gives a null node when none matches, which callers test with !node.
TMSXMLDOMNode requestNode(TMSXMLDOMDocument2 &document, const QString &id)
{
    for (const TMSXMLDOMNode &node : document.documentElement().childElements())
        if (node.nodeName() == kRequest && node.text().trimmed() == id)
            return node;
    return {};
}

// For "out" and id X this gives "out\X"; resolveInside turns the backslash back into a slash
// before the path is used.
QString storedPath(const QString &subfolder, const QString &id)
{
    // The separator older stores use; both are read.
    return subfolder + QLatin1Char('\\') + id;
}

} // namespace

// Blank text gives 0 and "18" gives 18. Text that is not a whole number, such as "x", gives
// kInProgress, so an unreadable state still blocks CanRequest.
int ConfirmRequestEntry::state() const
{
    const QString text = stateText.trimmed();
    if (text.isEmpty())
        return 0;
    bool number = false;
    const int value = text.toInt(&number);
    return number ? value : kInProgress;
}

TConfirmRequestStore::TConfirmRequestStore(const QString &programFolder)
    : m_folder(QDir(programFolder).filePath(QString::fromLatin1(kFolderName)))
{
}

TConfirmRequestStore::~TConfirmRequestStore() = default;

QString TConfirmRequestStore::storePath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(kStoreName));
}

QString TConfirmRequestStore::iniPath() const
{
    return QDir(m_folder).filePath(QStringLiteral("ConfirmRequest.ini"));
}

bool TConfirmRequestStore::exists() const
{
    return QFileInfo(storePath()).isFile();
}

void TConfirmRequestStore::makeFolders() const
{
    // The empty name makes the first pass create the store folder itself, then out/ and in/.
    // mkpath succeeds for folders that already exist, so this can run before every write.
    for (const QString &sub : { QString(), QStringLiteral("out"), QStringLiteral("in") })
        if (!QDir().mkpath(QDir(m_folder).filePath(sub)))
            throw FileError(QStringLiteral("Не удалось создать папку ") + QDir(m_folder).filePath(sub));
}

void TConfirmRequestStore::keepDamaged(const QString &reason)
{
    const QString aside = storePath() + QStringLiteral(".damaged-")
        + Clock::current().now().toString(QStringLiteral("yyyyMMddhhmmss"));
    // A file already bearing this time-stamped name is removed first, so the rename does not fail
    // on it.
    QFile::remove(aside);
    const bool kept = QFile::rename(storePath(), aside);
    m_warning = kept ? QStringLiteral("Файл запросов уведомлений повреждён и сохранён как %1; начат новый список запросов. (%2)")
                           .arg(QDir::toNativeSeparators(aside), reason)
                     : QStringLiteral("Файл запросов уведомлений %1 повреждён и не может быть сохранён под другим именем: %2")
                           .arg(QDir::toNativeSeparators(storePath()), reason);
    AddLogMessage(QStringLiteral("[ConfirmRequestStore] ") + m_warning, {}, LogError);
    // When the rename fails the damaged file stays in place and the warning is thrown as a
    // FileError, so no empty list is saved over it.
    if (!kept)
        throw FileError(m_warning);
}

TMSXMLDOMDocument2 &TConfirmRequestStore::open()
{
    m_warning.clear();
    m_document = std::make_unique<TMSXMLDOMDocument2>();
    if (exists()) {
        try {
            m_document->load(storePath());
            if (m_document->documentElement().nodeName() != kRoot)
                throw XMLError(QStringLiteral("корневой элемент не %1").arg(kRoot));
            return *m_document;
        } catch (const FileError &) {
            throw; // an unreadable file is not a damaged one: nothing is moved
        } catch (const OrvaError &error) {
            keepDamaged(error.message());
        }
    }
    // Reached when no file exists or the damaged one was moved aside; the new document lives only
    // in memory until save().
    m_document->createNew(kRoot);
    return *m_document;
}

void TConfirmRequestStore::save()
{
    makeFolders();
    m_document->save(storePath(), true, true);
}

std::vector<ConfirmRequestEntry> TConfirmRequestStore::entries()
{
    std::vector<ConfirmRequestEntry> list;
    // A missing store yields an empty list without open() creating anything. The vector holds
    // copies, not nodes.
    if (!exists())
        return list;
    for (const TMSXMLDOMNode &node : open().documentElement().childElements())
        if (node.nodeName() == kRequest)
            list.push_back(entryOf(node));
    return list;
}

std::optional<ConfirmRequestEntry> TConfirmRequestStore::find(const QString &id)
{
    if (!exists())
        return std::nullopt;
    const TMSXMLDOMNode node = requestNode(open(), id);
    if (!node)
        return std::nullopt;
    return entryOf(node);
}

bool TConfirmRequestStore::CanRequest(const QString &rnn)
{
    // Only entries whose state reads as kInProgress block, which includes a non-numeric state; 18
    // or an absent state do not.
    for (const ConfirmRequestEntry &entry : entries())
        if (entry.rnn == rnn && entry.state() == ConfirmRequestEntry::kInProgress)
            return false;
    return true;
}

void TConfirmRequestStore::AppendPending(const QString &id, const QString &rnn, const QString &datetime,
                                         const QByteArray &body)
{
    if (!isGuidText(id))
        throw XMLError(QStringLiteral("Неверный идентификатор запроса: ") + id);
    makeFolders();
    const QString bodyPath = QDir(m_folder).filePath(QStringLiteral("out/") + id);
    // The body is on disk before the entry exists. If open, the append or save throws, the catch
    // removes the body and rethrows, leaving neither behind.
    saveFileAtomically(bodyPath, body);
    try {
        TMSXMLDOMDocument2 &document = open();
        const TMSXMLDOMNode node = document.documentElement().appendChildElement(kRequest);
        node.setText(id);
        // An empty kortid with state 19 is what SettlePending treats as a send that may not have
        // gone.
        node.setAttribute(QStringLiteral("kortid"), {});
        node.setAttribute(QStringLiteral("datetime"), datetime);
        node.setAttribute(QStringLiteral("rnn"), rnn);
        node.setAttribute(QStringLiteral("requestbody"), storedPath(QStringLiteral("out"), id));
        node.setAttribute(QStringLiteral("state"), QString::number(ConfirmRequestEntry::kInProgress));
        save();
    } catch (...) {
        QFile::remove(bodyPath);
        throw;
    }
}

void TConfirmRequestStore::Complete(const QString &id, const QString &kortid)
{
    TMSXMLDOMDocument2 &document = open();
    const TMSXMLDOMNode node = requestNode(document, id);
    if (!node)
        return;
    node.setAttribute(QStringLiteral("kortid"), kortid);
    save();
}

void TConfirmRequestStore::RemovePending(const QString &id)
{
    DeleteRequest(id);
}

int TConfirmRequestStore::SettlePending(const std::function<std::optional<QString>(const QString &)> &committed)
{
    int settled = 0;
    // Works on a snapshot from entries(). Each Complete or DeleteRequest rereads and saves on its
    // own, so an entry already settled stays settled if a later one throws.
    for (const ConfirmRequestEntry &entry : entries()) {
        if (!entry.kortid.isEmpty() || entry.state() != ConfirmRequestEntry::kInProgress)
            continue;
        std::optional<QString> msgId;
        try {
            msgId = committed(entry.id);
        } catch (const std::exception &) {
            continue; // the delivery client cannot tell now; the next opening asks again
        }
        if (msgId)
            Complete(entry.id, *msgId);
        else
            DeleteRequest(entry.id);
        ++settled;
    }
    return settled;
}

bool TConfirmRequestStore::FileAnswer(const QString &id, const QString &answerFile, bool isSigned,
                                      const QString &receiveDate, const QString &note)
{
    // The node is found before anything is copied, so an unknown id or a missing store leaves in/
    // untouched.
    if (!exists() || !isGuidText(id))
        return false;
    TMSXMLDOMDocument2 &document = open();
    const TMSXMLDOMNode node = requestNode(document, id);
    if (!node)
        return false;
    makeFolders();
    const QString target = QDir(m_folder).filePath(QStringLiteral("in/") + id);
    // The answer is read with a size cap and written before any attribute changes; if either
    // throws, the store file is not saved. makeFolders does not reopen, so node stays valid.
    saveFileAtomically(target, readFileWithCap(answerFile, kMaxMessageFileSize));
    node.setAttribute(QStringLiteral("signed"), isSigned ? QStringLiteral("1") : QStringLiteral("0"));
    node.setAttribute(QStringLiteral("receivedate"), receiveDate);
    node.setAttribute(QStringLiteral("answerbody"), storedPath(QStringLiteral("in"), id));
    node.setAttribute(QStringLiteral("note"), note);
    node.setAttribute(QStringLiteral("state"), QString::number(ConfirmRequestEntry::kProcessed));
    save();
    return true;
}

QString TConfirmRequestStore::resolveInside(const QString &relative, const QString &subfolder) const
{
    // Example with store folder F: "out\X" becomes "out/X", cleans to F/out/X, lies directly under
    // F/out and is returned. "out/../X" cleans to F/X and "out/a/X" leaves a slash after the base,
    // so both give empty, as do absolute and blank paths.
    QString path = relative.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return {};
    const QString base = QDir::cleanPath(QDir(m_folder).filePath(subfolder));
    const QString full = QDir::cleanPath(QDir(m_folder).filePath(path));
    if (!full.startsWith(base + QLatin1Char('/')) || full.mid(base.size() + 1).contains(QLatin1Char('/')))
        return {};
    return full;
}

bool TConfirmRequestStore::DeleteRequest(const QString &id)
{
    if (!exists())
        return false;
    TMSXMLDOMDocument2 &document = open();
    const TMSXMLDOMNode node = requestNode(document, id);
    if (!node)
        return false;
    // Copied before removeChild so the stored file paths survive the removal.
    const ConfirmRequestEntry entry = entryOf(node);
    document.documentElement().removeChild(node);
    // Saved before any file is deleted: if the save throws, the entry and its files all remain.
    save();
    // A stored path that leads elsewhere is left alone: it was not written by this store.
    for (const QString &file : { resolveInside(entry.requestBody, QStringLiteral("out")),
                                 resolveInside(entry.answerBody, QStringLiteral("in")) })
        if (!file.isEmpty())
            QFile::remove(file);
    return true;
}

} // namespace orva

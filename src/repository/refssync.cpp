/*
 * Applies a reference-book synchronisation answer to the files under a program home. ApplyAnswer
 * reads and parses the XML answer into records. applySyncAnswer then finds the book in
 * synchronizing.xml, merges the records into the book and two language tables in memory, stamps
 * the book's sync date, and hands every changed file to commitFiles. commitFiles writes each file
 * aside, names them all in a journal, and then renames them into place. finishInterruptedSync runs
 * first in every apply and completes any renames that a killed process left behind, under the same
 * FileUpdate lock on synchronizing.xml.
 */
#include "repository/refssync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/fileupdate.h"
#include "foundation/logging/logging.h"
#include "foundation/safepath.h"
#include "foundation/systemerror.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/domdocument.h"
#include "foundation/xml/xmlerror.h"

namespace orva {

namespace {

// An answer larger than this is not a reference book's changes.
constexpr qint64 kMaxAnswerBytes = 256 * 1024 * 1024;
// The files of one language whose ids form its table; names are added to the first.
const QStringList kLanguageFileKinds = { QStringLiteral("gui"), QStringLiteral("fno") };
const QList<int> kSyncLanguages = { 1251, 1252 };

// Every message of a sync goes to the sync log file, at info level unless another level is given.
void syncLog(const QString &text, int level = LogInfo)
{
    AddLogMessage(text, QString::fromLatin1(kSyncLogFile), level);
}

// Control characters would split or join lines of the language files: they become blanks.
QString cleaned(const QString &value)
{
    QString out = value;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // C0 controls, DEL, C1 controls and the Unicode line and paragraph separators each become
        // one blank, so the length is kept: "a\tb" becomes "a b".
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029)
            c = QLatin1Char(' ');
    }
    return out;
}

// --- language files --------------------------------------------------------------------------

// One language file as lines, kept byte for byte except those that change.
class LanguageFile
{
public:
    // A missing file leaves the object empty with exists() false; insert can still give it content
    // later.
    explicit LanguageFile(QString path)
        : m_path(std::move(path))
    {
        if (!QFileInfo::exists(m_path))
            return;
        const QByteArray data = readFileWithCap(m_path, kMaxLanguageFileBytes);
        // Splitting on '\n' keeps a final empty element when the file ends with a line break, so
        // content() joins the lines back to the same bytes.
        m_lines = data.split('\n');
        for (int i = 0; i < m_lines.size(); ++i) {
            // Lines without a valid id stay in m_lines but are not indexed; when an id repeats,
            // the later line wins in m_index.
            const qint64 id = idOf(m_lines[i]);
            if (id >= 0) {
                m_index.insert(id, i);
                m_maxId = std::max(m_maxId, id);
            }
        }
        m_exists = true;
    }

    const QString &path() const { return m_path; }
    bool exists() const { return m_exists; }
    bool changed() const { return m_changed; }
    qint64 maxId() const { return m_maxId; }
    bool has(qint64 id) const { return m_index.contains(id); }

    QString text(qint64 id) const
    {
        // Only called for ids that has() confirms, because m_index.value of an absent id answers
        // 0, the first line.
        const QByteArray &line = m_lines[m_index.value(id)];
        // The text is everything after the first tab, with a trailing '\r' of a CRLF line dropped
        // so that comparisons see only the text.
        QByteArray text = line.mid(line.indexOf('\t') + 1);
        if (text.endsWith('\r'))
            text.chop(1);
        return QString::fromUtf8(text);
    }

    // Replaces the one line whose id field is `id`.
    void replace(qint64 id, const QString &newText)
    {
        const int at = m_index.value(id);
        // Carriage returns are removed before comparing, so an unchanged CRLF line is not
        // rewritten; a replaced line is written with LF only.
        const QString oldLine = QString::fromUtf8(m_lines[at]).remove(QLatin1Char('\r'));
        const QString newLine = QString::number(id) + QLatin1Char('\t') + newText;
        if (oldLine == newLine)
            return;
        m_lines[at] = newLine.toUtf8();
        m_changed = true;
        syncLog(QStringLiteral("Заменен ресурс с кодом %1, наименование - %2 на %3").arg(id).arg(oldLine, newLine));
    }

    // Inserts a line for a new id before the first line of a larger id, so the file stays in id
    // order.
    void insert(qint64 id, const QString &text)
    {
        int at = int(m_lines.size());
        while (at > 0 && m_lines[at - 1].trimmed().isEmpty())
            --at;
        for (int i = 0; i < at; ++i) {
            const qint64 lineId = idOf(m_lines[i]);
            if (lineId > id) {
                at = i;
                break;
            }
        }
        if (m_lines.isEmpty())
            m_lines.append(QByteArray()); // the file ends with a line break
        m_lines.insert(at, (QString::number(id) + QLatin1Char('\t') + text).toUtf8());
        // Every indexed line at or after the insertion point moves down one, which keeps m_index
        // in step with m_lines.
        for (auto it = m_index.begin(); it != m_index.end(); ++it)
            if (it.value() >= at)
                ++it.value();
        m_index.insert(id, at);
        m_maxId = std::max(m_maxId, id);
        m_changed = true;
        m_exists = true;
        syncLog(QStringLiteral("Добавляем ресурс с кодом %1, наименование - %2").arg(id).arg(text));
    }

    QByteArray content() const { return m_lines.join('\n'); }

private:
    static qint64 idOf(const QByteArray &line)
    {
        const qsizetype tab = line.indexOf('\t');
        // The id field must start the line and be at most 18 characters, so it always fits a
        // qint64; a tab at position 0, or no tab, means no id.
        if (tab <= 0 || tab > 18)
            return -1;
        bool ok = false;
        const qint64 id = line.left(tab).toLongLong(&ok);
        return ok && id >= 0 ? id : -1;
    }

    QString m_path;
    QList<QByteArray> m_lines;
    QHash<qint64, int> m_index;
    qint64 m_maxId = 0;
    bool m_exists = false;
    bool m_changed = false;
};

// The table of one language: its .gui and .fno files.
class LanguageTable
{
public:
    // Files are named by language and kind (for 1251: 1251.gui, then 1251.fno), resolved without
    // regard to case under home.
    LanguageTable(const QString &home, int language)
    {
        for (const QString &kind : kLanguageFileKinds)
            m_files.emplace_back(
                resolveCaseInsensitive(home, QString::number(language) + QLatin1Char('.') + kind));
        // Only the first file must exist; a missing .fno file simply holds no ids.
        if (!m_files.front().exists())
            throw RefsSyncError(QStringLiteral("Не найден файл языка %1").arg(m_files.front().path()));
    }

    // Taken over both files, so that a newly allocated id collides with neither.
    qint64 maxId() const
    {
        qint64 max = 0;
        for (const LanguageFile &file : m_files)
            max = std::max(max, file.maxId());
        return max;
    }

    // The .gui file is searched first, so an id present in both files is read and changed there.
    LanguageFile *fileOf(qint64 id)
    {
        for (LanguageFile &file : m_files)
            if (file.has(id))
                return &file;
        return nullptr;
    }

    // The line of `id` gets `text`; a missing line is added to the .gui file.
    void set(qint64 id, const QString &text)
    {
        // Only a differing text is rewritten, so an unchanged value leaves the file unmarked and
        // out of the commit.
        if (LanguageFile *file = fileOf(id)) {
            if (file->text(id) != text)
                file->replace(id, text);
        } else {
            m_files.front().insert(id, text);
        }
    }

    // Unlike set, this never looks for an existing line; it is meant for ids just allocated above
    // maxId.
    void add(qint64 id, const QString &text) { m_files.front().insert(id, text); }

    std::vector<LanguageFile> &files() { return m_files; }

private:
    std::vector<LanguageFile> m_files;
};

// --- the journal of one apply ----------------------------------------------------------------

struct PendingFile
{
    QString target; // absolute
    QByteArray content;
};

// The aside file sits in the target's own folder, so the later rename stays on one file system:
// /h/spr/a.xml gives /h/spr/.a.xml.sync-new.
QString asideOf(const QString &target)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".sync-new");
}

QString journalPath(const QString &home)
{
    return QDir(home).filePath(QString::fromLatin1(kSyncJournalName));
}

void syncFolderOf(const QString &file)
{
    // An fsync on the folder makes a rename or removal in it durable; a folder that cannot be
    // opened is passed over.
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes `content` to `path` and makes it durable; the file takes the permissions of `model`.
void writeDurably(const QString &path, const QByteArray &content, const QString &model)
{
    const QByteArray name = QFile::encodeName(path);
    // O_TRUNC discards a stale aside file left by an earlier failed run.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw FileError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, systemErrorText(errno)));
    struct stat existing;
    // The existing target's permission bits are copied, so a replaced file keeps its mode; a new
    // target keeps the 0644 given at creation.
    if (::stat(QFile::encodeName(model).constData(), &existing) == 0)
        ::fchmod(fd, existing.st_mode & 0777);
    qsizetype done = 0;
    int error = 0;
    // A write may take fewer bytes than asked, so the loop resumes from `done`; EINTR retries the
    // same write.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += n;
    }
    // The fsync before close makes the data durable before a rename can expose it. On any error
    // the partial file is unlinked, so no incomplete aside survives.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    ::close(fd);
    if (error != 0) {
        ::unlink(name.constData());
        throw FileError(QStringLiteral("Не удалось записать файл %1: %2").arg(path, systemErrorText(error)));
    }
}

// A test stops the process here to show what a kill between two renames leaves behind:
// ORVA_SYNC_KILL_AFTER_RENAMES=N kills it right after the N-th rename.
void maybeKilledAfter(int renames)
{
    // The variable is read once per process; when it is unset, the -1 matches no count, since
    // counts start at 1.
    static const int killAfter = qEnvironmentVariableIsSet("ORVA_SYNC_KILL_AFTER_RENAMES")
        ? qEnvironmentVariableIntValue("ORVA_SYNC_KILL_AFTER_RENAMES")
        : -1;
    if (renames == killAfter)
        ::raise(SIGKILL);
}

void renameInto(const QString &aside, const QString &target)
{
    // rename replaces the target in one step, so a reader sees either the old file or the new one.
    if (::rename(QFile::encodeName(aside).constData(), QFile::encodeName(target).constData()) != 0)
        throw FileError(QStringLiteral("Не удалось заменить файл %1: %2").arg(target, systemErrorText(errno)));
}

// Every new file is written aside first; once all are complete the journal names them and they
// are renamed into place in the given order; the journal goes last.
void commitFiles(const QString &home, const QList<PendingFile> &files)
{
    // The journal is saved only after every aside is durable, so a journal on disk always names
    // complete asides. If any write fails, the asides written so far are removed and nothing is
    // renamed.
    QStringList written;
    QByteArray journal;
    try {
        for (const PendingFile &file : files) {
            const QString aside = asideOf(file.target);
            writeDurably(aside, file.content, file.target);
            written << aside;
            // Journal entries are relative to home, one per line, in commit order.
            journal += QDir(home).relativeFilePath(file.target).toUtf8() + '\n';
        }
        saveFileAtomically(journalPath(home), journal);
    } catch (...) {
        for (const QString &aside : written)
            QFile::remove(aside);
        throw;
    }
    int renames = 0;
    // Each rename is made durable before the next. A process killed here leaves the journal, and
    // finishInterruptedSync then renames the asides that are still present.
    for (const PendingFile &file : files) {
        renameInto(asideOf(file.target), file.target);
        syncFolderOf(file.target);
        maybeKilledAfter(++renames);
    }
    // Removing the journal last marks the apply as complete.
    QFile::remove(journalPath(home));
    syncFolderOf(journalPath(home));
}

// --- the answer ------------------------------------------------------------------------------

QString answerAttribute(const QString &directory, const QString &name)
{
    // In an answer for the kTaxOrgDirectory book, the attribute frCode is read as the book's code
    // element; every other name passes unchanged.
    if (directory == QLatin1String(kTaxOrgDirectory) && name == QLatin1String("frCode"))
        return QStringLiteral("code");
    return name;
}

QString padKey(const QString &value)
{
    // Keys shorter than four characters get leading zeros ("7" becomes "0007", "123" becomes
    // "0123"); longer keys are kept as they are.
    return value.size() >= 4 ? value : QString(4 - value.size(), QLatin1Char('0')) + value;
}

const QString *recordValue(const QList<QPair<QString, QString>> &record, const QString &name)
{
    // When a name repeats in a record, its first value is taken.
    for (const auto &pair : record)
        if (pair.first == name)
            return &pair.second;
    return nullptr;
}

// Applies the records of a TaxOrg answer to the book and the language tables in memory.
class TaxOrgApply
{
public:
    // New string ids start after the largest id of both tables and never below kFirstSyncStringId:
    // with tables topping out at 700 and 1200, both at least kFirstSyncStringId - 1, the first new
    // id is 1201.
    TaxOrgApply(TMSXMLDOMDocument2 &book, const QString &key, LanguageTable &ru, LanguageTable &kz)
        : m_book(book)
        , m_key(key)
        , m_ru(ru)
        , m_kz(kz)
        , m_nextId(std::max({ ru.maxId(), kz.maxId(), kFirstSyncStringId - 1 }) + 1)
    {
        index(m_book.documentElement(), false);
    }

    bool changed() const { return m_changed; }

    void apply(const QList<QPair<QString, QString>> &record, int number)
    {
        // A record with no key attribute, or a blank one, stops the whole apply, which names the
        // record's 1-based position.
        const QString *keyValue = recordValue(record, m_key);
        if (!keyValue || keyValue->trimmed().isEmpty())
            throw RefsSyncError(QStringLiteral("запись %1 не содержит ключа %2").arg(number).arg(m_key));
        const QString key = padKey(*keyValue);
        const QList<TMSXMLDOMNode> found = m_byKey.value(key);
        // An unknown key adds an element; a known key updates every element that carries it, since
        // the book may hold several.
        if (found.isEmpty()) {
            add(record, key);
            return;
        }
        for (const TMSXMLDOMNode &node : found)
            update(node, record);
    }

private:
    // Walks the whole book. An element is indexed under the text of its first child named m_key,
    // and the first keyed element in document order becomes the template for new entries.
    // m_childNames gathers the tags of every element below the root, which limits the record
    // attributes that add() copies.
    void index(const TMSXMLDOMNode &element, bool hasParent)
    {
        if (hasParent)
            m_childNames.insert(element.nodeName());
        bool keyed = false;
        for (const TMSXMLDOMNode &child : element.childElements()) {
            if (!keyed && child.nodeName() == m_key) {
                keyed = true;
                m_byKey[child.text()].append(element);
                if (m_template.isNull())
                    m_template = element;
            }
            index(child, true);
        }
    }

    static qint64 stringId(const TMSXMLDOMNode &nameNode)
    {
        const QString text = nameNode.text().trimmed();
        bool ok = false;
        // The name element must hold 1 to 12 ASCII digits that give a positive string id; anything
        // else, such as a literal name, stops the apply and reports its line.
        const qint64 id = isAsciiDigits(text) && text.size() <= 12 ? text.toLongLong(&ok) : -1;
        if (!ok || id <= 0)
            throw RefsSyncError(QStringLiteral("наименование \"%1\" (строка %2) не является кодом строки")
                                    .arg(text.left(40))
                                    .arg(nameNode.lineNumber()));
        return id;
    }

    void update(const TMSXMLDOMNode &node, const QList<QPair<QString, QString>> &record)
    {
        for (const TMSXMLDOMNode &child : node.childElements()) {
            const QString name = child.nodeName();
            // The key child is never rewritten, so the index built in index() stays valid.
            if (name == m_key)
                continue;
            if (name == QLatin1String("name")) {
                const QString *ru = recordValue(record, QStringLiteral("name"));
                const QString *kz = recordValue(record, QStringLiteral("name_k"));
                // A record with neither name nor name_k leaves the string alone. Each table is set
                // only from its own attribute, trimmed.
                if (!ru && !kz)
                    continue;
                const qint64 id = stringId(child);
                // A blank name would leave an empty line in the language file: it is not taken.
                if (ru && !ru->trimmed().isEmpty())
                    m_ru.set(id, ru->trimmed());
                if (kz && !kz->trimmed().isEmpty())
                    m_kz.set(id, kz->trimmed());
                continue;
            }
            // Other children take the record's value verbatim when it differs; record attributes
            // with no matching child are ignored when updating.
            const QString *value = recordValue(record, name);
            if (value && *value != child.text()) {
                child.setText(*value);
                m_changed = true;
            }
        }
    }

    // The new element gets the template's tag and is appended to the template's parent. Its
    // children come only from record attributes whose names some book element already uses, in the
    // record's attribute order.
    void add(const QList<QPair<QString, QString>> &record, const QString &key)
    {
        if (m_template.isNull())
            throw RefsSyncError(QStringLiteral("в справочнике нет элементов с ключом %1").arg(m_key));
        TMSXMLDOMNode created = m_book.createElement(m_template.nodeName());
        m_template.parentNode().appendChild(created);
        for (const auto &[name, value] : record) {
            if (!m_childNames.contains(name))
                continue;
            const TMSXMLDOMNode child = created.appendChildElement(name);
            if (name == m_key) {
                child.setText(key);
            } else if (name == QLatin1String("name")) {
                // Each new entry gets a fresh string id written into its name child, and both
                // tables get a line for it. m_kz gets name_k, or the name itself when name_k is
                // missing or blank.
                const qint64 id = m_nextId++;
                const QString *kz = recordValue(record, QStringLiteral("name_k"));
                child.setText(QString::number(id));
                // Both tables get the id, so that either language shows the entry.
                m_ru.add(id, value.trimmed());
                m_kz.add(id, (kz && !kz->trimmed().isEmpty() ? *kz : value).trimmed());
            } else {
                child.setText(value);
            }
        }
        // Indexing the new element makes a later record with the same key update it instead of
        // adding a second one.
        m_byKey[key].append(created);
        m_changed = true;
    }

    TMSXMLDOMDocument2 &m_book;
    QString m_key;
    LanguageTable &m_ru;
    LanguageTable &m_kz;
    qint64 m_nextId;
    QHash<QString, QList<TMSXMLDOMNode>> m_byKey;
    QSet<QString> m_childNames;
    TMSXMLDOMNode m_template;
    bool m_changed = false;
};

// Loads the sync list and collects `read` of every `item` child of every `group` child of the
// root, in document order.
template <typename Read> auto readList(const QString &syncList, const char *group, const char *item, Read read)
{
    TMSXMLDOMDocument2 document;
    document.load(syncList);
    QList<decltype(read(TMSXMLDOMNode()))> out;
    for (const TMSXMLDOMNode &section : document.documentElement().childElements())
        if (section.nodeName() == QLatin1String(group))
            for (const TMSXMLDOMNode &node : section.childElements())
                if (node.nodeName() == QLatin1String(item))
                    out << read(node);
    return out;
}

} // namespace

QString syncListPath(const QString &home)
{
    return resolveCaseInsensitivePath(home, QStringLiteral("Repository/spr/synchronizing.xml"));
}

QList<TSyncMenuItemsInfo> readSyncMenus(const QString &syncList)
{
    return readList(syncList, "menus", "menu", [](const TMSXMLDOMNode &node) {
        const QString tag = node.getAttribute(QStringLiteral("tag")).trimmed();
        return TSyncMenuItemsInfo { node.getAttribute(QStringLiteral("name")), node.getAttribute(QStringLiteral("id")),
            isAsciiDigits(tag) && tag.size() < 10 ? tag.toInt() : 0 };
    });
}

QList<TSyncSprItemsInfo> readSyncBooks(const QString &syncList)
{
    return readList(syncList, "sprs", "spr", [](const TMSXMLDOMNode &node) {
        return TSyncSprItemsInfo { node.getAttribute(QStringLiteral("sync_name")),
            node.getAttribute(QStringLiteral("sync_date")), node.getAttribute(QStringLiteral("sync_path")),
            node.getAttribute(QStringLiteral("Information_System_Directory_Owner")) };
    });
}

QDate parseSyncDate(const QString &text, const QDate &today)
{
    // Accepts only day.month.year with one- or two-digit day and month and a two-digit year, such
    // as "5.03.24"; the year is expanded relative to today's year. Any other shape gives an
    // invalid QDate, as does an impossible date like "31.02.24".
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 3 || parts[2].size() != 2)
        return {};
    for (const QString &part : parts)
        if (part.isEmpty() || part.size() > 2 || !isAsciiDigits(part))
            return {};
    return QDate(expandTwoDigitYear(parts[2].toInt(), today.year()), parts[1].toInt(), parts[0].toInt());
}

QString syncBookPath(const QString &home, const QString &syncPath)
{
    QString relative = syncPath.trimmed();
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const auto refuse = [&](const QString &why) {
        return RefsSyncError(QStringLiteral("Путь справочника \"%1\" %2").arg(syncPath, why));
    };
    if (relative.isEmpty())
        throw refuse(QStringLiteral("пуст"));
    // Paths that are rooted or start with a drive letter are refused; a relative path that
    // resolves outside home is refused through UnsafePathError.
    if (relative.startsWith(QLatin1Char('/')) || (relative.size() > 1 && relative[1] == QLatin1Char(':')))
        throw refuse(QStringLiteral("не относится к папке программы"));
    try {
        return resolveCaseInsensitivePath(home, relative);
    } catch (const UnsafePathError &error) {
        throw refuse(QStringLiteral("выходит за пределы папки программы (%1)").arg(error.message()));
    }
}

SyncAnswer parseSyncAnswer(const QByteArray &body, const QString &sourceName)
{
    TMSXMLDOMDocument2 document;
    try {
        document.loadXML(body, sourceName);
    } catch (const XMLError &error) {
        throw RefsSyncError(error.message(), 0, error.place());
    }
    TMSXMLDOMNode node = document.documentElement();
    // The document may be wrapped in a message root; only its first document child is then read.
    if (node.nodeName() == QLatin1String("message"))
        node = node.firstChildElement(QStringLiteral("document"));
    if (node.isNull() || node.nodeName() != QLatin1String("document"))
        throw RefsSyncError(QStringLiteral("Ответ синхронизации справочников без узла document"), 0, { sourceName });
    const TMSXMLDOMNode directory = node.firstChildElement(QStringLiteral("Directory"));
    if (directory.isNull())
        throw RefsSyncError(QStringLiteral("Ответ синхронизации справочников без узла Directory"), 0,
            { sourceName, directory.lineNumber() });
    SyncAnswer answer;
    // Names and values pass through cleaned, so no control character can reach a language file
    // line.
    answer.directory = cleaned(directory.getAttribute(QStringLiteral("System_Directory_Name")));
    answer.syncType = cleaned(directory.getAttribute(QStringLiteral("Synchronization_Type")));
    answer.keyAttr = answerAttribute(answer.directory, directory.getAttribute(QStringLiteral("keyAttr")));
    const TMSXMLDOMNode dir = directory.firstChildElement(QStringLiteral("Dir"));
    // Only Rec children of the first Dir are read; each record keeps its attributes in order,
    // renamed by answerAttribute.
    for (TMSXMLDOMNode rec = dir.firstChildElement(QStringLiteral("Rec")); !rec.isNull();
         rec = rec.nextSiblingElement(QStringLiteral("Rec"))) {
        QList<QPair<QString, QString>> record;
        for (const auto &[name, value] : rec.attributes())
            record.append({ answerAttribute(answer.directory, name), cleaned(value) });
        answer.records.append(record);
    }
    return answer;
}

SyncApplyOutcome applySyncAnswer(const QString &home, const SyncAnswer &answer)
{
    SyncApplyOutcome outcome;
    outcome.directory = answer.directory;
    syncLog(QStringLiteral("Запуск процесса синхронизации."));
    // An answer without records changes nothing, not even the sync date.
    if (answer.records.isEmpty())
        return outcome;
    const QString syncList = syncListPath(home);
    QString targetName;
    try {
        // A journal left by an earlier killed apply is finished before this apply reads any file.
        finishInterruptedSync(home);
        const FileUpdate lock(syncList);
        TSyncSprItemsInfo book;
        bool known = false;
        for (const TSyncSprItemsInfo &item : readSyncBooks(syncList))
            if (item.syncName == answer.directory) {
                book = item;
                known = true;
                break;
            }
        // A directory that synchronizing.xml does not list stops the apply before any file is read
        // or written.
        if (!known)
            throw RefsSyncError(QStringLiteral("Справочник \"%1\" не описан в %2").arg(answer.directory, syncList));
        outcome.targetPath = syncBookPath(home, book.syncPath);
        targetName = QFileInfo(outcome.targetPath).fileName();

        QList<PendingFile> pending;
        // Only the kTaxOrgDirectory book has its content merged; for any other directory only the
        // sync date below is written.
        if (answer.directory == QLatin1String(kTaxOrgDirectory)) {
            syncLog(QStringLiteral("Синхронизация справочника ") + answer.directory);
            if (answer.keyAttr.isEmpty())
                throw RefsSyncError(QStringLiteral("в ответе не указан ключевой атрибут"));
            LanguageTable ru(home, 1251);
            LanguageTable kz(home, 1252);
            TMSXMLDOMDocument2 target;
            target.load(outcome.targetPath);
            TaxOrgApply apply(target, answer.keyAttr, ru, kz);
            for (int i = 0; i < answer.records.size(); ++i)
                apply.apply(answer.records[i], i + 1);
            // Only changed files are queued: the book when any element changed, and each language
            // file that replace or insert touched.
            if (apply.changed())
                pending.append({ outcome.targetPath, target.xml(true, false) });
            for (LanguageTable *table : { &ru, &kz })
                for (const LanguageFile &file : table->files())
                    if (file.changed())
                        pending.append({ file.path(), file.content() });
        } else {
            syncLog(QStringLiteral("Справочник %1 программой не обновляется; дата синхронизации продвинута")
                        .arg(answer.directory),
                LogError);
        }
        // booksChanged covers only the book and language files, since synchronizing.xml is queued
        // afterwards.
        outcome.booksChanged = !pending.isEmpty();

        TMSXMLDOMDocument2 list;
        list.load(syncList);
        // The date is written as dd.MM.yy, the shape parseSyncDate reads back, on every spr entry
        // with this sync_name.
        const QString today = Clock::current().today().toString(QStringLiteral("dd.MM.yy"));
        for (const TMSXMLDOMNode &spr : list.selectNodes(QStringLiteral("//spr")))
            if (spr.getAttribute(QStringLiteral("sync_name")) == answer.directory)
                spr.setAttribute(QStringLiteral("sync_date"), today);
        syncLog(QStringLiteral("Обновление даты синхронизации."));
        pending.append({ saveTargetOf(syncList), list.xml(true, false) });
        for (PendingFile &file : pending)
            file.target = saveTargetOf(file.target);
        lock.checkUnchanged();
        commitFiles(home, pending);
    } catch (const OrvaError &error) {
        // Any OrvaError leaves booksChanged false and is returned as text, prefixed with the
        // book's file name once that is known.
        outcome.booksChanged = false;
        outcome.error = targetName.isEmpty()
            ? error.message()
            : QStringLiteral("Ошибка при синхронизации справочника %1: %2").arg(targetName, error.message());
        return outcome;
    }
    syncLog(QStringLiteral("Завершена синхронизация справочника ") + answer.directory);
    return outcome;
}

SyncApplyOutcome ApplyAnswer(const QString &home, const QString &bodyFile)
{
    syncLog(QStringLiteral("Запуск приема сообщения refs-sync."));
    SyncAnswer answer;
    try {
        // The answer file is read with a size cap; a read or parse failure is reported in the
        // outcome, and no file is touched.
        answer = parseSyncAnswer(readFileWithCap(bodyFile, kMaxAnswerBytes), bodyFile);
    } catch (const OrvaError &error) {
        SyncApplyOutcome outcome;
        outcome.error = QStringLiteral("Ответ синхронизации справочников не прочитан: ") + error.message();
        return outcome;
    }
    return applySyncAnswer(home, answer);
}

bool finishInterruptedSync(const QString &home)
{
    // Completes an apply whose process died between saving and removing its journal: each aside
    // the journal names that still exists is renamed over its target, in journal order. Targets
    // already renamed have no aside left, so a later run renames nothing twice.
    const QString journal = journalPath(home);
    if (!QFileInfo::exists(journal))
        return false;
    // An apply of another process holds this lock while its journal stands.
    const FileUpdate lock(syncListPath(home));
    // The journal is checked again under the lock, since its owner may have finished and removed
    // it in the meantime.
    if (!QFileInfo::exists(journal))
        return false;
    const QByteArray content = readFileWithCap(journal, 1024 * 1024);
    const QDir root(home);
    for (const QByteArray &line : content.split('\n')) {
        const QString relative = QString::fromUtf8(line).trimmed();
        if (relative.isEmpty())
            continue;
        const QString target = QDir::cleanPath(root.filePath(relative));
        // Rooted names and names that reach above home are skipped.
        if (relative.startsWith(QLatin1Char('/')) || root.relativeFilePath(target).startsWith(QLatin1String("..")))
            continue; // the journal names only files of the home
        const QString aside = asideOf(target);
        if (QFileInfo::exists(aside)) {
            renameInto(aside, target);
            syncFolderOf(target);
        }
    }
    // The journal is removed even when some named asides are missing, since those targets were
    // already renamed.
    QFile::remove(journal);
    syncFolderOf(journal);
    AddLogMessage(QStringLiteral("Завершено прерванное применение синхронизации справочников"),
        QString::fromLatin1(kSyncLogFile), LogError);
    return true;
}

} // namespace orva

#include "repository/seal.h"

#include "foundation/atomicsave.h"
#include "foundation/fileupdate.h"
#include "foundation/safepath.h"
#include "foundation/xml/xmlchars.h"
#include "foundation/xml/xmldocument.h"
#include "repository/catalogue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include <openssl/evp.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace orva {

SealFinding SealFinding::of(Kind kind, const QString &place)
{
    QString text;
    switch (kind) {
    case Changed:
        text = QStringLiteral("изменён: ") + place;
        break;
    case Added:
        text = QStringLiteral("добавлен: ") + place;
        break;
    case Removed:
        text = QStringLiteral("удалён: ") + place;
        break;
    case Link:
        text = QStringLiteral("символьная ссылка, по ней проверка не идёт: ") + place;
        break;
    case NotRegularFile:
        text = QStringLiteral("не обычный файл, он не читается: ") + place;
        break;
    case NoSeal:
        text = QStringLiteral("в каталоге %1 нет печати репозитория (атрибут crc)").arg(place);
        break;
    case UnknownManifest:
        text = QStringLiteral(
            "печать не совпадает, а список запечатанных файлов (%1) отсутствует или изменён")
                   .arg(place);
        break;
    case InterruptedSeal:
        text = QStringLiteral("последнее запечатывание прервано: список %1 записан, а печать в "
                              "каталог документов — нет; запечатайте репозиторий снова")
                   .arg(place);
        break;
    }
    return { kind, place, text };
}

QStringList SealVerdict::lines() const
{
    if (status == RepositoryIntegrity::NotChecked)
        return { problem };
    QStringList result;
    for (const SealFinding &finding : findings)
        result.append(finding.text);
    return result;
}

namespace RepositorySeal {

namespace {

const QByteArray kManifestHeader = QByteArrayLiteral("# ORVA repository seal 1\n");
// Names the seal that was in docs.xml when the manifest was written. Not part of the sealed
// text: it lets a check tell a seal that stopped between its two files from a changed one.
const QByteArray kPreviousSealLine = QByteArrayLiteral("# previous seal: ");

constexpr qsizetype kReadBlock = 1 << 20;
constexpr int kBlocksBetweenCancelChecks = 16;
// Far above the manifest of any real repository (about 100 bytes a file).
constexpr qint64 kMaxManifestSize = 64 << 20;

// Stops a walk that was asked to stop; reported like any failure to read.
class Cancelled : public OrvaError
{
public:
    Cancelled()
        : OrvaError(QStringLiteral("проверка прервана"))
    {
    }
};

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// SHA-256 through OpenSSL, which uses the processor's hashing instructions where it has them.
class Sha256
{
public:
    Sha256()
        : m_context(EVP_MD_CTX_new())
    {
        if (!m_context || EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr) != 1)
            throw OrvaError(QStringLiteral("SHA-256 недоступен."));
    }
    ~Sha256() { EVP_MD_CTX_free(m_context); }
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void add(const char *data, size_t size) { EVP_DigestUpdate(m_context, data, size); }
    // The lower-case hex digest; the object starts over afterwards.
    QByteArray hexResult()
    {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        EVP_DigestFinal_ex(m_context, digest, &size);
        EVP_DigestInit_ex(m_context, EVP_sha256(), nullptr);
        return QByteArray(reinterpret_cast<const char *>(digest), int(size)).toHex();
    }

private:
    EVP_MD_CTX *m_context;
};

QByteArray hexSha256(const QByteArray &bytes)
{
    Sha256 hash;
    hash.add(bytes.constData(), size_t(bytes.size()));
    return hash.hexResult();
}

bool isHidden(const QString &name)
{
    return name.startsWith(QLatin1Char('.'));
}

bool isCacheFolder(const QString &name)
{
    return name.compare(QLatin1String("store"), Qt::CaseInsensitive) == 0;
}

// Attributes of the catalogue that belong to the user, not to the repository.
bool isUserAttribute(const QString &name)
{
    return name == QLatin1String("checked") || name == QLatin1String("formgroupchecked")
        || name == QLatin1String("versiongroupchecked");
}

// The catalogue as the seal sees it: what a rewrite of the user's ticks cannot change.
QByteArray canonicalCatalogue(const XMLNode &docs)
{
    QJsonObject header;
    for (const XMLAttribute &attribute : docs.Attributes()) {
        if (attribute.name != QLatin1String("crc") && !attribute.value.isEmpty())
            header.insert(attribute.name, attribute.value);
    }
    QJsonArray entries;
    for (const XMLNode *entry : docs.Children()) {
        QJsonObject object;
        object.insert(QStringLiteral("#element"), entry->GetName());
        for (const XMLAttribute &attribute : entry->Attributes()) {
            if (isUserAttribute(attribute.name) || attribute.name == QLatin1String("year")
                || attribute.value.isEmpty())
                continue;
            object.insert(attribute.name, attribute.value);
        }
        if (entry->GetName() == QLatin1String("document")) {
            const int year = TStore::entryYear(entry->GetAttribute(QStringLiteral("year")),
                entry->GetAttribute(QStringLiteral("version")));
            if (year > 0)
                object.insert(QStringLiteral("year"), QString::number(year));
        }
        if (!entry->HasChildren() && !entry->GetValue().isEmpty())
            object.insert(QStringLiteral("#text"), entry->GetValue());
        entries.append(object);
    }
    QJsonObject canonical;
    canonical.insert(QStringLiteral("docs"), header);
    canonical.insert(QStringLiteral("entries"), entries);
    return QJsonDocument(canonical).toJson(QJsonDocument::Compact);
}

// The first character of `value` that XML cannot carry, or (when `written` is given) the first
// where `written` differs from it, as "U+0001"; empty when there is none.
QString changedCharacter(const QString &value, const QString *written)
{
    const QList<uint> a = value.toUcs4();
    const QList<uint> b = written ? written->toUcs4() : QList<uint>();
    for (qsizetype i = 0; i < a.size(); ++i) {
        const bool changed
            = written ? i >= b.size() || a.at(i) != b.at(i) : !xmlchars::isXmlChar(a.at(i));
        if (changed)
            return QStringLiteral("U+%1").arg(a.at(i), 4, 16, QLatin1Char('0')).toUpper();
    }
    if (written && b.size() > a.size())
        return QStringLiteral("U+%1").arg(b.at(a.size()), 4, 16, QLatin1Char('0')).toUpper();
    return {};
}

// Where a sealed value of the catalogue holds a character XML cannot carry, or (when `written`
// is given) reads back differently from `written`: for the message that refuses the seal.
QString unwritableValue(const XMLNode &original, const XMLNode *written, const QString &place)
{
    for (const XMLAttribute &attribute : original.Attributes()) {
        if (isUserAttribute(attribute.name)
            || (original.Parent() == nullptr && attribute.name == QLatin1String("crc")))
            continue;
        const QString back = written ? written->GetAttribute(attribute.name) : QString();
        const QString character = changedCharacter(attribute.value, written ? &back : nullptr);
        if (!character.isEmpty())
            return QStringLiteral("%1, атрибут %2: символ %3")
                .arg(place, attribute.name, character);
    }
    if (!original.HasChildren()) {
        const QString back = written ? written->GetValue() : QString();
        const QString character = changedCharacter(original.GetValue(), written ? &back : nullptr);
        if (!character.isEmpty())
            return QStringLiteral("%1, текст: символ %2").arg(place, character);
    }
    size_t position = 0;
    for (const XMLNode *child : original.Children()) {
        const XMLNode *back = written ? written->Child(position) : nullptr;
        if (!written || back) {
            const QString found = unwritableValue(*child, back,
                QStringLiteral("%1/%2 № %3").arg(place, child->GetName()).arg(position + 1));
            if (!found.isEmpty())
                return found;
        }
        ++position;
    }
    return {};
}

// A file read only when it is a regular file: a link is not followed and a pipe does not block.
// Answers nothing when the file is missing, is something else, is larger than `limit` or cannot
// be read.
std::optional<QByteArray> readRegularFile(const QString &path, qint64 limit)
{
    const FileDescriptor fd(::open(
        QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status;
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_size > limit)
        return std::nullopt;
    QByteArray bytes(qsizetype(status.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd.get(), bytes.data() + done, size_t(bytes.size() - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        done += got;
    }
    return bytes;
}

// The kind of an entry of the repository folder, the entry itself when it is a link.
std::optional<mode_t> entryType(const QString &path)
{
    struct stat status;
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status.st_mode & S_IFMT;
}

// What keeps the catalogue file from being read safely: a link or something not a file.
std::optional<SealFinding> catalogueFileProblem(const QString &path, const QString &relative)
{
    const std::optional<mode_t> type = entryType(path);
    if (type == S_IFLNK)
        return SealFinding::of(SealFinding::Link, relative);
    if (type && *type != S_IFREG)
        return SealFinding::of(SealFinding::NotRegularFile, relative);
    return std::nullopt;
}

struct Collected
{
    QList<SealEntry> entries;
    QList<SealFinding> problems; // links and special files where sealed files belong
};

// Walks folders of the repository and hashes their regular files. Entries are opened relative
// to their folder with links refused, so nothing outside the repository is ever read.
class Walk
{
public:
    Walk(const QString &root, const CancelCheck &cancelled, Collected &out)
        : m_cancelled(cancelled)
        , m_out(out)
        , m_buffer(size_t(kReadBlock))
    {
        // The repository folder itself may be a link (forms kept on another disk).
        m_root = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_root < 0)
            throw OrvaError(QStringLiteral("Не удалось открыть папку репозитория \"%1\": %2")
                                .arg(root, systemError(errno)));
        m_rootPath = root;
    }
    ~Walk() { ::close(m_root); }
    Walk(const Walk &) = delete;
    Walk &operator=(const Walk &) = delete;

    // Every regular file below the top-level folder `name`, except hidden entries, the cached
    // `store` folders and the lower-case relative paths in `excluded`.
    void addFolder(const QString &name, const QSet<QString> &excluded = {})
    {
        const FileDescriptor fd(::openat(m_root, QFile::encodeName(name).constData(),
            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (fd.get() < 0) {
            if (errno == ELOOP || errno == ENOTDIR)
                m_out.problems.append(SealFinding::of(SealFinding::Link, name));
            else
                throw unreadable(name, errno);
            return;
        }
        walkFolder(fd.get(), name, excluded);
    }

private:
    void checkCancel() const
    {
        if (m_cancelled && m_cancelled())
            throw Cancelled();
    }

    OrvaError unreadable(const QString &relative, int error) const
    {
        return OrvaError(QStringLiteral("Не удалось прочитать \"%1\": %2")
                             .arg(m_rootPath + QLatin1Char('/') + relative, systemError(error)));
    }

    void walkFolder(int folderFd, const QString &relative, const QSet<QString> &excluded)
    {
        const int listFd = ::dup(folderFd);
        DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
        if (!dir) {
            if (listFd >= 0)
                ::close(listFd);
            throw unreadable(relative, errno);
        }
        std::vector<QByteArray> names;
        while (const dirent *entry = ::readdir(dir)) {
            const char *name = entry->d_name;
            if (name[0] == '.')
                continue; // ".", ".." and hidden entries
            names.emplace_back(name);
        }
        ::closedir(dir);

        for (const QByteArray &rawName : names) {
            checkCancel();
            const QString name = QFile::decodeName(rawName);
            const QString path = relative + QLatin1Char('/') + name;
            struct stat status;
            if (::fstatat(folderFd, rawName.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
                throw unreadable(path, errno);
            const bool isExcluded = excluded.contains(path.toLower());
            if (S_ISDIR(status.st_mode)) {
                if (isCacheFolder(name))
                    continue;
                const FileDescriptor child(::openat(folderFd, rawName.constData(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (child.get() < 0)
                    throw unreadable(path, errno);
                walkFolder(child.get(), path, excluded);
            } else if (isExcluded) {
                continue;
            } else if (S_ISLNK(status.st_mode)) {
                m_out.problems.append(SealFinding::of(SealFinding::Link, path));
            } else if (!S_ISREG(status.st_mode)) {
                m_out.problems.append(SealFinding::of(SealFinding::NotRegularFile, path));
            } else {
                hashFile(folderFd, rawName, path);
            }
        }
    }

    void hashFile(int folderFd, const QByteArray &rawName, const QString &path)
    {
        // O_NONBLOCK: should the entry have become a pipe since it was looked at, opening it
        // must not wait for a writer.
        const FileDescriptor fd(::openat(
            folderFd, rawName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status;
        if (fd.get() < 0) {
            if (errno == ELOOP)
                m_out.problems.append(SealFinding::of(SealFinding::Link, path));
            else
                throw unreadable(path, errno);
            return;
        }
        if (::fstat(fd.get(), &status) != 0)
            throw unreadable(path, errno);
        if (!S_ISREG(status.st_mode)) {
            m_out.problems.append(SealFinding::of(SealFinding::NotRegularFile, path));
            return;
        }
        int blocks = 0;
        for (;;) {
            const ssize_t got = ::read(fd.get(), m_buffer.data(), m_buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw unreadable(path, errno);
            if (got == 0)
                break;
            m_hash.add(m_buffer.data(), size_t(got));
            if (++blocks % kBlocksBetweenCancelChecks == 0)
                checkCancel();
        }
        m_out.entries.append({ path, m_hash.hexResult() });
    }

    const CancelCheck &m_cancelled;
    Collected &m_out;
    std::vector<char> m_buffer;
    Sha256 m_hash;
    int m_root = -1;
    QString m_rootPath;
};

// spr files the program rewrites itself: the synchronisation and web-link lists and the
// reference books that synchronisation updates.
QSet<QString> programWrittenSprFiles(const QString &root, const QString &spr)
{
    const QDir rootDir(root);
    QSet<QString> excluded;
    const QString sync = resolveCaseInsensitive(spr, QStringLiteral("synchronizing.xml"));
    excluded.insert(rootDir.relativeFilePath(sync).toLower());
    excluded.insert(
        rootDir.relativeFilePath(resolveCaseInsensitive(spr, QStringLiteral("weblinks.xml")))
            .toLower());
    // Read only when it is a regular file; a link or pipe in its place is not followed.
    if (entryType(sync) != S_IFREG)
        return excluded;
    XMLDocument list;
    try {
        list.LoadFromFile(sync);
    } catch (const XMLError &) {
        return excluded; // the file itself is not sealed; its books stay sealed
    }
    const QString home = QFileInfo(root).absolutePath();
    std::function<void(const XMLNode &)> walk = [&](const XMLNode &element) {
        if (element.GetName() == QLatin1String("spr")
            && element.HasAttribute(QStringLiteral("sync_path"))) {
            QString relative = element.GetAttribute(QStringLiteral("sync_path"));
            relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
            const QString target = QDir::cleanPath(home + QLatin1Char('/') + relative);
            const QString inRepository = rootDir.relativeFilePath(target);
            if (!inRepository.startsWith(QLatin1String("..")))
                excluded.insert(inRepository.toLower());
        }
        for (const XMLNode *child : element.Children())
            walk(*child);
    };
    walk(*list.Root());
    return excluded;
}

bool holdsFormList(const QString &folder)
{
    return QFileInfo::exists(resolveCaseInsensitive(folder, QStringLiteral("formlist.xml")));
}

Collected collectFrom(const QString &root, const XMLNode &docs, const QString &cataloguePath,
    const CancelCheck &cancelled)
{
    Collected collected;
    collected.entries.append(
        { QDir(root).relativeFilePath(cataloguePath), hexSha256(canonicalCatalogue(docs)) });
    Walk walk(root, cancelled, collected);

    // Document-version folders: those the catalogue names and any that hold a form list.
    QSet<QString> named;
    for (const XMLNode *entry : docs.Children()) {
        const QString name = entry->GetAttribute(QStringLiteral("type")) + QLatin1Char('.')
            + entry->GetAttribute(QStringLiteral("version"));
        if (isSafePathPart(name) && !isHidden(name))
            named.insert(QFileInfo(resolveCaseInsensitive(root, name)).fileName());
    }
    const QStringList topLevel
        = QDir(root).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : topLevel) {
        if (isHidden(name) || name.compare(QLatin1String("spr"), Qt::CaseInsensitive) == 0)
            continue;
        const QString path = root + QLatin1Char('/') + name;
        const std::optional<mode_t> type = entryType(path);
        if (type != S_IFDIR && type != S_IFLNK)
            continue;
        if (!named.contains(name) && !holdsFormList(path))
            continue;
        if (type == S_IFLNK)
            collected.problems.append(SealFinding::of(SealFinding::Link, name));
        else
            walk.addFolder(name);
    }

    const QString spr = resolveCaseInsensitive(root, QStringLiteral("spr"));
    const std::optional<mode_t> sprType = entryType(spr);
    if (sprType == S_IFLNK)
        collected.problems.append(SealFinding::of(SealFinding::Link, QFileInfo(spr).fileName()));
    else if (sprType == S_IFDIR)
        walk.addFolder(QFileInfo(spr).fileName(), programWrittenSprFiles(root, spr));

    std::sort(collected.entries.begin(), collected.entries.end(),
        [](const SealEntry &a, const SealEntry &b) { return a.path.toUtf8() < b.path.toUtf8(); });
    return collected;
}

QByteArray encodePath(const QString &path)
{
    QByteArray encoded;
    for (const char c : path.toUtf8()) {
        if (c == '%' || c == '\n' || c == '\r')
            encoded += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
        else
            encoded += c;
    }
    return encoded;
}

struct ManifestFile
{
    QList<SealEntry> entries;
    QString previousSeal;
};

std::optional<ManifestFile> parseManifestFile(const QByteArray &manifest)
{
    if (!manifest.startsWith(kManifestHeader))
        return std::nullopt;
    ManifestFile file;
    const QList<QByteArray> lines = manifest.mid(kManifestHeader.size()).split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        if (line.startsWith(kPreviousSealLine)) {
            file.previousSeal = QString::fromLatin1(line.mid(kPreviousSealLine.size())).trimmed();
            continue;
        }
        const int gap = line.indexOf("  ");
        if (gap != 64)
            return std::nullopt;
        file.entries.append({ QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(gap + 2))),
            line.left(gap) });
    }
    if (file.entries.isEmpty())
        return std::nullopt;
    return file;
}

// docs.xml with `seal`, as it will be written. What is sealed is what the catalogue reads back
// as: a value the writer cannot carry as it is (a control character, say) would break the seal
// it was sealed with, so it is refused, and named.
Catalogue::Prepared sealedCatalogue(
    const Catalogue &catalogue, const XMLNode &docs, const QString &seal)
{
    const QString place = QStringLiteral("docs");
    QString unwritable = unwritableValue(docs, nullptr, place);
    if (unwritable.isEmpty()) {
        std::unique_ptr<XMLNode> sealed = docs.Clone();
        sealed->SetAttribute(QStringLiteral("crc"), seal);
        Catalogue::Prepared prepared = catalogue.prepare(*sealed);
        if (canonicalCatalogue(*prepared.root) == canonicalCatalogue(docs))
            return prepared;
        unwritable = unwritableValue(docs, prepared.root.get(), place);
        if (unwritable.isEmpty())
            unwritable = place;
    }
    throw OrvaError(QStringLiteral("Каталог документов %1 нельзя запечатать: значение не "
                                   "записывается в XML без изменений (%2). Исправьте его.")
                        .arg(catalogue.path(), unwritable));
}

QString manifestPath(const QString &root)
{
    return root + QLatin1Char('/') + QLatin1String(kManifestName);
}

QString storedSeal(const XMLNode &docs)
{
    return docs.GetAttribute(QStringLiteral("crc")).trimmed().toLower();
}

// What a reader of docs.xml would silently replace: bytes that are not UTF-8, a character
// reference to a character XML cannot hold, an entity that is not defined. Sealing such a file
// would seal the replacement ("?", U+FFFD), not what the file says. Answers the first, with its
// line and column, or nothing.
std::optional<QString> catalogueTextProblem(const QByteArray &bytes)
{
    const qsizetype declarationEnd = bytes.startsWith("<?xml") ? bytes.indexOf("?>") : -1;
    const QByteArray declaration
        = declarationEnd > 0 ? bytes.left(declarationEnd).toLower() : QByteArray();
    const qsizetype encodingAt = declaration.indexOf("encoding");
    const bool utf8 = encodingAt < 0 || declaration.indexOf("utf-8", encodingAt) > 0
        || declaration.indexOf("utf8", encodingAt) > 0;
    qint64 line = 1;
    qint64 column = 1;
    auto at = [&](const QString &what) {
        return QStringLiteral("%1, строка %2, позиция %3").arg(what).arg(line).arg(column);
    };
    const qsizetype size = bytes.size();
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    for (qsizetype i = 0; i < size;) {
        const uchar c = data[i];
        // Comments and character data hold their text as it is.
        bool skipped = false;
        for (const auto &[open, close] : { std::pair { "<!--", "-->" }, { "<![CDATA[", "]]>" } }) {
            if (c != '<' || !bytes.mid(i, qsizetype(std::strlen(open))).startsWith(open))
                continue;
            const qsizetype end = bytes.indexOf(close, i);
            const qsizetype next = end < 0 ? size : end + qsizetype(std::strlen(close));
            for (; i < next; ++i) {
                ++column;
                if (data[i] == '\n')
                    ++line, column = 1;
            }
            skipped = true;
            break;
        }
        if (skipped)
            continue;
        if (c == '\n') {
            ++line;
            column = 1;
            ++i;
            continue;
        }
        if (c >= 0x80 && utf8) {
            int more = c >= 0xC2 && c <= 0xDF ? 1
                : c >= 0xE0 && c <= 0xEF      ? 2
                : c >= 0xF0 && c <= 0xF4      ? 3
                                              : -1;
            bool ok = more > 0;
            char32_t code = c & (more == 1 ? 0x1F : more == 2 ? 0x0F : 0x07);
            for (int k = 1; ok && k <= more; ++k) {
                ok = i + k < size && (data[i + k] & 0xC0) == 0x80;
                code = (code << 6) | (ok ? data[i + k] & 0x3F : 0);
            }
            if (!ok || (more == 2 && code < 0x800)
                || (more == 3 && (code < 0x10000 || code > 0x10FFFF))
                || (code >= 0xD800 && code <= 0xDFFF))
                return at(QStringLiteral("байты, которые не являются UTF-8"));
            i += more + 1;
            ++column;
            continue;
        }
        if (c == '&') {
            const qsizetype end = bytes.mid(i, 42).indexOf(';');
            const QByteArray name = end > 0 ? bytes.mid(i + 1, end - 1) : QByteArray();
            if (name.startsWith('#')) {
                bool ok = false;
                const uint value = name.startsWith("#x") ? name.mid(2).toUInt(&ok, 16)
                                                         : name.mid(1).toUInt(&ok, 10);
                if (!ok || !xmlchars::isXmlChar(char32_t(value)))
                    return at(QStringLiteral("ссылка на недопустимый символ &%1;")
                                  .arg(QString::fromLatin1(name)));
            } else if (name != "lt" && name != "gt" && name != "amp" && name != "quot"
                && name != "apos") {
                return at(
                    QStringLiteral("неизвестная сущность &%1;")
                        .arg(QString::fromUtf8(name.isEmpty() ? bytes.mid(i + 1, 20) : name)));
            }
        }
        ++i;
        ++column;
    }
    return std::nullopt;
}

} // namespace

QByteArray manifestText(const QList<SealEntry> &entries)
{
    QByteArray text = kManifestHeader;
    for (const SealEntry &entry : entries)
        text += entry.sha256 + "  " + encodePath(entry.path) + '\n';
    return text;
}

QString sealOf(const QByteArray &manifest)
{
    return QString::fromLatin1(hexSha256(manifest));
}

QList<SealEntry> parseManifest(const QByteArray &manifest)
{
    const std::optional<ManifestFile> file = parseManifestFile(manifest);
    return file ? file->entries : QList<SealEntry>();
}

QString seal(const QString &root, const CancelCheck &cancelled)
{
    Catalogue catalogue(root);
    const QString cataloguePath = catalogue.path();
    // The catalogue is rewritten with the seal: ticks written meanwhile must not be lost.
    const FileUpdate lock(cataloguePath);
    const QString catalogueName = QDir(root).relativeFilePath(cataloguePath);
    if (const std::optional<SealFinding> problem
        = catalogueFileProblem(cataloguePath, catalogueName))
        throw OrvaError(
            QStringLiteral("Репозиторий %1 нельзя запечатать: %2").arg(root, problem->text));
    if (const std::optional<QByteArray> bytes = readRegularFile(cataloguePath, kMaxManifestSize)) {
        if (const std::optional<QString> problem = catalogueTextProblem(*bytes))
            throw OrvaError(QStringLiteral("Каталог документов %1 нельзя запечатать: %2. Исправьте "
                                           "его.")
                                .arg(cataloguePath, *problem));
    }
    const std::shared_ptr<const XMLNode> docs = catalogue.root();
    const Collected collected = collectFrom(root, *docs, cataloguePath, cancelled);
    if (!collected.problems.isEmpty()) {
        QStringList lines;
        for (const SealFinding &problem : collected.problems)
            lines.append(problem.text);
        throw OrvaError(QStringLiteral("Репозиторий %1 нельзя запечатать: %2")
                            .arg(root, lines.join(QLatin1String("; "))));
    }
    const QByteArray body = manifestText(collected.entries);
    const QString value = sealOf(body);

    const Catalogue::Prepared prepared = sealedCatalogue(catalogue, *docs, value);

    // The manifest first, naming the seal it replaces; docs.xml last, as the commit. A seal
    // stopped in between is then recognisable as such.
    QByteArray file = kManifestHeader + kPreviousSealLine + storedSeal(*docs).toLatin1() + '\n'
        + body.mid(kManifestHeader.size());
    try {
        saveFileAtomically(manifestPath(root), file);
    } catch (const FileError &error) {
        throw OrvaError(error.message());
    }
    catalogue.commit(prepared);
    return value;
}

QList<SealFinding> differences(const QList<SealEntry> &sealed, const QList<SealEntry> &current)
{
    QMap<QString, QByteArray> before;
    for (const SealEntry &entry : sealed)
        before.insert(entry.path, entry.sha256);
    QMap<QString, QByteArray> after;
    for (const SealEntry &entry : current)
        after.insert(entry.path, entry.sha256);

    QMap<QString, SealFinding> found; // by path, so the report reads in path order
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto match = after.constFind(it.key());
        if (match == after.cend())
            found.insert(it.key(), SealFinding::of(SealFinding::Removed, it.key()));
        else if (match.value() != it.value())
            found.insert(it.key(), SealFinding::of(SealFinding::Changed, it.key()));
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            found.insert(it.key(), SealFinding::of(SealFinding::Added, it.key()));
    }
    return found.values();
}

SealVerdict verify(const QString &root, const CancelCheck &cancelled)
{
    SealVerdict verdict;
    verdict.status = RepositoryIntegrity::Damaged;
    std::shared_ptr<const XMLNode> docs;
    QString catalogueName;
    Collected current;
    try {
        Catalogue catalogue(root);
        const QString cataloguePath = catalogue.path();
        catalogueName = QDir(root).relativeFilePath(cataloguePath);
        if (const std::optional<SealFinding> problem
            = catalogueFileProblem(cataloguePath, catalogueName)) {
            verdict.findings = { *problem };
            return verdict;
        }
        docs = catalogue.root();
        verdict.catalogueVersion = docs->GetAttribute(QStringLiteral("v"));
        current = collectFrom(root, *docs, cataloguePath, cancelled);
    } catch (const OrvaError &error) {
        verdict.status = RepositoryIntegrity::NotChecked;
        verdict.problem = error.message();
        return verdict;
    }

    const QString stored = storedSeal(*docs);
    const bool sealMatches = !stored.isEmpty() && sealOf(manifestText(current.entries)) == stored;
    if (sealMatches && current.problems.isEmpty()) {
        verdict.status = RepositoryIntegrity::Intact;
        return verdict;
    }

    QList<SealFinding> general;
    QMap<QString, SealFinding> byPath;
    if (stored.isEmpty()) {
        general.append(SealFinding::of(SealFinding::NoSeal, catalogueName));
    } else if (!sealMatches) {
        const std::optional<QByteArray> bytes
            = readRegularFile(manifestPath(root), kMaxManifestSize);
        const std::optional<ManifestFile> manifest
            = bytes ? parseManifestFile(*bytes) : std::nullopt;
        const QString manifestName = QLatin1String(kManifestName);
        bool compare = true;
        if (manifest && sealOf(manifestText(manifest->entries)) == stored) {
            // the manifest of this seal: it names what changed
        } else if (manifest && manifest->previousSeal == stored) {
            // Written by a seal that stopped before docs.xml; what differs from it changed
            // afterwards.
            general.append(SealFinding::of(SealFinding::InterruptedSeal, manifestName));
        } else {
            general.append(SealFinding::of(SealFinding::UnknownManifest, manifestName));
            compare = false;
        }
        if (compare) {
            for (const SealFinding &finding : differences(manifest->entries, current.entries))
                byPath.insert(finding.place, finding);
        }
    }
    // A link or special file where sealed files were replaces what the comparison said of
    // them: the one finding names the cause.
    for (const SealFinding &problem : std::as_const(current.problems)) {
        const QString below = problem.place + QLatin1Char('/');
        for (auto it = byPath.begin(); it != byPath.end();)
            it = it.key().startsWith(below) ? byPath.erase(it) : std::next(it);
        byPath.insert(problem.place, problem);
    }
    verdict.findings = general + byPath.values();
    return verdict;
}

} // namespace RepositorySeal

} // namespace orva

#include "repository/seal.h"

#include "foundation/atomicsave.h"
#include "foundation/safepath.h"
#include "foundation/xml/xmldocument.h"
#include "repository/store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace orva::RepositorySeal {

namespace {

const QByteArray kManifestHeader = QByteArrayLiteral("# ORVA repository seal 1\n");

// Attributes of the catalogue that belong to the user, not to the repository.
bool isUserAttribute(const QString &name)
{
    return name == QLatin1String("checked") || name == QLatin1String("formgroupchecked")
        || name == QLatin1String("versiongroupchecked");
}

struct Catalogue
{
    std::unique_ptr<XMLNode> root;
    QString path;
};

Catalogue readCatalogue(const QString &root)
{
    Catalogue catalogue;
    catalogue.path = resolveCaseInsensitive(root, QStringLiteral("docs.xml"));
    if (!QFileInfo(catalogue.path).isFile())
        throw OrvaError(QStringLiteral("Нет каталога документов \"%1\".").arg(catalogue.path));
    XMLDocument document;
    try {
        document.LoadFromFile(catalogue.path);
    } catch (const XMLError &error) {
        throw OrvaError(error.message());
    }
    catalogue.root = document.TakeRoot();
    if (catalogue.root->GetName() != QLatin1String("docs")) {
        throw OrvaError(
            QStringLiteral("Каталог документов \"%1\": корневой элемент \"%2\" вместо \"docs\".")
                .arg(catalogue.path, catalogue.root->GetName()));
    }
    return catalogue;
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

QByteArray hexSha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray hashFile(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        throw OrvaError(
            QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(path, file.errorString()));
    return hash.result().toHex();
}

bool isHidden(const QString &name)
{
    return name.startsWith(QLatin1Char('.'));
}

bool hasEntryIgnoringCase(const QString &folder, const QString &name)
{
    return QFileInfo::exists(resolveCaseInsensitive(folder, name));
}

// Every file below `folder`, skipping hidden entries and cached-template folders.
void addFolder(const QString &root, const QString &folder, const QSet<QString> &excludedLower,
    QList<SealEntry> &entries, const CancelCheck &cancelled)
{
    const QDir rootDir(root);
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = rootDir.relativeFilePath(path);
        const QStringList parts = relative.split(QLatin1Char('/'));
        bool skip = false;
        for (int i = 0; i < parts.size() && !skip; ++i) {
            skip = isHidden(parts.at(i))
                || (i + 1 < parts.size()
                    && parts.at(i).compare(QLatin1String("store"), Qt::CaseInsensitive) == 0);
        }
        if (skip || excludedLower.contains(relative.toLower()))
            continue;
        if (cancelled && cancelled())
            throw OrvaError(QStringLiteral("проверка прервана"));
        entries.append({ relative, hashFile(path) });
    }
}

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
    if (!QFileInfo(sync).isFile())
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

QList<SealEntry> collectFrom(
    const QString &root, const Catalogue &catalogue, const CancelCheck &cancelled)
{
    QList<SealEntry> entries;
    entries.append({ QDir(root).relativeFilePath(catalogue.path),
        hexSha256(canonicalCatalogue(*catalogue.root)) });

    // Document-version folders: those the catalogue names and any that hold a form list.
    QSet<QString> folders;
    for (const XMLNode *entry : catalogue.root->Children()) {
        const QString name = entry->GetAttribute(QStringLiteral("type")) + QLatin1Char('.')
            + entry->GetAttribute(QStringLiteral("version"));
        if (isSafePathPart(name) && !isHidden(name)) {
            const QString folder = resolveCaseInsensitive(root, name);
            if (QFileInfo(folder).isDir())
                folders.insert(QFileInfo(folder).fileName());
        }
    }
    const QStringList subfolders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : subfolders) {
        if (!isHidden(name) && name.compare(QLatin1String("spr"), Qt::CaseInsensitive) != 0
            && hasEntryIgnoringCase(root + QLatin1Char('/') + name, QStringLiteral("formlist.xml")))
            folders.insert(name);
    }
    for (const QString &name : std::as_const(folders))
        addFolder(root, root + QLatin1Char('/') + name, {}, entries, cancelled);

    const QString spr = resolveCaseInsensitive(root, QStringLiteral("spr"));
    if (QFileInfo(spr).isDir())
        addFolder(root, spr, programWrittenSprFiles(root, spr), entries, cancelled);

    std::sort(entries.begin(), entries.end(),
        [](const SealEntry &a, const SealEntry &b) { return a.path.toUtf8() < b.path.toUtf8(); });
    return entries;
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

// Writes docs.xml again with `crc` set, every other element and attribute kept, in the layout
// the catalogue is always written in.
void writeCatalogueSeal(Catalogue &catalogue, const QString &seal)
{
    try {
        catalogue.root->SetAttribute(QStringLiteral("crc"), seal);
        XMLDocument document;
        document.SetRoot(std::move(catalogue.root));
        document.SaveToFile(catalogue.path, false);
    } catch (const XMLError &error) {
        throw OrvaError(QStringLiteral("Не удалось записать каталог документов \"%1\": %2")
                            .arg(catalogue.path, error.message()));
    }
}

} // namespace

QList<SealEntry> collect(const QString &root, const CancelCheck &cancelled)
{
    return collectFrom(root, readCatalogue(root), cancelled);
}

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
    if (!manifest.startsWith(kManifestHeader))
        return {};
    QList<SealEntry> entries;
    const QList<QByteArray> lines = manifest.mid(kManifestHeader.size()).split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty())
            continue;
        const int gap = line.indexOf("  ");
        if (gap != 64)
            return {};
        entries.append({ QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(gap + 2))),
            line.left(gap) });
    }
    return entries;
}

QString seal(const QString &root)
{
    Catalogue catalogue = readCatalogue(root);
    const QByteArray manifest = manifestText(collectFrom(root, catalogue, {}));
    const QString value = sealOf(manifest);
    saveFileAtomically(root + QLatin1Char('/') + QLatin1String(kManifestName), manifest);
    writeCatalogueSeal(catalogue, value);
    return value;
}

QStringList differences(const QList<SealEntry> &sealed, const QList<SealEntry> &current)
{
    QMap<QString, QByteArray> before;
    for (const SealEntry &entry : sealed)
        before.insert(entry.path, entry.sha256);
    QMap<QString, QByteArray> after;
    for (const SealEntry &entry : current)
        after.insert(entry.path, entry.sha256);

    QMap<QString, QString> lines; // by path, so the report reads in path order
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto found = after.constFind(it.key());
        if (found == after.cend())
            lines.insert(it.key(), QStringLiteral("удалён: ") + it.key());
        else if (found.value() != it.value())
            lines.insert(it.key(), QStringLiteral("изменён: ") + it.key());
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            lines.insert(it.key(), QStringLiteral("добавлен: ") + it.key());
    }
    return lines.values();
}

SealVerdict verify(const QString &root, const CancelCheck &cancelled)
{
    SealVerdict verdict;
    Catalogue catalogue;
    QList<SealEntry> current;
    try {
        catalogue = readCatalogue(root);
        verdict.catalogueVersion = catalogue.root->GetAttribute(QStringLiteral("v"));
        current = collectFrom(root, catalogue, cancelled);
    } catch (const OrvaError &error) {
        verdict.status = SealVerdict::NotChecked;
        verdict.details = QStringList { error.message() };
        return verdict;
    }

    const QString stored = catalogue.root->GetAttribute(QStringLiteral("crc")).trimmed().toLower();
    if (stored.isEmpty()) {
        verdict.status = SealVerdict::Damaged;
        verdict.details
            = QStringList { QStringLiteral("в каталоге %1 нет печати репозитория (атрибут crc)")
                                .arg(QDir(root).relativeFilePath(catalogue.path)) };
        return verdict;
    }
    if (sealOf(manifestText(current)) == stored) {
        verdict.status = SealVerdict::Intact;
        return verdict;
    }

    verdict.status = SealVerdict::Damaged;
    QFile manifestFile(root + QLatin1Char('/') + QLatin1String(kManifestName));
    QByteArray manifest;
    if (manifestFile.open(QIODevice::ReadOnly))
        manifest = manifestFile.readAll();
    const QList<SealEntry> sealed = parseManifest(manifest);
    if (!manifest.isEmpty() && sealOf(manifest) == stored && !sealed.isEmpty()) {
        verdict.details = differences(sealed, current);
    }
    if (verdict.details.isEmpty()) {
        verdict.details = QStringList { QStringLiteral(
            "печать не совпадает, а список запечатанных файлов (%1) отсутствует или изменён")
                                            .arg(QLatin1String(kManifestName)) };
    }
    return verdict;
}

} // namespace orva::RepositorySeal

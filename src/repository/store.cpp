/*
 * Builds every repository path beneath a home folder, reads the XML catalogues into plain structs,
 * rewrites the document catalogue and records the outcome of the integrity check. One TStore lives
 * in a static pointer that createInstance fills and destroyInstance empties, and instance throws
 * until it is filled. Catalogue files are loaded through loadRepositoryFile, and every parse or
 * shape error becomes a TStoreError whose first line depends on StoreMessages: a Localized message
 * comes from the string table, with the fixed text as fallback. Names taken from data pass
 * checkedPathPart before they are joined into a path, and each join finds the entry whatever its
 * letter case.
 */
#include "repository/store.h"

#include "foundation/logging/logging.h"
#include "foundation/safepath.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmldocument.h"
#include "repository/versionexceptions.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

#include <limits>

namespace orva {

namespace {

constexpr StringId kStatusCaption = 6; // caption of the repository status
constexpr StringId kDamagedWarning = 255; // "integrity violated" remark
constexpr StringId kFileMissing = 1702; // "%s" not found
constexpr StringId kFileMalformed = 1703; // "%s" malformed

std::unique_ptr<TStore> &globalStore()
{
    // Empty until createInstance runs; destroyInstance resets it to empty again.
    static std::unique_ptr<TStore> store;
    return store;
}

// The message names only the file, not the offending element, and the check throws on the first
// element with the wrong name.
void expectName(
    const XMLNode &element, const QString &name, const QString &path, StoreMessages messages)
{
    if (element.GetName() != name)
        throw TStoreError(malformedFileMessage(path, messages));
}

// The operation name goes into the log prefix, so a failed look-up shows which caller asked for
// it; a name that is not a string id is returned unchanged.
QString displayNameOf(const QString &name, const char *operation)
{
    if (!isStringIdName(name))
        return name;
    return localisedName(name,
        QStringLiteral("[%1]: Ошибка подгрузка названия элемента: ").arg(QLatin1String(operation)));
}

// Turns the path check's own error into TStoreError with the same message, so callers of the path
// methods deal with one error type.
QString checkedPart(const QString &name, const QString &what)
{
    try {
        return checkedPathPart(name, what);
    } catch (const UnsafePathError &error) {
        throw TStoreError(error.message());
    }
}

QString childPath(const QString &folder, const QString &name)
{
    return resolveCaseInsensitive(folder, name);
}

// These are the attributes that documentFrom reads into named fields and that WriteDocList writes
// from them. Any attribute not listed here goes to otherAttributes instead, so a name added to one
// side must be added to the other or it is written twice or dropped.
const QStringList &knownDocumentAttributes()
{
    static const QStringList names = {
        QStringLiteral("type"),
        QStringLiteral("version"),
        QStringLiteral("year"),
        QStringLiteral("name"),
        QStringLiteral("checked"),
        QStringLiteral("toreestr"),
        QStringLiteral("formgroup"),
        QStringLiteral("formgroupchecked"),
        QStringLiteral("versiongroupchecked"),
        QStringLiteral("authagency"),
        QStringLiteral("requestregdata"),
    };
    return names;
}

// `position` counts the catalogue's entries from 1; it locates an entry in messages.
TDocDefs documentFrom(const XMLNode &entry, int position, const QString &path)
{
    // Only these four are required. For example, a third entry without "formgroup" throws the
    // malformed message followed by a line naming entry № 3 and "formgroup".
    static const char *const required[] = { "type", "version", "name", "formgroup" };
    for (const char *attribute : required) {
        if (!entry.HasAttribute(QLatin1String(attribute))) {
            throw TStoreError(malformedFileMessage(path, StoreMessages::Fixed) + QLatin1Char('\n')
                + QStringLiteral("У элемента document № %1 нет атрибута \"%2\".")
                      .arg(position)
                      .arg(QLatin1String(attribute)));
        }
    }
    TDocDefs defs;
    defs.type = entry.GetAttribute(QStringLiteral("type"));
    defs.version = entry.GetAttribute(QStringLiteral("version"));
    defs.name = entry.GetAttribute(QStringLiteral("name"));
    defs.displayName = displayNameOf(defs.name, "TDocDefs.Create");
    defs.toreestr = entry.GetAttribute(QStringLiteral("toreestr"));
    defs.formgroup = entry.GetAttribute(QStringLiteral("formgroup"));
    defs.formgroupDisplay = displayNameOf(defs.formgroup, "TDocDefs.Create");
    // The two group flags are true only for "1" and `checked` only for the exact lowercase "true";
    // "True" or "yes" read as false.
    defs.formgroupchecked
        = entry.GetAttribute(QStringLiteral("formgroupchecked")) == QLatin1String("1");
    defs.versiongroupchecked
        = entry.GetAttribute(QStringLiteral("versiongroupchecked")) == QLatin1String("1");
    defs.checked = entry.GetAttribute(QStringLiteral("checked")) == QLatin1String("true");
    defs.authagency = entry.GetAttribute(QStringLiteral("authagency"));
    defs.requestregdata = entry.GetAttribute(QStringLiteral("requestregdata"));
    // "2019" gives 2019; an empty or non-positive year with version "18" gives 2019 as well, from
    // version + 2001.
    defs.year = TStore::entryYear(entry.GetAttribute(QStringLiteral("year")), defs.version);
    // Unknown attributes are kept in file order so that WriteDocList can write them back after the
    // known ones.
    for (const XMLAttribute &attribute : entry.Attributes()) {
        if (!knownDocumentAttributes().contains(attribute.name))
            defs.otherAttributes.append({ attribute.name, attribute.value });
    }
    return defs;
}

} // namespace

// ---------------------------------------------------------------------------------------------

QString missingFileMessage(const QString &path, StoreMessages messages)
{
    const QString fixed
        = QStringLiteral("Нарушена структура репозитория, файл %1 не найден или поврежден!")
              .arg(path);
    // With Localized messages the string-table text gets the path as its argument; the fixed text
    // is used when that look-up gives nothing.
    return messages == StoreMessages::Localized ? GetStringOr(kFileMissing, fixed, { path })
                                                : fixed;
}

QString malformedFileMessage(const QString &path, StoreMessages messages)
{
    const QString fixed
        = QStringLiteral("Нарушена структура репозитория, файл %1 поврежден!").arg(path);
    return messages == StoreMessages::Localized ? GetStringOr(kFileMalformed, fixed, { path })
                                                : fixed;
}

QString parseDetail(const XMLError &error)
{
    const ErrorPlace &place = error.place();
    // With a known position the message is rebuilt from the error's text, line and column;
    // otherwise the error's own message is used.
    return place.hasPosition() ? XMLError(error.text(), place.line, place.column).message()
                               : error.message();
}

std::unique_ptr<XMLNode> loadRepositoryFile(const QString &path, StoreMessages messages)
{
    const QFileInfo file(path);
    // Existence and the regular-file test run before parsing, so a missing file and a folder in
    // its place get different messages.
    if (!file.exists())
        throw TStoreError(missingFileMessage(path, messages));
    if (!file.isFile()) {
        throw TStoreError(malformedFileMessage(path, messages) + QLatin1Char('\n')
            + QStringLiteral("Это не обычный файл."));
    }
    XMLDocument document;
    try {
        document.LoadFromFile(path);
    } catch (const XMLError &error) {
        throw TStoreError(
            malformedFileMessage(path, messages) + QLatin1Char('\n') + parseDetail(error));
    }
    // The caller receives ownership of the root element; the document object itself ends here.
    return document.TakeRoot();
}

// ---------------------------------------------------------------------------------------------

bool isStringIdName(const QString &name)
{
    // The character loop rejects signs, blanks and other letters that toLongLong would accept. So
    // "0012" is id 12, while "0", "+5", " 7" and "3000000000" (above the int maximum) are not ids.
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    const qlonglong value = name.toLongLong(&ok);
    return ok && value > 0 && value <= std::numeric_limits<int>::max();
}

QString localisedName(const QString &name, const QString &failurePrefix)
{
    if (!isStringIdName(name))
        return name;
    // A failed look-up is logged and the name is shown as written, so a missing string never stops
    // the caller.
    try {
        return TResourceStr::instance().GetString(name.toInt());
    } catch (const OrvaError &error) {
        AddLogMessage(failurePrefix + error.message(), {}, LogError);
        return name;
    }
}

// ---------------------------------------------------------------------------------------------

const TDocDefs *TDocList::FindByName(const QString &displayName) const
{
    // Compares the localised display name, not the raw `name` attribute, and answers the first
    // match or null.
    for (const TDocDefs &defs : m_items) {
        if (defs.displayName == displayName)
            return &defs;
    }
    return nullptr;
}

const TDocDefs *TDocList::FindByTypeVersion(const QString &type, const QString &version) const
{
    for (const TDocDefs &defs : m_items) {
        if (defs.type == type && defs.version == version)
            return &defs;
    }
    return nullptr;
}

TDocDefs *TDocList::FindByTypeVersion(const QString &type, const QString &version)
{
    // Runs the const search and removes const from its result. This is sound only because `this`
    // is non-const here, and it keeps the search in one place.
    return const_cast<TDocDefs *>(std::as_const(*this).FindByTypeVersion(type, version));
}

// ---------------------------------------------------------------------------------------------

TStore::TStore(const QString &homeFolder)
    : m_root(RootPathOf(homeFolder))
    , m_home(QDir::cleanPath(QDir(homeFolder).absolutePath()))
    , m_catalogue(m_root)
{
    // mkpath also succeeds when the folder already exists. m_root is declared before m_catalogue,
    // so the catalogue is given the finished path; reordering those members would break that.
    if (!QDir().mkpath(m_root)) {
        throw TStoreError(
            QStringLiteral("Не удалось создать папку репозитория \"%1\".").arg(m_root));
    }
}

TStore &TStore::instance()
{
    if (!globalStore())
        throw TStoreError(QStringLiteral("Репозиторий форм ещё не открыт."));
    return *globalStore();
}

TStore &TStore::createInstance(const QString &homeFolder)
{
    // Any earlier store is destroyed here, so references got from instance() before this call no
    // longer refer to a live object.
    globalStore() = std::make_unique<TStore>(homeFolder);
    return *globalStore();
}

void TStore::destroyInstance()
{
    globalStore().reset();
}

QString TStore::RootPath() const
{
    return m_root;
}

QString TStore::PassportPath() const
{
    return childPath(m_root, QStringLiteral("passport.xml"));
}

QString TStore::DocFolder(const QString &type, const QString &version) const
{
    // Both parts are checked before joining; for example, type "A" and version "3" give the folder
    // "A.3".
    const QString folder = checkedPart(type, QStringLiteral("тип документа")) + QLatin1Char('.')
        + checkedPart(version, QStringLiteral("версия документа"));
    return childPath(m_root, folder);
}

QString TStore::FormFolder(const QString &type, const QString &version, const QString &formId) const
{
    // The trailing "/" is for callers of FormFolder. The other methods here chop it off with
    // chopped(1) before joining further parts.
    return childPath(
               DocFolder(type, version), checkedPart(formId, QStringLiteral("идентификатор формы")))
        + QLatin1Char('/');
}

QString TStore::pageFile(const QString &type, const QString &version, const QString &pageCode,
    const QString &formId, const QString &fileName) const
{
    // Form folder, then page code, then file name, each part resolved whatever its letter case.
    const QString page = childPath(FormFolder(type, version, formId).chopped(1),
        checkedPart(pageCode, QStringLiteral("код страницы")));
    return childPath(page, fileName);
}

QString TStore::PageTextPath(const QString &type, const QString &version, const QString &pageCode,
    const QString &formId) const
{
    return pageFile(type, version, pageCode, formId, QStringLiteral("text.xml"));
}

QString TStore::PageStructurePath(const QString &type, const QString &version,
    const QString &pageCode, const QString &formId) const
{
    return pageFile(type, version, pageCode, formId, QStringLiteral("structure.xml"));
}

QString TStore::RowHeadPath(
    const QString &type, const QString &version, const QString &formId) const
{
    return childPath(FormFolder(type, version, formId).chopped(1), QStringLiteral("rowhead.xml"));
}

QString TStore::ProfilePath() const
{
    return childPath(m_home, QStringLiteral("profile.xml"));
}

QString TStore::TempPath() const
{
    const QString temp = childPath(m_home, QStringLiteral("Temp"));
    // The result of mkpath is not checked, so the path is returned even when the folder could not
    // be made.
    QDir().mkpath(temp);
    return temp;
}

QString TStore::ProgramPath() const
{
    return m_home + QLatin1Char('/');
}

QString TStore::DocsPath() const
{
    return m_catalogue.path();
}

QString TStore::OutDocsPath() const
{
    return OutDocsPathOf(m_root);
}

QString TStore::ClearStorePath() const
{
    return ClearStorePathOf(m_root);
}

QString TStore::RootPathOf(const QString &homeFolder)
{
    // The static builders are also what the instance methods use, so start-up code and the store
    // always agree on these paths.
    return resolveCaseInsensitive(
        QDir::cleanPath(QDir(homeFolder).absolutePath()), QStringLiteral("Repository"));
}

QString TStore::OutDocsPathOf(const QString &rootPath)
{
    return childPath(rootPath, QStringLiteral("OutDocs.xml"));
}

QString TStore::ClearStorePathOf(const QString &rootPath)
{
    return childPath(rootPath, QStringLiteral("ClearStore.ini"));
}

QString TStore::SprFolder() const
{
    return childPath(m_root, QStringLiteral("spr"));
}

QString TStore::ConformityPath() const
{
    return childPath(SprFolder(), QStringLiteral("docsconformity.xml"));
}

// ---------------------------------------------------------------------------------------------

TDocList TStore::ReadDocList(bool tickedOnly) const
{
    // Every entry, including those skipped as unticked, gets a position number and has its name
    // checked, so the numbers in messages match the entries' order in the file.
    const std::shared_ptr<const XMLNode> root = m_catalogue.root(StoreMessages::Fixed);
    const QString path = DocsPath();
    TDocList list;
    int position = 0;
    for (const XMLNode *entry : root->Children()) {
        ++position;
        expectName(*entry, QStringLiteral("document"), path, StoreMessages::Fixed);
        // Unticked entries are filtered on the raw attribute with the same exact "true" rule as
        // defs.checked.
        if (tickedOnly && entry->GetAttribute(QStringLiteral("checked")) != QLatin1String("true"))
            continue;
        list.append(documentFrom(*entry, position, path));
    }
    return list;
}

void TStore::WriteDocList(const TDocList &list)
{
    // The root's attributes (the seal among them) are taken from the file as it is now, so a
    // rewrite never loses them even when the header was not read before.
    std::shared_ptr<const XMLNode> current;
    // An unreadable current catalogue is not an error here: the header then comes from m_crc and
    // m_version, as left by ReadCatalogueHeader or the last write.
    try {
        current = m_catalogue.root();
    } catch (const TStoreError &) {
    }
    // Elements inside an entry are not part of the catalogue's grammar; an entry written
    // again takes over those of the old entry of its type and version.
    QHash<QString, const XMLNode *> oldEntryOf;
    auto root = std::make_unique<XMLNode>(QStringLiteral("docs"));
    try {
        if (current) {
            for (const XMLAttribute &attribute : current->Attributes())
                root->SetAttribute(attribute.name, attribute.value);
            for (const XMLNode *old : current->Children()) {
                // The key joins type and version with a newline, e.g. "A\n3". Only the first old
                // entry with a given key is kept.
                const QString key = old->GetAttribute(QStringLiteral("type")) + QLatin1Char('\n')
                    + old->GetAttribute(QStringLiteral("version"));
                if (!oldEntryOf.contains(key))
                    oldEntryOf.insert(key, old);
            }
        } else {
            if (!m_crc.isEmpty())
                root->SetAttribute(QStringLiteral("crc"), m_crc);
            if (!m_version.isEmpty())
                root->SetAttribute(QStringLiteral("v"), m_version);
        }
        // Each entry is rebuilt in full from its TDocDefs, known attributes first and the unknown
        // ones after them.
        for (const TDocDefs &defs : list) {
            XMLNode *entry = root->AddChild(QStringLiteral("document"));
            entry->SetAttribute(QStringLiteral("type"), defs.type);
            entry->SetAttribute(QStringLiteral("version"), defs.version);
            entry->SetAttribute(QStringLiteral("year"), QString::number(defs.year));
            entry->SetAttribute(QStringLiteral("name"), defs.name);
            entry->SetAttribute(QStringLiteral("checked"),
                defs.checked ? QStringLiteral("true") : QStringLiteral("false"));
            entry->SetAttribute(QStringLiteral("toreestr"), defs.toreestr);
            entry->SetAttribute(QStringLiteral("formgroup"), defs.formgroup);
            entry->SetAttribute(QStringLiteral("formgroupchecked"),
                defs.formgroupchecked ? QStringLiteral("1") : QStringLiteral("0"));
            entry->SetAttribute(QStringLiteral("versiongroupchecked"),
                defs.versiongroupchecked ? QStringLiteral("1") : QStringLiteral("0"));
            entry->SetAttribute(QStringLiteral("authagency"), defs.authagency);
            entry->SetAttribute(QStringLiteral("requestregdata"), defs.requestregdata);
            for (const auto &attribute : defs.otherAttributes)
                entry->SetAttribute(attribute.first, attribute.second);
            // take() removes the old entry from the map, so if the list holds two documents with
            // one type and version only the first receives the old child elements.
            if (const XMLNode *old
                = oldEntryOf.take(defs.type + QLatin1Char('\n') + defs.version)) {
                for (const XMLNode *child : old->Children())
                    entry->AddChild(child->Clone());
            }
        }
    } catch (const XMLError &error) {
        throw TStoreError(QStringLiteral("Не удалось записать каталог документов %1: %2")
                              .arg(DocsPath(), error.message()));
    }
    // The catalogue is prepared before it is committed. The header is then read back from the
    // prepared root, so m_crc and m_version match what was written, not the values copied above.
    const Catalogue::Prepared prepared = m_catalogue.prepare(*root);
    m_catalogue.commit(prepared);
    m_crc = prepared.root->GetAttribute(QStringLiteral("crc"));
    m_version = prepared.root->GetAttribute(QStringLiteral("v"));
}

void TStore::ReadCatalogueHeader()
{
    // Caches the header for catalogueCrc, catalogueVersion and for a WriteDocList that cannot read
    // the current file.
    const std::shared_ptr<const XMLNode> root = m_catalogue.root(StoreMessages::Fixed);
    m_crc = root->GetAttribute(QStringLiteral("crc"));
    m_version = root->GetAttribute(QStringLiteral("v"));
}

namespace {

const XMLNode *findDocument(
    const XMLNode &root, const QString &path, const QString &type, const QString &version)
{
    const XMLNode *found = nullptr;
    // The loop goes on after a match, so a wrongly named element anywhere in the catalogue throws
    // even when the wanted entry comes before it. The first matching entry wins.
    for (const XMLNode *entry : root.Children()) {
        expectName(*entry, QStringLiteral("document"), path, StoreMessages::Localized);
        if (!found && entry->GetAttribute(QStringLiteral("type")) == type
            && entry->GetAttribute(QStringLiteral("version")) == version)
            found = entry;
    }
    return found;
}

} // namespace

QString TStore::GetDocName(const QString &type, const QString &version) const
{
    const std::shared_ptr<const XMLNode> root = m_catalogue.root(StoreMessages::Localized);
    const XMLNode *entry = findDocument(*root, DocsPath(), type, version);
    // An absent entry gives an empty name rather than an error.
    return entry ? displayNameOf(entry->GetAttribute(QStringLiteral("name")), "TStore.GetDocName")
                 : QString();
}

QString TStore::GetAuthAgency(const QString &type, const QString &version) const
{
    const std::shared_ptr<const XMLNode> root = m_catalogue.root(StoreMessages::Localized);
    const XMLNode *entry = findDocument(*root, DocsPath(), type, version);
    return entry ? entry->GetAttribute(QStringLiteral("authagency")) : QString();
}

// ---------------------------------------------------------------------------------------------

namespace {

TFormDefs formFrom(const XMLNode &entry)
{
    TFormDefs defs;
    defs.id = entry.GetAttribute(QStringLiteral("id"));
    defs.type = entry.GetAttribute(QStringLiteral("type"));
    defs.name = entry.GetAttribute(QStringLiteral("name"));
    defs.checkbox = entry.GetAttribute(QStringLiteral("checkbox"));
    defs.mainform = entry.GetAttribute(QStringLiteral("mainform"));
    defs.servertype = entry.GetAttribute(QStringLiteral("servertype"));
    // Only "1" makes addsheet true; the other form attributes are kept as written.
    defs.addsheet = entry.GetAttribute(QStringLiteral("addsheet")) == QLatin1String("1");
    return defs;
}

TFormList readForms(const XMLNode &root, const QString &path, StoreMessages messages)
{
    // The root must be `formlist` and every child a `form`; anything else throws the malformed
    // message.
    expectName(root, QStringLiteral("formlist"), path, messages);
    TFormList forms;
    for (const XMLNode *entry : root.Children()) {
        expectName(*entry, QStringLiteral("form"), path, messages);
        forms.append(formFrom(*entry));
    }
    return forms;
}

QStringList readPages(const XMLNode &root, const QString &path, StoreMessages messages)
{
    expectName(root, QStringLiteral("form"), path, messages);
    QStringList codes;
    for (const XMLNode *entry : root.Children()) {
        expectName(*entry, QStringLiteral("page"), path, messages);
        codes.append(entry->GetAttribute(QStringLiteral("code")));
    }
    return codes;
}

// Pre-order recursion: the node is appended before its children, and each child gets level + 1, so
// the root is 1, its forms 2, theirs 3.
void readTreeNode(const XMLNode &node, int level, const QString &path, TTreeList &list)
{
    list.append({ node.GetAttribute(QStringLiteral("id")),
        node.GetAttribute(QStringLiteral("name")), level });
    for (const XMLNode *child : node.Children()) {
        expectName(*child, QStringLiteral("form"), path, StoreMessages::Fixed);
        readTreeNode(*child, level + 1, path, list);
    }
}

} // namespace

TFormList TStore::ReadFormList(const QString &type, const QString &version) const
{
    const QString path = childPath(DocFolder(type, version), QStringLiteral("formlist.xml"));
    // The loaded root lives until the end of this full expression, so it stays valid while
    // readForms walks it.
    return readForms(*loadRepositoryFile(path, StoreMessages::Fixed), path, StoreMessages::Fixed);
}

TFormListEx TStore::ReadFormListEx(const QString &type, const QString &version) const
{
    const QString path = childPath(DocFolder(type, version), QStringLiteral("formlist.xml"));
    const std::unique_ptr<XMLNode> root = loadRepositoryFile(path, StoreMessages::Localized);
    TFormListEx result;
    result.forms = readForms(*root, path, StoreMessages::Localized);
    result.cvsid = normalizeCvsId(root->GetAttribute(QStringLiteral("cvsid")));
    result.multilang = root->GetAttribute(QStringLiteral("multilang")) == QLatin1String("1");
    // For these versions every form's servertype is cleared; when the forms are lists, each form's
    // type is also forced to "list".
    const bool listsOnly = VersionExceptions::formsAreLists(type, version);
    if (listsOnly || VersionExceptions::ignoresServerType(type, version)) {
        for (TFormDefs &form : result.forms) {
            form.servertype.clear();
            if (listsOnly)
                form.type = QStringLiteral("list");
        }
    }
    return result;
}

QStringList TStore::ReadPageCodes(
    const QString &type, const QString &version, const QString &formId) const
{
    const QString path
        = childPath(FormFolder(type, version, formId).chopped(1), QStringLiteral("form.xml"));
    return readPages(*loadRepositoryFile(path, StoreMessages::Fixed), path, StoreMessages::Fixed);
}

TPageCodesEx TStore::ReadPageCodesEx(
    const QString &type, const QString &version, const QString &formId) const
{
    const QString path
        = childPath(FormFolder(type, version, formId).chopped(1), QStringLiteral("form.xml"));
    const std::unique_ptr<XMLNode> root = loadRepositoryFile(path, StoreMessages::Localized);
    TPageCodesEx result;
    result.codes = readPages(*root, path, StoreMessages::Localized);
    result.cvsid = normalizeCvsId(root->GetAttribute(QStringLiteral("cvsid")));
    return result;
}

TTreeList TStore::ReadTree(const QString &type, const QString &version) const
{
    const QString path = childPath(DocFolder(type, version), QStringLiteral("tree.xml"));
    const std::unique_ptr<XMLNode> root = loadRepositoryFile(path, StoreMessages::Fixed);
    // The root itself must be a `form` element and becomes the first tree node, at level 1.
    expectName(*root, QStringLiteral("form"), path, StoreMessages::Fixed);
    TTreeList list;
    readTreeNode(*root, 1, path, list);
    return list;
}

bool TStore::IsVersionForYear(const QString &type, const QString &version, int year) const
{
    const QString path = ConformityPath();
    // The conformity file is optional: when it is not a regular file only the fallback decides.
    // When it exists but cannot be parsed, this throws.
    if (QFileInfo(path).isFile()) {
        XMLDocument document;
        try {
            document.LoadFromFile(path);
        } catch (const XMLError &error) {
            throw TStoreError(QStringLiteral("Ошибка в структуре файла: ") + path
                + QLatin1Char('\n') + parseDetail(error));
        }
        const QString wanted = QString::number(year);
        // Every entry with this code and version is searched, and only leaf items of its first
        // `years` child count, compared as text with the year.
        for (const XMLNode *entry : document.Root()->Children()) {
            if (entry->GetAttribute(QStringLiteral("code")) != type
                || entry->GetAttribute(QStringLiteral("version")) != version)
                continue;
            if (const XMLNode *years = entry->ChildByName(QStringLiteral("years"))) {
                for (const XMLNode *item : years->Children()) {
                    if (!item->HasChildren() && item->GetValue() == wanted)
                        return true;
                }
            }
        }
    }
    // Also used when the file lists no match. For example, version "18" accepts only 2019, and a
    // non-numeric version gives 0, which accepts no year.
    const int fallback = defaultYear(version);
    return fallback != 0 && year == fallback;
}

// ---------------------------------------------------------------------------------------------

QString TStore::GetStatusText() const
{
    // The caption and the report are always shown; the damage warning is added only for Damaged.
    QString text = GetStringOr(kStatusCaption, QStringLiteral("Версия репозитория:"))
        + QLatin1Char(' ') + m_integrityReport;
    if (m_integrity == RepositoryIntegrity::Damaged)
        text += QLatin1Char(' ')
            + GetStringOr(kDamagedWarning, QStringLiteral("Нарушена целостность репозитория!"));
    return text;
}

void TStore::setIntegrity(RepositoryIntegrity integrity, const QString &report)
{
    // A repository found damaged stays so for the rest of the run.
    if (m_integrity == RepositoryIntegrity::Damaged && integrity != RepositoryIntegrity::Damaged)
        return;
    m_integrity = integrity;
    m_integrityReport = report;
}

QString TStore::normalizeCvsId(const QString &cvsid)
{
    // Only the first "$ID" in any case is changed; the two letters after "$" are removed, so "$Id:
    // form.xml 12 $" becomes "$: form.xml 12 $".
    const int at = cvsid.indexOf(QLatin1String("$ID"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return cvsid;
    QString result = cvsid;
    result.remove(at + 1, 2);
    return result;
}

int TStore::entryYear(const QString &year, const QString &version)
{
    bool ok = false;
    // " 2020 " gives 2020, while "0", "-1" or text fall back to the version-based year.
    const int written = year.trimmed().toInt(&ok);
    return ok && written > 0 ? written : defaultYear(version);
}

int TStore::defaultYear(const QString &version)
{
    bool ok = false;
    const int number = version.trimmed().toInt(&ok);
    // "18" gives 2019 and " 5 " gives 2006; "5a" is not a number and gives 0.
    return ok ? number + 2001 : 0;
}

} // namespace orva

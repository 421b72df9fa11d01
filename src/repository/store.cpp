#include "repository/store.h"

#include "foundation/atomicsave.h"
#include "foundation/logging/logging.h"
#include "foundation/safepath.h"
#include "foundation/texts/resourcestr.h"
#include "repository/specialcases.h"
#include "repository/xmlread.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace orva {

using repository_detail::readXmlFile;
using repository_detail::XmlElement;
using repository_detail::XmlReadError;

namespace {

constexpr StringId kStatusCaption = 6; // caption of the repository status
constexpr StringId kDamagedWarning = 255; // "integrity violated" remark
constexpr StringId kFileMissing = 1702; // "%s" not found
constexpr StringId kFileMalformed = 1703; // "%s" malformed

std::unique_ptr<TStore> &globalStore()
{
    static std::unique_ptr<TStore> store;
    return store;
}

QString missingMessage(const QString &path)
{
    return QStringLiteral("Нарушена структура репозитория, файл %1 не найден или поврежден!")
        .arg(path);
}

QString malformedMessage(const QString &path)
{
    return QStringLiteral("Нарушена структура репозитория, файл %1 поврежден!").arg(path);
}

// A message of the language files with the path filled in; the fixed Russian text when the
// table cannot give it (no language loaded yet, or an older language file).
QString formattedOr(int stringId, const QString &path, const QString &fallback)
{
    try {
        const TResourceStr &table = TResourceStr::instance();
        if (table.hasString(stringId))
            return table.GetFormattedString(stringId, { path });
    } catch (const OrvaError &) {
    }
    return fallback;
}

QString textOr(int stringId, const QString &fallback)
{
    try {
        const TResourceStr &table = TResourceStr::instance();
        if (table.hasString(stringId))
            return table.GetString(stringId);
    } catch (const OrvaError &) {
    }
    return fallback;
}

// Older readers: fixed Russian messages. Newer readers: strings 1702 and 1703.
struct Messages
{
    bool localized;
    QString missing(const QString &path) const
    {
        return localized ? formattedOr(kFileMissing, path, missingMessage(path))
                         : missingMessage(path);
    }
    QString malformed(const QString &path) const
    {
        return localized ? formattedOr(kFileMalformed, path, malformedMessage(path))
                         : malformedMessage(path);
    }
};

constexpr Messages kFixedMessages { false };
constexpr Messages kLocalizedMessages { true };

// Loads a catalogue file: a missing file and a malformed one give the reader's messages; the
// parser's own detail (line, column) follows the message on its own line.
XmlElement loadCatalogue(const QString &path, const Messages &messages)
{
    if (!QFileInfo(path).isFile())
        throw TStoreError(messages.missing(path));
    try {
        return readXmlFile(path);
    } catch (const XmlReadError &error) {
        throw TStoreError(messages.malformed(path) + QLatin1Char('\n') + error.message());
    }
}

void expectName(
    const XmlElement &element, const QString &name, const QString &path, const Messages &messages)
{
    if (element.name != name)
        throw TStoreError(messages.malformed(path));
}

bool isPositiveInteger(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok && value > 0 && value <= std::numeric_limits<int>::max();
}

// A name that is a positive integer is the id of a localised string. A failed look-up keeps
// the text as written and is logged.
QString displayNameOf(const QString &name, const char *operation)
{
    if (!isPositiveInteger(name))
        return name;
    try {
        return TResourceStr::instance().GetString(name.toInt());
    } catch (const OrvaError &error) {
        AddLogMessage(QStringLiteral("[%1]: Ошибка подгрузка названия элемента: %2")
                          .arg(QLatin1String(operation), error.message()),
            {}, LogError);
        return name;
    }
}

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

TDocDefs documentFrom(const XmlElement &entry, const QString &path)
{
    static const char *const required[] = { "type", "version", "name", "formgroup" };
    for (const char *attribute : required) {
        if (!entry.hasAttribute(QLatin1String(attribute))) {
            throw TStoreError(malformedMessage(path) + QLatin1Char('\n')
                + QStringLiteral("У элемента document (строка %1) нет атрибута \"%2\".")
                      .arg(entry.line)
                      .arg(QLatin1String(attribute)));
        }
    }
    TDocDefs defs;
    defs.type = entry.attribute(QStringLiteral("type"));
    defs.version = entry.attribute(QStringLiteral("version"));
    defs.name = entry.attribute(QStringLiteral("name"));
    defs.displayName = displayNameOf(defs.name, "TDocDefs.Create");
    defs.toreestr = entry.attribute(QStringLiteral("toreestr"));
    defs.formgroup = entry.attribute(QStringLiteral("formgroup"));
    defs.formgroupDisplay = displayNameOf(defs.formgroup, "TDocDefs.Create");
    defs.formgroupchecked
        = entry.attribute(QStringLiteral("formgroupchecked")) == QLatin1String("1");
    defs.versiongroupchecked
        = entry.attribute(QStringLiteral("versiongroupchecked")) == QLatin1String("1");
    defs.checked = entry.attribute(QStringLiteral("checked")) == QLatin1String("true");
    defs.authagency = entry.attribute(QStringLiteral("authagency"));
    defs.requestregdata = entry.attribute(QStringLiteral("requestregdata"));
    bool ok = false;
    const int year = entry.attribute(QStringLiteral("year")).trimmed().toInt(&ok);
    defs.year = ok && year > 0 ? year : TStore::defaultYear(defs.version);
    for (const auto &attribute : entry.attributes) {
        if (!knownDocumentAttributes().contains(attribute.first))
            defs.otherAttributes.append(attribute);
    }
    return defs;
}

QString escapeAttribute(const QString &value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&':
            escaped += QLatin1String("&amp;");
            break;
        case '<':
            escaped += QLatin1String("&lt;");
            break;
        case '>':
            escaped += QLatin1String("&gt;");
            break;
        case '"':
            escaped += QLatin1String("&quot;");
            break;
        case '\n':
            escaped += QLatin1String("&#10;");
            break;
        case '\r':
            escaped += QLatin1String("&#13;");
            break;
        case '\t':
            escaped += QLatin1String("&#9;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

void writeAttribute(QString &out, const QString &name, const QString &value)
{
    out += QLatin1Char(' ') + name + QLatin1String("=\"") + escapeAttribute(value)
        + QLatin1Char('"');
}

} // namespace

// ---------------------------------------------------------------------------------------------

const TDocDefs *TDocList::FindByName(const QString &displayName) const
{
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
    return const_cast<TDocDefs *>(std::as_const(*this).FindByTypeVersion(type, version));
}

// ---------------------------------------------------------------------------------------------

TStore::TStore(const QString &homeFolder)
    : m_home(QDir::cleanPath(QDir(homeFolder).absolutePath()))
{
    m_root = resolveCaseInsensitive(m_home, QStringLiteral("Repository"));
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
    const QString folder = checkedPart(type, QStringLiteral("тип документа")) + QLatin1Char('.')
        + checkedPart(version, QStringLiteral("версия документа"));
    return childPath(m_root, folder);
}

QString TStore::FormFolder(const QString &type, const QString &version, const QString &formId) const
{
    return childPath(
               DocFolder(type, version), checkedPart(formId, QStringLiteral("идентификатор формы")))
        + QLatin1Char('/');
}

QString TStore::PageTextPath(const QString &type, const QString &version, const QString &pageCode,
    const QString &formId) const
{
    const QString form = FormFolder(type, version, formId);
    const QString page
        = childPath(form.chopped(1), checkedPart(pageCode, QStringLiteral("код страницы")));
    return childPath(page, QStringLiteral("text.xml"));
}

QString TStore::PageStructurePath(const QString &type, const QString &version,
    const QString &pageCode, const QString &formId) const
{
    const QString form = FormFolder(type, version, formId);
    const QString page
        = childPath(form.chopped(1), checkedPart(pageCode, QStringLiteral("код страницы")));
    return childPath(page, QStringLiteral("structure.xml"));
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
    QDir().mkpath(temp);
    return temp;
}

QString TStore::ProgramPath() const
{
    return m_home + QLatin1Char('/');
}

QString TStore::DocsPath() const
{
    return childPath(m_root, QStringLiteral("docs.xml"));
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
    const QString path = DocsPath();
    const XmlElement root = loadCatalogue(path, kFixedMessages);
    expectName(root, QStringLiteral("docs"), path, kFixedMessages);
    TDocList list;
    for (const XmlElement &entry : root.children) {
        expectName(entry, QStringLiteral("document"), path, kFixedMessages);
        if (tickedOnly && entry.attribute(QStringLiteral("checked")) != QLatin1String("true"))
            continue;
        list.append(documentFrom(entry, path));
    }
    return list;
}

void TStore::WriteDocList(const TDocList &list)
{
    const QString path = DocsPath();
    // The root's attributes (the seal among them) are taken from the file as it is now, so a
    // rewrite never loses them even when the header was not read before.
    QList<QPair<QString, QString>> rootAttributes;
    bool haveFileHeader = false;
    if (QFileInfo(path).isFile()) {
        try {
            const XmlElement root = readXmlFile(path);
            if (root.name == QLatin1String("docs")) {
                rootAttributes = root.attributes;
                haveFileHeader = true;
            }
        } catch (const XmlReadError &) {
        }
    }
    if (!haveFileHeader) {
        if (!m_crc.isEmpty())
            rootAttributes.append({ QStringLiteral("crc"), m_crc });
        if (!m_version.isEmpty())
            rootAttributes.append({ QStringLiteral("v"), m_version });
    }

    QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<docs");
    for (const auto &attribute : rootAttributes)
        writeAttribute(out, attribute.first, attribute.second);
    out += QLatin1Char('>');
    for (const TDocDefs &defs : list) {
        out += QLatin1String("\n<document");
        writeAttribute(out, QStringLiteral("type"), defs.type);
        writeAttribute(out, QStringLiteral("version"), defs.version);
        writeAttribute(out, QStringLiteral("year"), QString::number(defs.year));
        writeAttribute(out, QStringLiteral("name"), defs.name);
        writeAttribute(out, QStringLiteral("checked"),
            defs.checked ? QStringLiteral("true") : QStringLiteral("false"));
        writeAttribute(out, QStringLiteral("toreestr"), defs.toreestr);
        writeAttribute(out, QStringLiteral("formgroup"), defs.formgroup);
        writeAttribute(out, QStringLiteral("formgroupchecked"),
            defs.formgroupchecked ? QStringLiteral("1") : QStringLiteral("0"));
        writeAttribute(out, QStringLiteral("versiongroupchecked"),
            defs.versiongroupchecked ? QStringLiteral("1") : QStringLiteral("0"));
        writeAttribute(out, QStringLiteral("authagency"), defs.authagency);
        writeAttribute(out, QStringLiteral("requestregdata"), defs.requestregdata);
        for (const auto &attribute : defs.otherAttributes)
            writeAttribute(out, attribute.first, attribute.second);
        out += QLatin1String("/>");
    }
    out += QLatin1String("\n</docs>\n");
    try {
        saveFileAtomically(path, out.toUtf8());
    } catch (const FileError &error) {
        throw TStoreError(error.message());
    }
    for (const auto &attribute : rootAttributes) {
        if (attribute.first == QLatin1String("crc"))
            m_crc = attribute.second;
        else if (attribute.first == QLatin1String("v"))
            m_version = attribute.second;
    }
}

void TStore::ReadCatalogueHeader()
{
    const QString path = DocsPath();
    const XmlElement root = loadCatalogue(path, kFixedMessages);
    expectName(root, QStringLiteral("docs"), path, kFixedMessages);
    m_crc = root.attribute(QStringLiteral("crc"));
    m_version = root.attribute(QStringLiteral("v"));
}

namespace {

const XmlElement *findDocument(
    const XmlElement &root, const QString &path, const QString &type, const QString &version)
{
    expectName(root, QStringLiteral("docs"), path, kLocalizedMessages);
    const XmlElement *found = nullptr;
    for (const XmlElement &entry : root.children) {
        expectName(entry, QStringLiteral("document"), path, kLocalizedMessages);
        if (!found && entry.attribute(QStringLiteral("type")) == type
            && entry.attribute(QStringLiteral("version")) == version)
            found = &entry;
    }
    return found;
}

} // namespace

QString TStore::GetDocName(const QString &type, const QString &version) const
{
    const QString path = DocsPath();
    const XmlElement root = loadCatalogue(path, kLocalizedMessages);
    const XmlElement *entry = findDocument(root, path, type, version);
    return entry ? displayNameOf(entry->attribute(QStringLiteral("name")), "TStore.GetDocName")
                 : QString();
}

QString TStore::GetAuthAgency(const QString &type, const QString &version) const
{
    const QString path = DocsPath();
    const XmlElement root = loadCatalogue(path, kLocalizedMessages);
    const XmlElement *entry = findDocument(root, path, type, version);
    return entry ? entry->attribute(QStringLiteral("authagency")) : QString();
}

// ---------------------------------------------------------------------------------------------

namespace {

TFormDefs formFrom(const XmlElement &entry)
{
    TFormDefs defs;
    defs.id = entry.attribute(QStringLiteral("id"));
    defs.type = entry.attribute(QStringLiteral("type"));
    defs.name = entry.attribute(QStringLiteral("name"));
    defs.checkbox = entry.attribute(QStringLiteral("checkbox"));
    defs.mainform = entry.attribute(QStringLiteral("mainform"));
    defs.servertype = entry.attribute(QStringLiteral("servertype"));
    defs.addsheet = entry.attribute(QStringLiteral("addsheet")) == QLatin1String("1");
    return defs;
}

TFormList readForms(const XmlElement &root, const QString &path, const Messages &messages)
{
    expectName(root, QStringLiteral("formlist"), path, messages);
    TFormList forms;
    for (const XmlElement &entry : root.children) {
        expectName(entry, QStringLiteral("form"), path, messages);
        forms.append(formFrom(entry));
    }
    return forms;
}

QStringList readPages(const XmlElement &root, const QString &path, const Messages &messages)
{
    expectName(root, QStringLiteral("form"), path, messages);
    QStringList codes;
    for (const XmlElement &entry : root.children) {
        expectName(entry, QStringLiteral("page"), path, messages);
        codes.append(entry.attribute(QStringLiteral("code")));
    }
    return codes;
}

void readTreeNode(const XmlElement &node, int level, const QString &path, TTreeList &list)
{
    list.Add(node.attribute(QStringLiteral("id")), node.attribute(QStringLiteral("name")), level);
    for (const XmlElement &child : node.children) {
        expectName(child, QStringLiteral("form"), path, kFixedMessages);
        readTreeNode(child, level + 1, path, list);
    }
}

} // namespace

TFormList TStore::ReadFormList(const QString &type, const QString &version) const
{
    const QString path = childPath(DocFolder(type, version), QStringLiteral("formlist.xml"));
    return readForms(loadCatalogue(path, kFixedMessages), path, kFixedMessages);
}

TFormListEx TStore::ReadFormListEx(const QString &type, const QString &version) const
{
    const QString path = childPath(DocFolder(type, version), QStringLiteral("formlist.xml"));
    const XmlElement root = loadCatalogue(path, kLocalizedMessages);
    TFormListEx result;
    result.forms = readForms(root, path, kLocalizedMessages);
    result.cvsid = normalizeCvsId(root.attribute(QStringLiteral("cvsid")));
    result.multilang = root.attribute(QStringLiteral("multilang")) == QLatin1String("1");
    const bool listsOnly = SpecialCases::formsAreLists(type, version);
    if (listsOnly || SpecialCases::ignoresServerType(type, version)) {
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
    return readPages(loadCatalogue(path, kFixedMessages), path, kFixedMessages);
}

TPageCodesEx TStore::ReadPageCodesEx(
    const QString &type, const QString &version, const QString &formId) const
{
    const QString path
        = childPath(FormFolder(type, version, formId).chopped(1), QStringLiteral("form.xml"));
    const XmlElement root = loadCatalogue(path, kLocalizedMessages);
    TPageCodesEx result;
    result.codes = readPages(root, path, kLocalizedMessages);
    result.cvsid = normalizeCvsId(root.attribute(QStringLiteral("cvsid")));
    return result;
}

TTreeList TStore::ReadTree(const QString &type, const QString &version) const
{
    const QString path = childPath(DocFolder(type, version), QStringLiteral("tree.xml"));
    const XmlElement root = loadCatalogue(path, kFixedMessages);
    expectName(root, QStringLiteral("form"), path, kFixedMessages);
    TTreeList list;
    readTreeNode(root, 1, path, list);
    return list;
}

bool TStore::IsVersionForYear(const QString &type, const QString &version, int year) const
{
    const QString path = ConformityPath();
    if (QFileInfo(path).isFile()) {
        XmlElement root;
        try {
            root = readXmlFile(path);
        } catch (const XmlReadError &error) {
            throw TStoreError(QStringLiteral("Ошибка в структуре файла: ") + path
                + QLatin1Char('\n') + error.message());
        }
        const QString wanted = QString::number(year);
        for (const XmlElement &entry : root.children) {
            if (entry.attribute(QStringLiteral("code")) != type
                || entry.attribute(QStringLiteral("version")) != version)
                continue;
            for (const XmlElement &years : entry.children) {
                if (years.name != QLatin1String("years"))
                    continue;
                for (const XmlElement &item : years.children) {
                    if (item.text == wanted)
                        return true;
                }
                break;
            }
        }
    }
    const int fallback = defaultYear(version);
    return fallback != 0 && year == fallback;
}

// ---------------------------------------------------------------------------------------------

QString TStore::GetStatusText() const
{
    QString text = textOr(kStatusCaption, QStringLiteral("Версия репозитория:")) + QLatin1Char(' ')
        + m_integrityReport;
    if (m_integrity == RepositoryIntegrity::Damaged)
        text += QLatin1Char(' ')
            + textOr(kDamagedWarning, QStringLiteral("Нарушена целостность репозитория!"));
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
    const int at = cvsid.indexOf(QLatin1String("$ID"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return cvsid;
    QString result = cvsid;
    result.remove(at + 1, 2);
    return result;
}

int TStore::defaultYear(const QString &version)
{
    bool ok = false;
    const int number = version.trimmed().toInt(&ok);
    return ok ? number + 2001 : 0;
}

} // namespace orva

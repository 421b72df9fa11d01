#pragma once
// The form repository: builds every repository path, reads the catalogues (documents, forms,
// pages, navigation trees, year conformity), rewrites the document catalogue, and keeps the
// outcome of the integrity check.

#include "repository/catalogue.h"
#include "repository/storeerror.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace orva {

// Names in the catalogues and reference books that are positive integers (leading zeros
// allowed, "0", signs and blanks not) are ids of interface strings shown in their place.
bool isStringIdName(const QString &name);

// The interface text of a string-id name. Any other name, and an id the interface language
// lacks, stays as written; the failed look-up is logged as `failurePrefix` + the reason.
QString localisedName(const QString &name, const QString &failurePrefix);

// One `document` entry of docs.xml.
struct TDocDefs
{
    QString type;
    QString version;
    QString name; // as written: a display name or a string id
    QString displayName; // the localised text when `name` is a string id
    QString toreestr;
    QString formgroup; // as written
    QString formgroupDisplay; // localised like `displayName`
    bool formgroupchecked = false;
    bool versiongroupchecked = false;
    bool checked = false;
    QString authagency;
    QString requestregdata;
    int year = 0; // first year the version applies to; 0 when it cannot be told
    // Attributes this program does not know, in file order; written back unchanged.
    QList<QPair<QString, QString>> otherAttributes;
};

// The documents of docs.xml in file order.
class TDocList
{
public:
    const TDocDefs *FindByName(const QString &displayName) const;
    const TDocDefs *FindByTypeVersion(const QString &type, const QString &version) const;
    TDocDefs *FindByTypeVersion(const QString &type, const QString &version);

    void append(TDocDefs defs) { m_items.push_back(std::move(defs)); }
    int count() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.empty(); }
    const TDocDefs &at(int i) const { return m_items.at(std::size_t(i)); }
    TDocDefs &operator[](int i) { return m_items.at(std::size_t(i)); }
    auto begin() { return m_items.begin(); }
    auto end() { return m_items.end(); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

private:
    std::vector<TDocDefs> m_items;
};

// One `form` entry of formlist.xml.
struct TFormDefs
{
    QString id;
    QString type;
    QString name;
    QString checkbox;
    QString mainform;
    QString servertype;
    bool addsheet = false;
};

using TFormList = QList<TFormDefs>;

// formlist.xml with its header.
struct TFormListEx
{
    TFormList forms;
    bool multilang = false;
    QString cvsid; // with the $Id rule applied
};

// form.xml with its header.
struct TPageCodesEx
{
    QStringList codes;
    QString cvsid; // with the $Id rule applied
};

// One node of a document's navigation tree; level 1 is the root.
struct TTreeDefs
{
    QString id;
    QString name;
    int level = 0;
};

// Tree nodes in depth-first pre-order.
using TTreeList = QList<TTreeDefs>;

// The state of the repository as the last integrity check found it.
enum class RepositoryIntegrity {
    NotYetChecked, // the check has not finished yet
    Intact,
    Damaged,
    NotChecked, // the check could not run
};

class TStore
{
public:
    // `homeFolder` is the program folder; the repository is its "Repository" sub-folder,
    // created when missing (TStoreError when that fails).
    explicit TStore(const QString &homeFolder);
    TStore(const TStore &) = delete;
    TStore &operator=(const TStore &) = delete;

    // The process-wide repository; TStoreError until createInstance has run.
    static TStore &instance();
    static TStore &createInstance(const QString &homeFolder);
    static void destroyInstance();

    // Paths. They only build text; names from data are checked before they become path parts
    // (TStoreError naming the value otherwise), and existing entries are found whatever the
    // letter case of their name.
    QString RootPath() const;
    QString PassportPath() const;
    QString DocFolder(const QString &type, const QString &version) const;
    // With a trailing "/".
    QString FormFolder(const QString &type, const QString &version, const QString &formId) const;
    QString PageTextPath(const QString &type, const QString &version, const QString &pageCode,
        const QString &formId) const;
    QString PageStructurePath(const QString &type, const QString &version, const QString &pageCode,
        const QString &formId) const;
    QString RowHeadPath(const QString &type, const QString &version, const QString &formId) const;
    QString ProfilePath() const;
    // Created when missing.
    QString TempPath() const;
    // With a trailing "/".
    QString ProgramPath() const;
    QString DocsPath() const; // docs.xml
    QString SprFolder() const; // spr (or Spr)
    QString ConformityPath() const; // spr/docsconformity.xml
    QString OutDocsPath() const; // the outgoing registry
    QString ClearStorePath() const; // the switch of the cache purge at start-up

    // The same paths for code that runs before or without the repository object (start-up
    // checks, tools given a folder). They only build text and create nothing.
    static QString RootPathOf(const QString &homeFolder);
    static QString OutDocsPathOf(const QString &rootPath);
    static QString ClearStorePathOf(const QString &rootPath);

    // docs.xml
    TDocList ReadDocList(bool tickedOnly = false) const;
    void WriteDocList(const TDocList &list);
    void ReadCatalogueHeader();
    QString GetDocName(const QString &type, const QString &version) const;
    QString GetAuthAgency(const QString &type, const QString &version) const;
    QString catalogueCrc() const { return m_crc; }
    QString catalogueVersion() const { return m_version; }

    // formlist.xml, form.xml, tree.xml
    TFormList ReadFormList(const QString &type, const QString &version) const;
    TFormListEx ReadFormListEx(const QString &type, const QString &version) const;
    QStringList ReadPageCodes(
        const QString &type, const QString &version, const QString &formId) const;
    TPageCodesEx ReadPageCodesEx(
        const QString &type, const QString &version, const QString &formId) const;
    TTreeList ReadTree(const QString &type, const QString &version) const;

    // spr/docsconformity.xml, falling back to "year = version + 2001".
    bool IsVersionForYear(const QString &type, const QString &version, int year) const;

    // Integrity: string 6, the report, and string 255 when the repository is damaged.
    QString GetStatusText() const;
    bool integrityFlag() const { return m_integrity != RepositoryIntegrity::Damaged; }
    RepositoryIntegrity integrity() const { return m_integrity; }
    QString integrityReport() const { return m_integrityReport; }
    // Called on the main thread with the outcome of a check.
    void setIntegrity(RepositoryIntegrity integrity, const QString &report);

    // The $Id rule of revision texts: after a "$Id" (any case) the two letters are removed.
    static QString normalizeCvsId(const QString &cvsid);
    // The year a catalogue entry applies from when it gives none: version + 2001, 0 when the
    // version is not a number.
    static int defaultYear(const QString &version);
    // The year of a catalogue entry: its `year` attribute when that is a positive number, else
    // defaultYear(version).
    static int entryYear(const QString &year, const QString &version);

private:
    QString pageFile(const QString &type, const QString &version, const QString &pageCode,
        const QString &formId, const QString &fileName) const;

    QString m_crc;
    QString m_version;
    QString m_root;
    QString m_home;
    Catalogue m_catalogue;
    RepositoryIntegrity m_integrity = RepositoryIntegrity::NotYetChecked;
    QString m_integrityReport;
};

} // namespace orva

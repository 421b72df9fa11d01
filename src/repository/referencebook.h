#pragma once
// Reference books of the form repository: loading a displayable book (data file plus column
// description) into an in-memory table, and the fixed look-ups other parts of the program call
// by name (tax committees, budget codes, form-check catalogue, registration forms, special
// taxpayers, authorities). Look-ups never throw: they log and answer empty, false or a code.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace orva {

// One column of a displayable reference book, as its .def file describes it.
struct TDefField
{
    QString caption; // or its string id when `titlemultilang`
    bool multilang = false;
    QString fieldName;
    bool visible = false;
    bool titlemultilang = false;
    int fieldWidth = 0; // display width in characters; values are never cut to it
};

// The columns of a book in .def order.
class TDefFieldList
{
public:
    void append(TDefField field) { m_fields.push_back(std::move(field)); }
    int count() const { return int(m_fields.size()); }
    bool isEmpty() const { return m_fields.empty(); }
    const TDefField &at(int i) const { return m_fields.at(std::size_t(i)); }
    // The first column of that name, or null.
    const TDefField *find(const QString &fieldName) const;
    int indexOf(const QString &fieldName) const; // -1 when absent
    auto begin() const { return m_fields.begin(); }
    auto end() const { return m_fields.end(); }

private:
    std::vector<TDefField> m_fields;
};

// A loaded reference book: its columns and records, all values as text. Copies share the
// loaded data, so handing a table to several views is cheap.
class ReferenceTable
{
public:
    struct Data;

    // Drops the records and the column descriptions.
    void close();
    bool isOpen() const { return m_data != nullptr; }

    const TDefFieldList &fields() const;
    int columnCount() const;
    // Counts the leading empty row when one was asked for.
    int rowCount() const;
    int columnIndex(const QString &fieldName) const;

    // Empty outside the table.
    QString value(int row, int column) const;
    QString value(int row, const QString &fieldName) const;

    // Caption shown above a column: the localised text when the caption is a string id.
    QString displayLabel(int column) const;
    bool isVisible(int column) const;
    int displayWidth(int column) const;

    // First row whose `fieldName` value equals `value`, -1 when none.
    int locate(const QString &fieldName, const QString &value) const;

    // The record the table is positioned on (the first after a load).
    int currentRow() const { return m_currentRow; }
    void setCurrentRow(int row) { m_currentRow = row; }
    bool hasEmptyFirstRow() const { return m_emptyFirstRow; }

private:
    // Only the loader fills a table.
    friend class ReferenceBooks;
    void open(std::shared_ptr<const Data> data, bool emptyFirstRow);

    int dataRow(int row) const; // -1 for the empty row and outside

    std::shared_ptr<const Data> m_data;
    bool m_emptyFirstRow = false;
    int m_currentRow = -1;
};

// Form-check catalogue entry of one document version.
struct TDocumentChecked
{
    QString type;
    QString version;
    bool rnn = false;
    int nalperiod = 0;
    bool comitiicode = false;
    bool typeform = false;
    bool currencycod = false;
    bool uvedno = false;

    bool operator==(const TDocumentChecked &) const = default;
};

// Budget code of a special taxpayer's form.
struct KbkLookup
{
    enum Result { Found = 0, Error = 1, RnnNotListed = 2, NoEntryForForm = 3 };
    QString kbk;
    int result = Error;
};

// The administrating body responsible for a recipient address.
struct Authority
{
    QString admsubordinate;
    QString waterbasin;
    QString numericcode;

    bool operator==(const Authority &) const = default;
};

// The look-ups over one `spr` folder.
class ReferenceBooks
{
public:
    // Display name of a document version (the document catalogue's), for "fnoname" look-ups.
    using DocNameLookup = std::function<QString(const QString &type, const QString &version)>;

    explicit ReferenceBooks(QString sprFolder, DocNameLookup docNames = {});

    // The books of the process-wide repository.
    static ReferenceBooks current();

    QString sprFolder() const { return m_sprFolder; }

    // Loads `name`.xml with its `name`.def into `table`. Answers an empty text on success,
    // else the message for the user (the failure is logged too); the table is then closed.
    QString LoadReferenceBook(
        ReferenceTable &table, const QString &name, bool addEmptyRow = false) const;

    // The name of `code` in the code list `file` ("code"/"name" records); "fnoname" gives the
    // display name of the document version written as type + separator + version.
    QString GetElValueByCode(const QString &code, const QString &file) const;
    // Name of a tax committee from nccode.xml.
    QString GetCommitiNameByCode(const QString &code) const;
    // Budget code of a form of a special taxpayer, from srkbk.xml.
    KbkLookup FindbyKBKRnn(
        bool resident, const QString &rnn, const QString &type, const QString &version) const;
    // Which registry data a document version needs, from the catalogue `file` (a path, or a
    // name in the spr folder).
    TDocumentChecked ChecekedForm(
        const QString &documentCode, const QString &version, const QString &file) const;
    // Whether sprisregforms.xml sets `attribute` to "1" for the document version.
    bool IsRegForm(const QString &type, const QString &version, const QString &attribute) const;
    // Whether sr.xml lists the taxpayer number.
    bool isRnnSr(const QString &rnn) const;
    // The body administrating a recipient address, from the ecology and water-conservation books.
    Authority FindAuthority(const QString &recipientAddress) const;

    // Full path of a file in the spr folder; empty (and logged) when `name` is not a plain name.
    QString sprPath(const QString &name) const;

private:
    QString m_sprFolder;
    DocNameLookup m_docNames;
};

// The same look-ups over the process-wide repository's spr folder.
QString LoadReferenceBook(ReferenceTable &table, const QString &name, bool addEmptyRow = false);
QString GetElValueByCode(const QString &code, const QString &file);
QString GetCommitiNameByCode(const QString &code);
KbkLookup FindbyKBKRnn(
    bool resident, const QString &rnn, const QString &type, const QString &version);
TDocumentChecked ChecekedForm(
    const QString &documentCode, const QString &version, const QString &file);
bool IsRegForm(const QString &type, const QString &version, const QString &attribute);
bool isRnnSr(const QString &rnn);
Authority FindAuthority(const QString &recipientAddress);

} // namespace orva

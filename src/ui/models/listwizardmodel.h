#pragma once
// The rows of a multi-row form as a table: one column per entry of the form's row header file,
// bound to the form's cell elements, one row per record of the form's row table. Values are
// read and written through the elements, so checks, recalculation and the views of the page
// follow every change. Adding and removing the last row (with its sheet) are decided here.

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace orva {

class BaseElement;
class Form;
class MultiRowForm;

// A form the fill wizard can open on: a multi-row form.
bool CanOpenListWizard(const Form &form);

// The column titles of a row header file. Throws OrvaError naming the file: string 1723 when
// it is missing, 1724 when its root is not "rowhead" or a child is not "column". A `name` that
// is a positive number is replaced by that language string.
QStringList readRowHeader(const QString &path);

class ListWizardModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum class AppendOutcome {
        LastRowEmpty, // nothing added: the last row has no value yet
        Appended,
        AppendedWithSheet, // the new row opened a new sheet
        ReadOnly, // the document or form may not change
    };
    enum class RemoveOutcome {
        NotEmpty, // the last row holds values and stays
        Removed,
        RemovedWithSheet, // the emptied last sheet went with it
        ReadOnly, // the document or form may not change
    };

    // Reads the row header of `form` (see readRowHeader; throws the same errors).
    explicit ListWizardModel(MultiRowForm &form, QObject *parent = nullptr);

    MultiRowForm &form() const { return m_form; }
    // The cell element of a column; null for a header column without one.
    BaseElement *elementAt(int column) const;
    // The row-table id and sheet of a grid row. An empty table shows one row, id 1 of sheet 1,
    // whose first value creates the record.
    int recordId(int row) const;
    int sheetOf(int row) const;
    // Every bound cell of the row is empty by its element's type.
    bool isRowEmpty(int row) const;
    // A document opened for viewing, or a read-only form: rows are neither added nor removed.
    bool isReadOnly() const;
    // Whether a cell takes input: bound to an element that is neither read-only nor view-only.
    bool isCellEditable(const QModelIndex &index) const;

    // Down on the last row: a new record with the cells' defaults, and a sheet (filled with the
    // taxpayer data and recalculated) when the rows outgrow the sheets.
    AppendOutcome appendRow();
    // Up on the last row: an empty last record goes, and the last sheet with it when no row is
    // left on it, it holds nothing but defaults and another sheet remains.
    RemoveOutcome removeLastRowIfEmpty();
    // Re-reads every value (after an edit through a view or a recalculation).
    void refresh();

    // Fills the taxpayer data of a newly added sheet; none by default.
    using TaxpayerRefresh = std::function<void(Form &form, int sheet)>;
    void setTaxpayerRefresh(TaxpayerRefresh refresh) { m_taxpayerRefresh = std::move(refresh); }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // The input checks of the element and its on-exit formula, then the store; false (nothing
    // stored) when either refuses. lastError() tells why.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    const QString &lastError() const { return m_lastError; }

private:
    QList<int> recordIds() const;
    bool lastSheetDisposable() const;

    MultiRowForm &m_form;
    QStringList m_titles;
    QList<BaseElement *> m_elements; // bound cells in column order
    QList<int> m_ids; // row-table ids, read at every refresh
    TaxpayerRefresh m_taxpayerRefresh;
    QString m_lastError;
};

} // namespace orva

#pragma once
// The fill wizard of a multi-row form: the form's rows as one grid, each cell edited with the
// element's own view laid over it, so the same key filters and exit checks apply as on the
// page. Down on the last row adds a row (and a sheet when needed), Up on an empty last row
// removes it.

#include "ui/models/listwizardmodel.h"

#include <QDialog>
#include <QModelIndex>
#include <QPointer>

class QTableView;

namespace orva {

class BoundView;
class Form;
class MultiRowForm;
class TShowControler;
class ViewPrompts;

struct ListWizardOptions
{
    // Where the wizard's boxes go; the presenter's prompts when null.
    ViewPrompts *prompts = nullptr;
    // Fills the taxpayer data of a sheet the wizard added.
    ListWizardModel::TaxpayerRefresh taxpayerRefresh;
};

// Opens the wizard modally on `form` of the presenter's document and answers whether anything
// was changed; the caller shows its page again afterwards. False without opening for a form
// that is not a multi-row form (the caller shows its notice) and when the row header cannot
// be read (the error is shown through the prompts).
bool OpenListWizard(
    QWidget *parent, TShowControler &presenter, Form &form, const ListWizardOptions &options = {});

class TListWizard : public QDialog
{
    Q_OBJECT

public:
    // Throws OrvaError when the form's row header is missing or malformed.
    TListWizard(QWidget *parent, TShowControler &presenter, MultiRowForm &form,
        const ListWizardOptions &options = {});
    ~TListWizard() override;

    ListWizardModel &model() { return *m_model; }
    QTableView *grid() const { return m_grid; }
    // The open cell editor; null while the grid has the input.
    BoundView *editor() const;
    // Whether the user changed a value, a row or a sheet.
    bool changed() const { return m_changed; }

    // Opens the editor over the current cell; `typed` is the key that started the edit, fed to
    // the editor as input. False when the cell takes no input.
    bool startEditing(const QKeyEvent *typed = nullptr);
    // Enter in the editor: its checks run and the value is stored; the grid then moves on.
    // False (the editor stays) when a check refused the value.
    bool finishEditing();
    // Escape in the editor: the grid gets the input back, nothing is stored.
    void cancelEditing();
    // Down and Up on the last row.
    void appendRow();
    void removeLastRow();

    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool gridKey(QKeyEvent *event);
    bool editorKey(QKeyEvent *event);
    void closeEditor();
    void moveOn();
    void setCurrent(int row, int column);
    void placeEditor();
    void showSheet(int sheet);

    TShowControler &m_presenter;
    MultiRowForm &m_form;
    ViewPrompts &m_prompts;
    std::unique_ptr<ListWizardModel> m_model;
    QTableView *m_grid = nullptr;
    QPointer<QWidget> m_editorWidget;
    BoundView *m_editor = nullptr;
    int m_editedRow = -1;
    int m_editedColumn = -1;
    QString m_valueBefore;
    bool m_changed = false;
};

} // namespace orva

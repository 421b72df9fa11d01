#pragma once
// The windows of the document window's "import rows" and "export rows": the preview of a file
// of rows with the choice of the form's element for each of its columns, and the file
// dialogs, questions, progress and report, as RowImportPrompts.

#include "bulkfill/rowimportflow.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressDialog;
class QPushButton;
class QTableWidget;

namespace orva {

class RowImportDialog : public QDialog
{
    Q_OBJECT

public:
    // How many rows of the file the preview shows.
    static constexpr int kPreviewRows = 20;

    // The file's first rows under a header of choices: one per column, the elements of
    // `columns` or "do not load", set as `proposed` says; `problem`, when given, is shown.
    RowImportDialog(const RowFile &file, const QList<BaseElement *> &columns,
        const MappingChoice &proposed, const QString &problem, QWidget *parent = nullptr);

    // The choice as made in the dialog.
    MappingChoice choice() const;

    QTableWidget *preview() const { return m_preview; }
    // The choice of column `column` of the file.
    QComboBox *columnChoice(int column) const { return m_choices.value(column); }
    QCheckBox *appendBox() const { return m_append; }
    QLabel *problemLabel() const { return m_problem; }
    QPushButton *okButton() const { return m_ok; }

private:
    void checkChoice();

    const RowFile &m_file;
    QList<BaseElement *> m_columns;
    QTableWidget *m_preview;
    QList<QComboBox *> m_choices;
    QCheckBox *m_append;
    QLabel *m_problem;
    QPushButton *m_ok;
};

// The prompts of the import and export commands as windows over `parent`.
class WidgetRowImportPrompts : public RowImportPrompts
{
public:
    explicit WidgetRowImportPrompts(QWidget *parent);
    ~WidgetRowImportPrompts() override;

    QString chooseImportFile() override;
    std::optional<MappingChoice> chooseMapping(const RowFile &file,
        const QList<BaseElement *> &columns, const MappingChoice &proposed,
        const QString &problem) override;
    bool confirmReplace(int filledRows, bool sheets) override;
    bool progress(int done, int total) override;
    void showReport(const ImportReport &report) override;
    void showError(const QString &message) override;
    QString chooseExportFile() override;

protected:
    QWidget *parent() const { return m_parent; }

private:
    QWidget *m_parent;
    std::unique_ptr<QProgressDialog> m_progress;
};

// The texts of the commands, in the current language.
QString importRowsCommandText();
QString exportRowsCommandText();
// Shown when the current form has no rows to import into or export.
QString rowsOnlyInListFormsText();

} // namespace orva

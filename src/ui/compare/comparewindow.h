#pragma once
// The differences of two documents in a window: totals first, then form by form and page by
// page; activating a line shows the value in its document, and the list prints (preview,
// PDF) or goes to CSV.

#include "compare/documentcompare.h"
#include "formula/checkreport.h"
#include "ui/models/differencesmodel.h"
#include "ui/prompts/windowprompts.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QTreeView;

namespace orva {

class Report;
class TDocumentData;

// The differences as a report of the home's template Reports/compare.xml. ReportError when the
// template does not read.
Report comparisonReport(const QString &homeFolder, const DocumentComparison &comparison);

// Where the document window finds the value of `difference` in `document`: at its place in
// the first document compared (`inBefore`) or in the second.
CheckPlace differenceCheckPlace(
    const TDocumentData &document, const DocumentDifference &difference, bool inBefore);

class TfmCompare : public QWidget
{
    Q_OBJECT

public:
    // `homeFolder` holds the report template. Shows a value on activation through `show`
    // (false: it could not be shown); without it the lines only list.
    TfmCompare(DocumentComparison comparison, QString homeFolder, WindowPrompts prompts,
        QWidget *parent = nullptr);

    DifferencesModel &model() { return m_model; }
    QTreeView *view() const { return m_view; }
    void setShowDifference(std::function<bool(const DocumentDifference &)> show);

    // Shows the value of line `index`; false on a heading or when it could not be shown.
    bool activate(const QModelIndex &index);
    // The report in its preview (print, PDF, CSV of the band).
    void printCommand();
    // Every field of every difference to a CSV file the user chooses.
    void exportCommand();
    void retranslate();

    // A window of its own over `parent`, deleted when closed, shown.
    static TfmCompare *open(DocumentComparison comparison, const QString &homeFolder,
        std::function<bool(const DocumentDifference &)> show, QWidget *parent);

protected:
    void changeEvent(QEvent *event) override;

private:
    // The "sheet, row" column wide enough for the places of the lines listed.
    void fitPlaceColumn();

private:
    DifferencesModel m_model;
    QString m_homeFolder;
    WindowPrompts m_prompts;
    std::function<bool(const DocumentDifference &)> m_show;
    QLabel *m_files = nullptr;
    QLabel *m_summary = nullptr;
    QTreeView *m_view = nullptr;
    QPushButton *m_print = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_close = nullptr;
};

} // namespace orva

#pragma once
// The preview of a filled report: its pages as they will print, page by page, with printing
// after the print dialog and saving as PDF or as CSV (the data band).

#include "report/report.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPrinter;
class QPrintPreviewWidget;

namespace orva {

class ReportPreview : public QDialog
{
    Q_OBJECT

public:
    // `report` is copied; the caption is the caller's (as text 458).
    ReportPreview(const Report &report, const QString &caption, QWidget *parent = nullptr);
    ~ReportPreview() override;

    const Report &report() const { return m_report; }
    int currentPage() const;
    int pageCount() const;

public Q_SLOTS:
    void nextPage();
    void previousPage();
    // The print dialog, then the report on the printer chosen there.
    void printWithDialog();
    void savePdf();
    void saveCsv();

private:
    void updatePageLabel();

    Report m_report;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget *m_view = nullptr;
    QLabel *m_pageLabel = nullptr;
};

} // namespace orva

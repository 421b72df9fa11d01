/*
 * Shows a copy of the report in a print preview widget bound to a high-resolution printer that the
 * dialog owns. The widget's paintRequested signal makes the report print itself onto the printer
 * the widget passes in, so the preview pages come from the same print path as real printing.
 * Toolbar actions page through the preview, zoom, print on a separate printer chosen in the print
 * dialog, or write PDF or CSV to a file the user picks. Each report call that throws OrvaError is
 * caught and shown in a critical message box, and the dialog stays open.
 */
#include "ui/report/reportpreview.h"

#include "foundation/texts/resourcestr.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QVBoxLayout>

namespace orva {

namespace {

constexpr StringId kPrint = 392;
constexpr StringId kPreviousPage = 456;
constexpr StringId kNextPage = 457;
constexpr StringId kSavePdf = 160140;
constexpr StringId kSaveCsv = 160141;
constexpr StringId kPageOf = 160142;
constexpr StringId kZoomIn = 160143;
constexpr StringId kZoomOut = 160144;
constexpr StringId kReportError = 160145;

} // namespace

ReportPreview::ReportPreview(const Report &report, const QString &caption, QWidget *parent)
    : QDialog(parent)
    , m_report(report)
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setWindowTitle(caption);
    // Full-page mode and the layout's name as document name are set the same way on the printer in
    // printWithDialog.
    m_printer->setFullPage(true);
    m_printer->setDocName(report.layout().name);

    auto *toolBar = new QToolBar(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    // The widget keeps only a raw pointer to the printer; m_printer owns it.
    m_view = new QPrintPreviewWidget(m_printer.get(), this);
    layout->addWidget(m_view, 1);
    // The preview is drawn by the report's own print, so whatever print produces is what the user
    // sees. A failure here is shown under the window title, not under kReportError as the other
    // actions do.
    connect(m_view, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter *printer) {
        try {
            m_report.print(*printer);
        } catch (const OrvaError &error) {
            QMessageBox::critical(this, windowTitle(), error.message());
        }
    });
    // previewChanged keeps the page label in step with the widget whenever it lays the pages out
    // again.
    connect(m_view, &QPrintPreviewWidget::previewChanged, this, &ReportPreview::updatePageLabel);

    QAction *print = toolBar->addAction(GetString(kPrint), this, &ReportPreview::printWithDialog);
    print->setShortcut(QKeySequence::Print);
    print->setObjectName(QStringLiteral("print"));
    toolBar->addSeparator();
    QAction *previous
        = toolBar->addAction(GetString(kPreviousPage), this, &ReportPreview::previousPage);
    previous->setShortcut(QKeySequence(Qt::Key_PageUp));
    m_pageLabel = new QLabel(toolBar);
    m_pageLabel->setContentsMargins(8, 0, 8, 0);
    toolBar->addWidget(m_pageLabel);
    QAction *next = toolBar->addAction(GetString(kNextPage), this, &ReportPreview::nextPage);
    next->setShortcut(QKeySequence(Qt::Key_PageDown));
    toolBar->addSeparator();
    // The zoom actions have the preview widget as their context, so they go away together with it.
    QAction *zoomIn = toolBar->addAction(GetString(kZoomIn), m_view, [this] { m_view->zoomIn(); });
    zoomIn->setShortcut(QKeySequence::ZoomIn);
    QAction *zoomOut
        = toolBar->addAction(GetString(kZoomOut), m_view, [this] { m_view->zoomOut(); });
    zoomOut->setShortcut(QKeySequence::ZoomOut);
    toolBar->addSeparator();
    toolBar->addAction(GetString(kSavePdf), this, &ReportPreview::savePdf)
        ->setObjectName(QStringLiteral("savePdf"));
    QAction *csv = toolBar->addAction(GetString(kSaveCsv), this, &ReportPreview::saveCsv);
    csv->setObjectName(QStringLiteral("saveCsv"));
    // CSV export is offered only for layouts that have a data band.
    csv->setEnabled(report.layout().hasBand);

    m_view->setZoomMode(QPrintPreviewWidget::FitInView);
    resize(900, 1000);
    // Sets the label once before the widget has produced its first preview; previewChanged updates
    // it afterwards.
    updatePageLabel();
}

ReportPreview::~ReportPreview() = default;

int ReportPreview::currentPage() const
{
    return m_view->currentPage();
}

int ReportPreview::pageCount() const
{
    return m_view->pageCount();
}

void ReportPreview::nextPage()
{
    // Pages count from 1: on page 3 of 5 this asks for page 4, and the label is then refreshed
    // directly.
    m_view->setCurrentPage(m_view->currentPage() + 1);
    updatePageLabel();
}

void ReportPreview::previousPage()
{
    m_view->setCurrentPage(m_view->currentPage() - 1);
    updatePageLabel();
}

void ReportPreview::updatePageLabel()
{
    // The two arguments are the current page and the page count in that order, e.g. "3" and "5".
    m_pageLabel->setText(GetFormattedString(kPageOf,
        { QString::number(m_view->currentPage()), QString::number(m_view->pageCount()) }));
}

void ReportPreview::printWithDialog()
{
    // A local printer is used so that the settings chosen in the print dialog leave the preview's
    // printer untouched.
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(m_report.layout().name);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(GetString(kPrint));
    // A cancelled print dialog prints nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        m_report.print(printer);
    } catch (const OrvaError &error) {
        QMessageBox::critical(this, GetString(kReportError), error.message());
    }
}

void ReportPreview::savePdf()
{
    // The suggested file name is the layout's name plus ".pdf"; an empty path means the user
    // cancelled the file dialog.
    const QString path = QFileDialog::getSaveFileName(
        this, GetString(kSavePdf), m_report.layout().name + QStringLiteral(".pdf"),
        QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    try {
        m_report.writePdf(path);
    } catch (const OrvaError &error) {
        QMessageBox::critical(this, GetString(kReportError), error.message());
    }
}

void ReportPreview::saveCsv()
{
    // Same flow as savePdf, with ".csv" as the suggested extension and writeCsv as the writer.
    const QString path = QFileDialog::getSaveFileName(
        this, GetString(kSaveCsv), m_report.layout().name + QStringLiteral(".csv"),
        QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    try {
        m_report.writeCsv(path);
    } catch (const OrvaError &error) {
        QMessageBox::critical(this, GetString(kReportError), error.message());
    }
}

} // namespace orva

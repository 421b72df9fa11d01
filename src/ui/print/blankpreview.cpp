/*
 * Print preview for blank printing, in which the user shifts and stretches the print (the
 * calibration) before printing. The constructor lays out every item once to count its printed
 * parts and keeps one (item, part) pair per preview page. `BlankPagePanel` lays out the current
 * pair again on each paint, with the current calibration and the printer's resolution. The move
 * buttons and scale boxes edit `m_calibration` and repaint; paging and zoom resize the panel
 * inside the scroll area; printing lays out all items again for the printer and sends the chosen
 * range. The edited calibration stays in the dialog.
 */
#include "blankpreview.h"

#include "document/form.h"
#include "foundation/texts/resourcestr.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace orva {

namespace {

// One step of the scale boxes; it matches their three decimals.
constexpr double kScaleStep = 0.001;
// Space left around the page in the viewport for the two fitted zooms.
constexpr int kPanelMargin = 8;

// `Zoom` values 0–6 index this table in the zoom combo's item order, so 2 gives 100%. The fitted
// zooms fall past the table and give 0, but `layoutPanel` handles them before calling this.
int percentOf(BlankPreviewDialog::Zoom zoom)
{
    static const int percents[] = { 200, 150, 100, 75, 50, 25, 10 };
    const int index = int(zoom);
    return index < int(std::size(percents)) ? percents[index] : 0;
}

// For PDF output, the file name stands in as the device name.
QString deviceNameOf(const QPrinter &printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return printer.outputFileName();
    return printer.printerName();
}

} // namespace

// The white page: the printer's page mapped onto the panel, with the print's 50/49 stretch.
class BlankPagePanel : public QWidget
{
public:
    explicit BlankPagePanel(BlankPreviewDialog &dialog, QWidget *parent)
        : QWidget(parent)
        , m_dialog(dialog)
    {
        setAutoFillBackground(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        painter.setPen(Qt::black);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
        const PrintedPage page = m_dialog.currentLayout();
        // The smaller of the two resolutions gives the page's pixel size, which is mapped onto the
        // panel's rectangle.
        const int dpi = std::min(page.device.dpiX, page.device.dpiY);
        const QSize dots = m_dialog.printer().pageLayout().fullRectPixels(dpi).size();
        painter.setRenderHint(QPainter::Antialiasing);
        applyPageMapping(painter, dots, rect(), stretchOf(PrintMode::Blank));
        paintPage(painter, page);
    }

private:
    BlankPreviewDialog &m_dialog;
};

// `m_pages` holds (item index, part) pairs. `m_current` indexes it, and `pageCount()` is the basis
// for paging and the printed ranges.
BlankPreviewDialog::BlankPreviewDialog(
    QList<PrintItem> items, const BlankCalibration &calibration, QWidget *parent)
    : QDialog(parent)
    , m_items(std::move(items))
    , m_calibration(calibration)
    , m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    // A page's rows may continue on further printed pages; they are previewed one by one.
    for (int i = 0; i < int(m_items.size()); ++i) {
        const PrintItem &item = m_items.at(i);
        // The parts are counted from a layout at 100×100.
        const int parts
            = int(layoutPages(*item.page, item.sheet, PrintMode::Blank, { 100, 100 }, m_calibration)
                      .size());
        // For example, items with 1 and 3 parts give the pages (0,0), (1,0), (1,1) and (1,2).
        for (int part = 0; part < parts; ++part)
            m_pages.append({ i, part });
    }
    setWindowTitle(GetStringOr(458, QStringLiteral("Предварительный просмотр")));
    setMinimumSize(164, 277);
    m_printer->setPageSize(QPageSize(QPageSize::A4));
    // Full-page mode measures from the paper's edge, not from the printable margins.
    m_printer->setFullPage(true);
    QToolBar *toolBar = buildToolBar();

    m_scroll = new QScrollArea(this);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_panel = new BlankPagePanel(*this, m_scroll);
    m_scroll->setWidget(m_panel);
    // Not resizable: `layoutPanel` fixes the panel's size for each zoom.
    m_scroll->setWidgetResizable(false);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar);
    layout->addWidget(m_scroll, 1);
    layout->addWidget(m_status);
    // As large as the page wants, but never larger than the screen it opens on.
    QSize size(900, 1000);
    // 900×1000, capped at 90% of the screen's available area. For example, 1040 available pixels
    // in height cap the height at 936.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);
    // Runs last because it needs the status label, the paging buttons and the scroll area.
    updatePage();
}

// The moves, the scales, printing, zoom and paging.
QToolBar *BlankPreviewDialog::buildToolBar()
{
    auto *toolBar = new QToolBar(this);
    const auto button = [&](const char *name, int hint, const QString &fallback,
                            const QString &text, void (BlankPreviewDialog::*slot)()) {
        auto *tool = new QToolButton(toolBar);
        tool->setObjectName(QLatin1String(name));
        tool->setText(text);
        tool->setToolTip(GetStringOr(hint, fallback));
        // Held buttons repeat for moves and paging; print and the two dialogs fire once.
        tool->setAutoRepeat(slot != &BlankPreviewDialog::print
            && slot != &BlankPreviewDialog::printWithDialog
            && slot != &BlankPreviewDialog::printerSetup);
        connect(tool, &QToolButton::clicked, this, slot);
        toolBar->addWidget(tool);
        return tool;
    };
    button("DownBtn", 720, QStringLiteral("Сдвинуть вниз"), QStringLiteral("↓"),
        &BlankPreviewDialog::moveDown);
    button("UpBtn", 719, QStringLiteral("Сдвинуть вверх"), QStringLiteral("↑"),
        &BlankPreviewDialog::moveUp);
    button("LtBtn", 722, QStringLiteral("Сдвинуть влево"), QStringLiteral("←"),
        &BlankPreviewDialog::moveLeft);
    button("RtBtn", 721, QStringLiteral("Сдвинуть вправо"), QStringLiteral("→"),
        &BlankPreviewDialog::moveRight);
    const auto spin = [&](const char *name, int hint, const QString &fallback, double value) {
        auto *box = new QDoubleSpinBox(toolBar);
        box->setObjectName(QLatin1String(name));
        box->setDecimals(3);
        // The scales are limited to 0.5–2.0, with three decimals.
        box->setRange(0.5, 2.0);
        box->setSingleStep(kScaleStep);
        box->setValue(value);
        box->setToolTip(GetStringOr(hint, fallback));
        toolBar->addWidget(box);
        return box;
    };
    m_scaleY
        = spin("RxSpinEd_Y", 744, QStringLiteral("Смещение по вертикали"), m_calibration.yScale);
    m_scaleX
        = spin("RxSpinEd_X", 745, QStringLiteral("Смещение по горизонтали"), m_calibration.xScale);
    // Connected after `setValue`, so the initial values do not trigger a recalibration.
    connect(m_scaleX, &QDoubleSpinBox::valueChanged, this, &BlankPreviewDialog::setScaleX);
    connect(m_scaleY, &QDoubleSpinBox::valueChanged, this, &BlankPreviewDialog::setScaleY);
    toolBar->addSeparator();
    button("tbtPrint", 392, QStringLiteral("Печать"), QStringLiteral("Печать"),
        &BlankPreviewDialog::print);
    button("tbtPrinterSetupDialog", 454, QStringLiteral("Настройка принтера"),
        QStringLiteral("Принтер…"), &BlankPreviewDialog::printerSetup);
    button("tbtPrintDialog", 453, QStringLiteral("Параметры печати"), QStringLiteral("Печать…"),
        &BlankPreviewDialog::printWithDialog);
    toolBar->addWidget(buildZoomBox(toolBar));
    m_previous = button("tbtPrevPage", 456, QStringLiteral("Предыдущая страница"),
        QStringLiteral("◀"), &BlankPreviewDialog::previousPage);
    m_next = button("tbtNextPage", 457, QStringLiteral("Следующая страница"), QStringLiteral("▶"),
        &BlankPreviewDialog::nextPage);
    return toolBar;
}

QComboBox *BlankPreviewDialog::buildZoomBox(QToolBar *toolBar)
{
    auto *zoom = new QComboBox(toolBar);
    zoom->setObjectName(QStringLiteral("tbtScale"));
    zoom->setToolTip(GetStringOr(455, QStringLiteral("Масштаб")));
    zoom->addItems({ QStringLiteral("200%"), QStringLiteral("150%"), QStringLiteral("100%"),
        QStringLiteral("75%"), QStringLiteral("50%"), QStringLiteral("25%"), QStringLiteral("10%"),
        QStringLiteral("По ширине страницы"), QStringLiteral("Страница целиком") });
    // The combo's items follow the `Zoom` values, so the index converts straight to `Zoom`.
    zoom->setCurrentIndex(int(m_zoom));
    connect(
        zoom, &QComboBox::currentIndexChanged, this, [this](int index) { setZoom(Zoom(index)); });
    return zoom;
}

BlankPreviewDialog::~BlankPreviewDialog() = default;

DeviceResolution BlankPreviewDialog::printerResolution() const
{
    const int dpi = m_printer->resolution();
    return { dpi, dpi };
}

PrintedPage BlankPreviewDialog::currentLayout() const
{
    // With no pages, an empty page at the printer's resolution is painted.
    if (m_pages.isEmpty())
        return PrintedPage { {}, 1, PageOrientation::Unchanged, printerResolution(), {} };
    const auto &[index, part] = m_pages.at(m_current);
    const PrintItem &item = m_items.at(index);
    // The current part is laid out again with the current calibration. `value(part)` gives a
    // default page if the layout now has fewer parts.
    return layoutPages(*item.page, item.sheet, PrintMode::Blank, printerResolution(), m_calibration)
        .value(part);
}

QList<PrintedPage> BlankPreviewDialog::layoutAll(const DeviceResolution &device) const
{
    return layoutPlan(m_items, PrintMode::Blank, device, m_calibration);
}

void BlankPreviewDialog::printAllTo(QPagedPaintDevice &device, const QString &deviceName) const
{
    const int dpi = device.logicalDpiY();
    // Lays out for the device's logical resolution.
    printPages(device, deviceName, layoutAll({ device.logicalDpiX(), dpi }), PageStretch::Blank);
}

void BlankPreviewDialog::moveLeft()
{
    // The offsets change by one unit per click or auto-repeat; the scales are left alone.
    --m_calibration.xOffset;
    calibrationChanged();
}

void BlankPreviewDialog::moveRight()
{
    ++m_calibration.xOffset;
    calibrationChanged();
}

void BlankPreviewDialog::moveUp()
{
    --m_calibration.yOffset;
    calibrationChanged();
}

void BlankPreviewDialog::moveDown()
{
    ++m_calibration.yOffset;
    calibrationChanged();
}

void BlankPreviewDialog::setScaleX(double scale)
{
    m_calibration.xScale = scale;
    calibrationChanged();
}

void BlankPreviewDialog::setScaleY(double scale)
{
    m_calibration.yScale = scale;
    calibrationChanged();
}

// Signals are blocked so that writing the boxes does not call `setScaleX`/`setScaleY` back and
// repeat this update.
void BlankPreviewDialog::calibrationChanged()
{
    m_scaleX->blockSignals(true);
    m_scaleY->blockSignals(true);
    m_scaleX->setValue(m_calibration.xScale);
    m_scaleY->setValue(m_calibration.yScale);
    m_scaleX->blockSignals(false);
    m_scaleY->blockSignals(false);
    m_panel->update();
}

void BlankPreviewDialog::nextPage()
{
    // Clamped to the last page; with no pages it stays at 0.
    m_current = std::min(m_current + 1, std::max(0, pageCount() - 1));
    updatePage();
}

void BlankPreviewDialog::previousPage()
{
    m_current = std::max(m_current - 1, 0);
    updatePage();
}

void BlankPreviewDialog::setZoom(Zoom zoom)
{
    m_zoom = zoom;
    layoutPanel();
}

void BlankPreviewDialog::updatePage()
{
    // The total is at least 1, so an empty preview reads as page 1 of 1.
    const QStringList numbers
        = { QString::number(m_current + 1), QString::number(std::max(1, pageCount())) };
    m_status->setText(
        GetStringOr(724, formatText(QStringLiteral("Страница %d из %d"), numbers), numbers));
    m_previous->setEnabled(m_current > 0);
    m_next->setEnabled(m_current + 1 < pageCount());
    // Each new page is shown from its top-left corner.
    m_scroll->horizontalScrollBar()->setValue(0);
    m_scroll->verticalScrollBar()->setValue(0);
    layoutPanel();
    m_panel->update();
}

void BlankPreviewDialog::layoutPanel()
{
    // The aspect ratio comes from the paper size in inches. For example, A4 is 8.27×11.69 in,
    // which gives about 1.414.
    const QSizeF page = m_printer->pageLayout().fullRect(QPageLayout::Inch).size();
    if (page.isEmpty())
        return;
    const double aspect = page.height() / page.width();
    QSize size;
    const QSize client = m_scroll->viewport()->size();
    switch (m_zoom) {
    // Fills the viewport's width less the margins, never below 16 pixels; the height follows from
    // the aspect ratio.
    case Zoom::PageWidth: {
        const int width = std::max(16, client.width() - 2 * kPanelMargin);
        size = QSize(width, int(width * aspect));
        break;
    }
    case Zoom::WholePage: {
        // Fits the height first, then caps the width at the viewport's width and derives the
        // height again, so the whole page fits both ways.
        const int height = std::max(16, client.height() - 2 * kPanelMargin);
        const int width = std::min(int(height / aspect), client.width() - 2 * kPanelMargin);
        size = QSize(std::max(16, width), int(std::max(16, width) * aspect));
        break;
    }
    default: {
        // For example, A4 at 96 dpi and 100% is 793 pixels wide and 1121 high.
        const int width = int(page.width() * logicalDpiX() * percentOf(m_zoom) / 100.0);
        size = QSize(width, int(width * aspect));
        break;
    }
    }
    m_panel->setFixedSize(size);
}

void BlankPreviewDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Only the fitted zooms depend on the viewport's size.
    if (m_zoom == Zoom::PageWidth || m_zoom == Zoom::WholePage)
        layoutPanel();
}

void BlankPreviewDialog::keyPressEvent(QKeyEvent *event)
{
    QScrollBar *vertical = m_scroll->verticalScrollBar();
    QScrollBar *horizontal = m_scroll->horizontalScrollBar();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_PageUp:
        // With Ctrl, Page Up and Page Down jump to the top or bottom; without it they move one
        // page step.
        vertical->setValue(ctrl ? vertical->minimum() : vertical->value() - vertical->pageStep());
        break;
    case Qt::Key_PageDown:
        vertical->setValue(ctrl ? vertical->maximum() : vertical->value() + vertical->pageStep());
        break;
    case Qt::Key_Up:
        vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Down:
        vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        break;
    case Qt::Key_Home:
        horizontal->setValue(horizontal->minimum());
        if (ctrl)
            vertical->setValue(vertical->minimum());
        break;
    case Qt::Key_End:
        horizontal->setValue(horizontal->maximum());
        if (ctrl)
            vertical->setValue(vertical->maximum());
        break;
    case Qt::Key_Left:
        horizontal->triggerAction(
            ctrl ? QAbstractSlider::SliderPageStepSub : QAbstractSlider::SliderSingleStepSub);
        break;
    case Qt::Key_Right:
        horizontal->triggerAction(
            ctrl ? QAbstractSlider::SliderPageStepAdd : QAbstractSlider::SliderSingleStepAdd);
        break;
    default:
        QDialog::keyPressEvent(event);
    }
}

void BlankPreviewDialog::printPagesTo(int from, int to)
{
    // All items are laid out again at the printer's resolution, so the printed range uses the
    // current calibration.
    const DeviceResolution device { m_printer->resolution(), m_printer->resolution() };
    QList<PrintedPage> pages = layoutAll(device);
    // `from` and `to` are 0-based and inclusive, hence the count `to - from + 1`.
    pages = pages.mid(from, to - from + 1);
    try {
        printPages(*m_printer, deviceNameOf(*m_printer), pages, PageStretch::Blank);
    } catch (const PrintError &error) {
        showPrintError(this, error.message());
    }
}

void BlankPreviewDialog::print()
{
    // With no pages `to` is -1, so the range asks `mid` for zero pages.
    printPagesTo(0, pageCount() - 1);
}

void BlankPreviewDialog::printWithDialog()
{
    QPrintDialog dialog(m_printer.get(), this);
    dialog.setMinMax(1, std::max(1, pageCount()));
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    int from = 0;
    int to = pageCount() - 1;
    if (m_printer->printRange() == QPrinter::PageRange) {
        // The dialog's pages are 1-based. For example, 2–5 entered with 3 pages becomes from 1 to
        // 2.
        from = std::max(0, m_printer->fromPage() - 1);
        to = std::min(pageCount() - 1, m_printer->toPage() - 1);
    }
    printPagesTo(from, to);
}

void BlankPreviewDialog::printerSetup()
{
    // Page setup can change the paper, so an accepted dialog resizes and repaints the page.
    QPageSetupDialog dialog(m_printer.get(), this);
    if (dialog.exec() == QDialog::Accepted)
        updatePage();
}

void previewBlank(QWidget *parent, const Form &form, int sheet, const BlankCalibration &calibration)
{
    // The dialog starts from a copy of the calibration; its edits are not passed back to the
    // caller.
    BlankPreviewDialog dialog(planPrintForm(form, sheet), calibration, parent);
    dialog.exec();
}

void showPrintError(QWidget *parent, const QString &message)
{
    QMessageBox::critical(parent, GetStringOr(392, QStringLiteral("Печать")), message);
}

} // namespace orva

#pragma once
// The preview of blank printing: the values of a form's pages as they land on the pre-printed
// blank, shifted and stretched with the calibration buttons and scale boxes, then printed with
// the same mapping.

#include "print/printplan.h"
#include "ui/print/printpainter.h"

#include <QDialog>
#include <QList>
#include <QPointer>

#include <memory>

class QDoubleSpinBox;
class QComboBox;
class QLabel;
class QToolBar;
class QPagedPaintDevice;
class QPrinter;
class QScrollArea;
class QToolButton;

namespace orva {

class BlankPagePanel;

class BlankPreviewDialog : public QDialog
{
    Q_OBJECT

public:
    // Scale choices, in the order of the scale menu.
    enum class Zoom { P200, P150, P100, P75, P50, P25, P10, PageWidth, WholePage };

    BlankPreviewDialog(
        QList<PrintItem> items, const BlankCalibration &calibration, QWidget *parent = nullptr);
    ~BlankPreviewDialog() override;

    const BlankCalibration &calibration() const { return m_calibration; }
    int pageCount() const { return int(m_pages.size()); }
    int currentPage() const { return m_current; }
    QPrinter &printer() { return *m_printer; }
    // The current page as the panel paints it, at the printer's resolution.
    PrintedPage currentLayout() const;
    // Every page laid out with the current calibration at `device`'s resolution.
    QList<PrintedPage> layoutAll(const DeviceResolution &device) const;
    // One job of every page on `device`; PrintError naming `deviceName` when it cannot start.
    void printAllTo(QPagedPaintDevice &device, const QString &deviceName) const;

public slots:
    void moveLeft();
    void moveRight();
    void moveUp();
    void moveDown();
    void setScaleX(double scale);
    void setScaleY(double scale);
    void nextPage();
    void previousPage();
    void setZoom(Zoom zoom);
    // Prints every page on the current printer; an error box names the printer when the job
    // cannot start.
    void print();
    // The print dialog with a page range, then the chosen pages.
    void printWithDialog();
    void printerSetup();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void calibrationChanged();
    void updatePage();
    QToolBar *buildToolBar();
    QComboBox *buildZoomBox(QToolBar *toolBar);
    void layoutPanel();
    DeviceResolution printerResolution() const;
    void printPagesTo(int from, int to);

    QList<PrintItem> m_items;
    // Every previewed page: the item it prints and which of its printed pages.
    QList<QPair<int, int>> m_pages;
    BlankCalibration m_calibration;
    std::unique_ptr<QPrinter> m_printer;
    int m_current = 0;
    Zoom m_zoom = Zoom::P100;
    QScrollArea *m_scroll = nullptr;
    BlankPagePanel *m_panel = nullptr;
    QDoubleSpinBox *m_scaleX = nullptr;
    QDoubleSpinBox *m_scaleY = nullptr;
    QLabel *m_status = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
};

// The blank command of the document window: a modal preview of `form`'s pages of `sheet`,
// starting from `calibration`; adjustments last as long as the preview.
void previewBlank(
    QWidget *parent, const Form &form, int sheet, const BlankCalibration &calibration = {});

// An error box naming what could not print.
void showPrintError(QWidget *parent, const QString &message);

} // namespace orva

#pragma once
// The print layout engine: turns a page of a document into a list of drawing operations in
// device dots, for form printing (the page redrawn roughly as on screen) or blank printing
// (values only, calibrated to the pre-printed blank). Painters only execute the list.

#include <QList>
#include <QString>

#include <optional>

namespace orva {

class BaseElement;
class Page;

// Resolution of the device printed on, dots per inch.
struct DeviceResolution
{
    int dpiX = 600;
    int dpiY = 600;
    // Layout units are 100 per inch; a real factor, so 150, 360 or 720 dpi print at full size.
    double factorX() const { return dpiX / 100.0; }
    double factorY() const { return dpiY / 100.0; }
};

// Where the blank's printed values land: an offset in layout units and a stretch.
struct BlankCalibration
{
    int xOffset = 16;
    int yOffset = 22;
    double xScale = 1.037;
    double yScale = 1.018;
    bool operator==(const BlankCalibration &) const = default;
};

// Form printing maps a layout point by the factors alone; blank printing through the
// calibration. Both round to the nearest dot.
int formX(double layoutX, const DeviceResolution &device);
int formY(double layoutY, const DeviceResolution &device);
int blankX(double layoutX, const DeviceResolution &device, const BlankCalibration &calibration);
int blankY(double layoutY, const DeviceResolution &device, const BlankCalibration &calibration);

// A font by description; the painter turns points into dots at the device's resolution.
struct PrintFont
{
    QString family; // empty: the value font's family
    int pointSize = 8;
    bool bold = false;
    bool italic = false;
    bool operator==(const PrintFont &) const = default;
};

enum class PrintAlign { Left, Center, Right };

// One drawing operation; coordinates in device dots.
struct DrawOp
{
    enum class Kind {
        Box, // rectangle: outline in `pen` (when set), filled with `brush` (when set)
        Line, // from (x, y) to (x2, y2)
        Text, // `text` with its top left at (x, y)
        TextInRect, // `text` in the rectangle (x, y, width, height), aligned, maybe wrapped
    };
    Kind kind = Kind::Text;
    int x = 0;
    int y = 0;
    int width = 0; // Box, TextInRect
    int height = 0;
    int x2 = 0; // Line
    int y2 = 0;
    QString text;
    PrintFont font;
    std::optional<quint32> pen; // 0xRRGGBB
    std::optional<quint32> brush;
    quint32 colour = 0; // text colour, 0xRRGGBB
    PrintAlign align = PrintAlign::Left;
    bool wrap = false;
    // What the operation draws: "page.tag" of an element (with "#row" for a cell), "text:N"
    // for the N-th text object; lets callers and tests find an element's operations.
    QString source;
};

enum class PageOrientation { Unchanged, Portrait, Landscape };

// One printed page: its operations for one sheet, at one resolution.
struct PrintedPage
{
    QString pageCode;
    int sheet = 1;
    PageOrientation orientation = PageOrientation::Unchanged;
    DeviceResolution device;
    QList<DrawOp> ops;
    // 1 for the page as laid out; 2, 3, ... for the pages its rows continue on.
    int part = 1;
};

enum class PrintMode { Form, Blank };

// The value font of both modes: points, family.
inline constexpr int kValueFontPoints = 8;

// Every printed page of `page` for `sheet`: one, or more when the sheet's rows run past the
// paper. The rows then continue on further pages, under a copy of what stands above the first
// row (the column headings among it), and what stands below the rows follows the last row.
QList<PrintedPage> layoutPages(const Page &page, int sheet, PrintMode mode,
    const DeviceResolution &device, const BlankCalibration &calibration = {});

// The first printed page of `page` for `sheet` (the only one unless its rows run past the
// paper).
// The page as form printing draws it: text objects, boxes and values of `sheet`.
PrintedPage layoutFormPage(const Page &page, int sheet, const DeviceResolution &device);
// The page's values as blank printing draws them for `sheet`.
PrintedPage layoutBlankPage(const Page &page, int sheet, const DeviceResolution &device,
    const BlankCalibration &calibration);
PrintedPage layoutPage(const Page &page, int sheet, PrintMode mode, const DeviceResolution &device,
    const BlankCalibration &calibration = {});

// Whether an element is printed at all: no `print` attribute, and not a work element unless
// its `lbshow` is "3".
bool isPrintable(const BaseElement &element);

} // namespace orva

/*
 * Builds the fixed-size tax calendar window from hand-placed widgets: a grey header with the month
 * label, arrow buttons and weekday row, a framed area holding the month view, and two view buttons
 * below it. The constructor reads the calendar file, builds the year from its events and loads the
 * icons before any widget exists, because the month view and popup are given references to those
 * members. Changing month or view hides the popup before the month view changes. A day click
 * reaches the popup through the month view's callback. An unreadable file is reported once, after
 * the window first shows.
 */
#include "ui/calendar/calendarwindow.h"

#include "calendar/calendartexts.h"
#include "calendar/monthlayout.h"
#include "foundation/textnum.h"
#include "ui/calendar/monthview.h"
#include "ui/calendar/popupwindow.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QToolButton>

namespace orva {

namespace {

const QColor kHeaderGrey(128, 128, 128);
const QColor kButtonShadow(160, 160, 160);

void setBackground(QWidget *widget, const QColor &colour)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, Qt::white);
    widget->setPalette(palette);
}

// The pictures of the two view buttons: a small grid, and lines of a list.
QIcon viewIcon(ViewMode mode)
{
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    if (mode == ViewMode::Grid) {
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                painter.drawRect(i * 4, j * 4, 2, 2);
        }
    } else {
        for (int j = 0; j < 4; ++j)
            painter.drawLine(0, 1 + j * 3, 11, 1 + j * 3);
    }
    return QIcon(pixmap);
}

} // namespace

TForm1::TForm1(const QString &homeFolder, const TResourceStr &texts, QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_texts(texts)
    , m_file(readCalendarFile(calendarFilePath(homeFolder)))
    , m_calendar(std::make_unique<TCalendarYear>(m_file.events))
    , m_icons(CalendarIcons::load(homeFolder))
{
    setObjectName(QStringLiteral("TaxCalendar"));
    setFixedSize(kClientWidth, kClientHeight);
    QFont font = this->font();
    font.setPointSize(8);
    setFont(font);

    buildHeader();
    m_area = new QFrame(this);
    m_area->setFrameStyle(QFrame::Box | QFrame::Plain);
    m_area->setLineWidth(1);
    m_area->setGeometry(0, kHeaderHeight, kClientWidth, kAreaHeight);
    m_monthView = new TMonthRepresentation(*m_calendar, m_icons, m_texts, m_area);
    // contentsRect leaves out the area's one-pixel box border, so the month view is 250 pixels
    // wide inside the 252-pixel window.
    m_monthView->setGeometry(m_area->contentsRect());
    m_monthView->setClickCallback(
        [this](TMonthDayRepresentation *view, int day, const TDayAccountancyEventList &events,
            int year, int month,
            int weekday) { dayClicked(view, day, events, year, month, weekday); });
    buildViewButtons();
    m_popup = new TPopupWindow(m_icons, m_texts, this);

    // Only the month changes later; previousMonth and nextMonth stop at January and December, so
    // the year stays today's.
    const QDate today = Clock::current().today();
    m_year = today.year();
    m_month = today.month();
    showMonth();
    // retranslate sets every text, the month label included, after showMonth has given the month
    // view its month.
    retranslate();
}

TForm1::~TForm1() = default;

void TForm1::buildHeader()
{
    m_header = new QWidget(this);
    m_header->setGeometry(0, 0, kClientWidth, kHeaderHeight);
    setBackground(m_header, kHeaderGrey);

    m_monthLabel = new QLabel(m_header);
    QFont bold = font();
    bold.setBold(true);
    m_monthLabel->setFont(bold);
    m_monthLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The label spans x 30 to 222, between the left arrow (9 to 28) and the right arrow (227 to
    // 246).
    m_monthLabel->setGeometry(30, 10, kClientWidth - 60, 20);

    m_previous = new QToolButton(m_header);
    m_previous->setArrowType(Qt::LeftArrow);
    m_previous->setAutoRaise(true);
    m_previous->setGeometry(9, 6, 19, 22);
    connect(m_previous, &QToolButton::clicked, this, &TForm1::previousMonth);
    m_next = new QToolButton(m_header);
    m_next->setArrowType(Qt::RightArrow);
    m_next->setAutoRaise(true);
    m_next->setGeometry(227, 6, 19, 22);
    connect(m_next, &QToolButton::clicked, this, &TForm1::nextMonth);

    m_weekdayRow = new QWidget(m_header);
    m_weekdayRow->setGeometry(
        0, kHeaderHeight - kWeekdayRowHeight, kClientWidth, kWeekdayRowHeight);
    setBackground(m_weekdayRow, kButtonShadow);
    // Over the grid's columns, which start inside the calendar area's border.
    int x = 1;
    // Each label is as wide as its grid column and x then skips one pixel. This matches the month
    // view, which paints a one-pixel line after each column of the same 250-pixel width. The start
    // at 1 skips the area's border.
    for (int width : gridTrackSizes(kClientWidth - 2, kGridColumns)) {
        auto *label = new QLabel(m_weekdayRow);
        label->setFont(bold);
        label->setAlignment(Qt::AlignCenter);
        label->setGeometry(x, 0, width, kWeekdayRowHeight);
        m_weekdays.append(label);
        x += width + 1;
    }
}

void TForm1::buildViewButtons()
{
    const int top = kHeaderHeight + kAreaHeight;
    auto *group = new QButtonGroup(this);
    // Exclusive, so checking one view button unchecks the other.
    group->setExclusive(true);
    m_gridButton = new QToolButton(this);
    m_listButton = new QToolButton(this);
    // Two 18-pixel buttons one pixel apart at the right edge: left = 252 - 36 - 2 = 214, then 233,
    // ending at 251. Their top is 47 + 186 = 233, so they end at the window's height of 251.
    int left = kClientWidth - 2 * 18 - 2;
    for (QToolButton *button : { m_gridButton, m_listButton }) {
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setGeometry(left, top, 18, 18);
        button->setIconSize(QSize(12, 12));
        group->addButton(button);
        left += 19;
    }
    m_gridButton->setIcon(viewIcon(ViewMode::Grid));
    m_listButton->setIcon(viewIcon(ViewMode::List));
    m_gridButton->setChecked(true);
    connect(m_gridButton, &QToolButton::clicked, this, [this] { setViewMode(ViewMode::Grid); });
    connect(m_listButton, &QToolButton::clicked, this, [this] { setViewMode(ViewMode::List); });
}

void TForm1::previousMonth()
{
    // Nothing happens at January; the calendar shows one year only.
    if (m_month <= 1)
        return;
    --m_month;
    showMonth();
}

void TForm1::nextMonth()
{
    if (m_month >= 12)
        return;
    ++m_month;
    showMonth();
}

void TForm1::setViewMode(ViewMode mode)
{
    // The popup belongs to a day view, and the month view may replace or move that view.
    m_popup->hide();
    (mode == ViewMode::Grid ? m_gridButton : m_listButton)->setChecked(true);
    // The weekday names only sit over grid columns.
    m_weekdayRow->setVisible(mode == ViewMode::Grid);
    m_monthView->setMode(mode);
}

void TForm1::showMonth()
{
    m_popup->hide();
    m_monthLabel->setText(monthLabel(m_texts, m_year, m_month));
    m_monthView->showMonth(m_year, m_month);
}

QString TForm1::monthLabelText() const
{
    return m_monthLabel->text();
}

void TForm1::retranslate()
{
    setWindowTitle(calendarText(m_texts, kCalendarCaption));
    m_gridButton->setToolTip(calendarText(m_texts, kCalendarGridHint));
    m_listButton->setToolTip(calendarText(m_texts, kCalendarListHint));
    for (int i = 0; i < m_weekdays.size(); ++i)
        m_weekdays.at(i)->setText(weekdayShortName(m_texts, i + 1));
    m_monthLabel->setText(monthLabel(m_texts, m_year, m_month));
    m_monthView->retranslate();
    m_popup->retranslate();
}

void TForm1::dayClicked(TMonthDayRepresentation *view, int day,
    const TDayAccountancyEventList &events, int, int month, int weekday)
{
    // The year is not passed on; the popup shows day, month and weekday only.
    m_popup->popUp(view, day, month, weekday, events);
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A readable file shows nothing. m_errorShown keeps a reopened window from showing the message
    // again.
    if (m_file.isReadable() || m_errorShown)
        return;
    m_errorShown = true;
    // After the window is up, so the message stands in front of it; not modal for the program.
    QTimer::singleShot(0, this, [this] {
        // Uses the kCalendarUnreadable text with the error filled in when the texts have it, else
        // the bare error text.
        auto *box = new QMessageBox(QMessageBox::Warning, calendarText(m_texts, kCalendarCaption),
            m_texts.hasString(kCalendarUnreadable)
                ? formatText(m_texts.GetString(kCalendarUnreadable), { m_file.error })
                : m_file.error,
            QMessageBox::Ok, this);
        // open() shows the box modal for this window only, and it deletes itself once closed.
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("calendarFileError"));
        box->open();
    });
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    // Escape closes the window instead of going to the base handler.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm1::changeEvent(QEvent *event)
{
    // Every text is set again when the application's language changes.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace orva

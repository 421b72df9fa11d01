/*
 * Shows the request monitor's rows in a four-column read-only grid with a status line, and
 * refreshes them while the window is visible. Showing starts a tick that refills the grid and
 * re-arms the timer every second; hiding stops the timer, so nothing refreshes while hidden.
 * Column widths start fixed, grow to fit their contents on show and on a language change, and the
 * window widens to fit all columns.
 */
#include "ui/mainwindow/messagemonitorwindow.h"

#include "delivery/messagemonitor.h"
#include "foundation/texts/resourcestr.h"

#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orva {

namespace {

enum TextId {
    kCaption = 166700,
    kStatus = 166701,
    kColumnType = 166702,
    kColumnSent = 166703,
    kColumnInterval = 166704,
    kColumnLeft = 166705,
};

constexpr int kRefreshMs = 1000;

} // namespace

TfmMessageMonitor::TfmMessageMonitor(TMessageMonitor &monitor, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_monitor(monitor)
    , m_grid(new QTableWidget(this))
    , m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("fmMessageMonitor"));
    resize(835, 344);
    m_grid->setObjectName(QStringLiteral("sgRequests"));
    m_grid->setColumnCount(4);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->verticalHeader()->hide();
    m_grid->verticalHeader()->setDefaultSectionSize(24);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    const int widths[] = { 349, 116, 145, 199 };
    for (int column = 0; column < 4; ++column)
        m_grid->setColumnWidth(column, widths[column]);
    m_status->setWordWrap(true);
    auto *statusBar = new QStatusBar(this);
    statusBar->setSizeGripEnabled(false);
    statusBar->addWidget(m_status, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_grid);
    layout->addWidget(statusBar);
    // Texts are set by retranslate at the end, so the same code serves construction and a language
    // change.
    retranslate();
}

QString TfmMessageMonitor::statusText() const
{
    return m_status->text();
}

void TfmMessageMonitor::retranslate()
{
    setWindowTitle(GetStringOr(kCaption, QStringLiteral("Блокировка повторных запросов")));
    m_status->setText(GetStringOr(kStatus, QStringLiteral("Повторная отправка данных запросов заблокирована. "
                                                          "Дождитесь ответа с сервера или окончания времени блокировки")));
    m_grid->setHorizontalHeaderLabels({ GetStringOr(kColumnType, QStringLiteral("Тип сообщения")),
                                        GetStringOr(kColumnSent, QStringLiteral("Время отправки")),
                                        GetStringOr(kColumnInterval, QStringLiteral("Интервал блокировки, мин")),
                                        GetStringOr(kColumnLeft, QStringLiteral("Оставшееся время блокировки, мин.")) });
}

void TfmMessageMonitor::RefreshGrid()
{
    const QList<QStringList> rows = m_monitor.GridRows();
    // setRowCount drops surplus rows; value() yields an empty string for a row with fewer than
    // four cells, so every cell still gets an item.
    m_grid->setRowCount(int(rows.size()));
    for (int row = 0; row < rows.size(); ++row)
        for (int column = 0; column < 4; ++column)
            m_grid->setItem(row, column, new QTableWidgetItem(rows.at(row).value(column)));
}

void TfmMessageMonitor::widenToContents()
{
    // The columns open wide enough for their header and their text; after that the user's
    // widths stay.
    for (int column = 0; column < m_grid->columnCount(); ++column) {
        const int width = m_grid->columnWidth(column);
        m_grid->resizeColumnToContents(column);
        if (m_grid->columnWidth(column) < width)
            m_grid->setColumnWidth(column, width);
    }
}

void TfmMessageMonitor::tick()
{
    RefreshGrid();
    // Each tick re-arms the timer with itself, giving a refresh every kRefreshMs until hideEvent
    // stops it.
    m_timer.start(kRefreshMs, [this] { tick(); });
}

void TfmMessageMonitor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    tick();
    widenToContents();
    // The needed width is both frames, the vertical scroll bar and every column; the window only
    // grows. E.g. the preset columns sum to 809, so the default 835 is enlarged only if frames and
    // bar add more than 26 or the columns were widened.
    int needed = 2 * m_grid->frameWidth() + m_grid->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < m_grid->columnCount(); ++column)
        needed += m_grid->columnWidth(column);
    if (width() < needed)
        resize(needed, height());
}

void TfmMessageMonitor::hideEvent(QHideEvent *event)
{
    m_timer.stop();
    QWidget::hideEvent(event);
}

void TfmMessageMonitor::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        // After new header texts the columns widen again, so a longer translation is not cut off;
        // user widths never shrink here.
        widenToContents();
    }
    QWidget::changeEvent(event);
}

} // namespace orva

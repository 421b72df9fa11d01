#pragma once
// The window of the requests that may not be repeated yet: what was sent, when, how long it
// blocks and how long it still does. While shown it refreshes once a second; closing hides it.

#include "foundation/steadytime.h"

#include <QWidget>

class QLabel;
class QTableWidget;

namespace orva {

class TMessageMonitor;

class TfmMessageMonitor : public QWidget
{
    Q_OBJECT
public:
    explicit TfmMessageMonitor(TMessageMonitor &monitor, QWidget *parent = nullptr);

    QTableWidget *grid() const { return m_grid; }
    QString statusText() const;
    // Drops expired requests and fills the grid anew.
    void RefreshGrid();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void tick();
    void widenToContents();

    TMessageMonitor &m_monitor;
    QTableWidget *m_grid;
    QLabel *m_status;
    SteadyTimer m_timer;
};

} // namespace orva

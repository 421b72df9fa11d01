#pragma once
// The warning about new notices ("Извещение") shown after the main window appears: the
// notices for which an advice can be obtained, with a request for them or "later". However it
// closes, the new notices it showed count as shown from then on.

#include "ui/prompts/windowprompts.h"

#include <QDialog>
#include <QList>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace orva {

class TRemoteNoticeList;
struct TNotice;

class TfmNoticeWarning : public QDialog
{
    Q_OBJECT

public:
    TfmNoticeWarning(TRemoteNoticeList &list, QList<TNotice *> notices, WindowPrompts prompts,
        QWidget *parent = nullptr);

    QTreeWidget *grid() const { return m_grid; }
    QPushButton *requestButton() const { return m_request; }
    QPushButton *laterButton() const { return m_later; }

    // "Запросить уведомление": requests the advices of the listed notices, then closes.
    void requestCommand();
    // The listed new notices become shown and the list is saved when any changed.
    void done(int result) override;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    TRemoteNoticeList &m_list;
    QList<TNotice *> m_notices;
    WindowPrompts m_prompts;
    QLabel *m_text = nullptr;
    QTreeWidget *m_grid = nullptr;
    QPushButton *m_request = nullptr;
    QPushButton *m_later = nullptr;
    bool m_closed = false;
};

} // namespace orva

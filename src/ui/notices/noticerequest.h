#pragma once
// "Запрос уведомления": the request of an advice by the taxpayer's number and the notice's
// number, with the questions before an advice already received is asked for again.

#include "ui/prompts/windowprompts.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace orva {

class TRemoteNoticeList;
struct TNotice;

// The question before asking again for the advice of `notice` (texts 984, 985); true when
// the notice may be asked for (it has no advice yet, or the user said OK).
bool confirmRepeatedRequest(const TNotice &notice, const WindowPrompts &prompts, QWidget *parent);

class TfmNoticeRequest : public QDialog
{
    Q_OBJECT

public:
    TfmNoticeRequest(TRemoteNoticeList &list, WindowPrompts prompts, QWidget *parent = nullptr);

    QLineEdit *rnnEdit() const { return m_rnn; }
    QLineEdit *numberEdit() const { return m_number; }

    // OK: checks the fields (texts 1119, 1777, 1659 with 1449), asks 984/985 for a known
    // notice with an advice, then requests; closes when the request went out.
    void okCommand();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();

    TRemoteNoticeList &m_list;
    WindowPrompts m_prompts;
    QLabel *m_rnnLabel = nullptr;
    QLabel *m_numberLabel = nullptr;
    QLineEdit *m_rnn = nullptr;
    QLineEdit *m_number = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};

} // namespace orva

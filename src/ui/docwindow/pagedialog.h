#pragma once
// The go-to-page dialog of the document window: a sheet number, digits only. Modeless; it
// deletes itself when it closes.

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace orva {

class BrowserPrompts;

class TfmPage : public QDialog
{
    Q_OBJECT

public:
    // `goTo` shows the sheet and answers false when the field being edited refused to commit;
    // the dialog then stays open.
    TfmPage(BrowserPrompts &prompts, std::function<bool(int)> goTo, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QPushButton *okButton() const { return m_ok; }
    QPushButton *cancelButton() const { return m_cancel; }

    // OK: a number goes to that sheet and closes the dialog; anything else is refused with an
    // error box and the dialog stays open for a correction.
    void okClicked();

private:
    BrowserPrompts &m_prompts;
    std::function<bool(int)> m_goTo;
    QLineEdit *m_edit;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};

} // namespace orva

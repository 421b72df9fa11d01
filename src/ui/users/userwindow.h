#pragma once
// The user window of the administration: registration number, full name, login, password
// (empty keeps the stored one) and the three rights; OK stores the user and exports a profile
// file for the user's own installation.

#include "ui/prompts/windowprompts.h"
#include "users/useradmin.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace orva {

class TfUser : public QDialog
{
    Q_OBJECT

public:
    TfUser(TUserEditor &editor, WindowPrompts prompts = WindowPrompts::standard(), QWidget *parent = nullptr);

    QLineEdit *rnnEdit() const { return m_rnn; }
    QLineEdit *fullNameEdit() const { return m_fullName; }
    QLineEdit *loginEdit() const { return m_login; }
    QLineEdit *passwordEdit() const { return m_password; }
    QCheckBox *rightBox(int i) const { return m_rights[i]; }
    QLabel *messageLabel() const { return m_message; }

    void accept() override;

private:
    TUserEditor::Form form() const;
    void showForm(const TUserEditor::Form &form);

    TUserEditor &m_editor;
    WindowPrompts m_prompts;
    QLineEdit *m_rnn;
    QLineEdit *m_fullName;
    QLineEdit *m_login;
    QLineEdit *m_password;
    QCheckBox *m_rights[3];
    QLabel *m_message;
};

} // namespace orva

/*
 * Declares the password change dialog. It keeps a reference to the TPasswordChange that does the
 * work and its own copy of the prompts for the success notice, and exposes its edits and message
 * label so they can be filled and read directly.
 */
#pragma once
// The password change window "Смена пароля" over TPasswordChange.

#include "ui/prompts/windowprompts.h"
#include "users/userlogin.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace orva {

class Tf_Change_pwd : public QDialog
{
    Q_OBJECT

public:
    Tf_Change_pwd(
        TPasswordChange &change, WindowPrompts prompts = WindowPrompts::standard(), QWidget *parent = nullptr);

    QLineEdit *loginEdit() const { return m_login; }
    QLineEdit *currentEdit() const { return m_current; }
    QLineEdit *newEdit() const { return m_new; }
    QLineEdit *confirmationEdit() const { return m_confirmation; }
    QLabel *messageLabel() const { return m_message; }

    void accept() override;

private:
    // Held by reference, so the TPasswordChange must outlive the dialog.
    TPasswordChange &m_change;
    WindowPrompts m_prompts;
    QLineEdit *m_login;
    QLineEdit *m_current;
    QLineEdit *m_new;
    QLineEdit *m_confirmation;
    QLabel *m_message;
};

} // namespace orva

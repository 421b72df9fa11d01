#pragma once
// The login window "Регистрация": a login chosen from the profile's users (or typed) and a
// password. Enter means OK, Escape Cancel.

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;

namespace orva {

class TfmLogin : public QDialog
{
    Q_OBJECT

public:
    TfmLogin(const QStringList &logins, const QString &preset, const QString &error,
        QWidget *parent = nullptr);

    QString login() const;
    QString password() const;

    QComboBox *loginBox() const { return m_login; }
    QLineEdit *passwordEdit() const { return m_password; }
    QLabel *errorLabel() const { return m_error; }

private:
    QComboBox *m_login;
    QLineEdit *m_password;
    QLabel *m_error;
};

} // namespace orva

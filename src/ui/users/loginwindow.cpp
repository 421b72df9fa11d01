/*
 * Builds the login dialog: an editable combo of known logins, a masked password field, and an
 * error label that is shown only when the caller passes error text. OK and Cancel go straight to
 * QDialog's accept and reject, with no checks. The caller reads login() and password() after exec
 * returns.
 */
#include "ui/users/loginwindow.h"

#include "foundation/texts/resourcestr.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orva {

TfmLogin::TfmLogin(
    const QStringList &logins, const QString &preset, const QString &error, QWidget *parent)
    : QDialog(parent)
    , m_login(new QComboBox(this))
    , m_password(new QLineEdit(this))
    , m_error(new QLabel(error, this))
{
    setWindowTitle(GetStringOr(160300, QStringLiteral("Регистрация")));
    // Names for accessibility tools and the whole-program checks that drive the login.
    setObjectName(QStringLiteral("fmLogin"));
    m_login->setObjectName(QStringLiteral("cbLogin"));
    m_login->setAccessibleName(GetStringOr(160301, QStringLiteral("Пользователь")));
    m_password->setObjectName(QStringLiteral("edPassword"));
    m_password->setAccessibleName(GetStringOr(160302, QStringLiteral("Пароль")));
    m_error->setObjectName(QStringLiteral("laError"));
    // Editable, so that a login can also be typed; the list offers the profile's users.
    m_login->setEditable(true);
    m_login->addItems(logins);
    // On an editable combo this sets the edit text even when the preset is not among the logins.
    m_login->setCurrentText(preset);
    // A typed login is not added to the list when Enter is pressed. login() still returns it
    // through currentText.
    m_login->setInsertPolicy(QComboBox::NoInsert);
    m_password->setEchoMode(QLineEdit::Password);
    m_error->setStyleSheet(QStringLiteral("color: #b00020"));
    // Hidden when there is no error, so an empty red line takes no room.
    m_error->setVisible(!error.isEmpty());
    m_error->setWordWrap(true);

    auto *form = new QFormLayout;
    form->addRow(GetStringOr(160303, QStringLiteral("Пользователь:")), m_login);
    form->addRow(GetStringOr(160304, QStringLiteral("Пароль:")), m_password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(GetStringOr(160212, QStringLiteral("Отмена")));
    // Plain QDialog::accept, so an empty login or password closes the window too.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
    setTabOrder(m_login, m_password);
    setTabOrder(m_password, buttons);
    // A known login is usually chosen already: start in the password field.
    (preset.isEmpty() ? static_cast<QWidget *>(m_login) : m_password)->setFocus();
    setMinimumWidth(340);
}

QString TfmLogin::login() const
{
    // For an editable combo this is the edit text, whether the login was typed or picked from the
    // list.
    return m_login->currentText();
}

QString TfmLogin::password() const
{
    return m_password->text();
}

} // namespace orva

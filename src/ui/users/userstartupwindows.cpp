/*
 * Implements the start-up user steps with modal desktop windows: each call opens a dialog or
 * message box over the stored parent widget and turns its outcome into the interface's return
 * value. The user manager and the store are held by reference and used only when a window needs
 * them, so both must outlive this object.
 */
#include "ui/users/userstartupwindows.h"

#include "repository/store.h"
#include "ui/users/askfilepath.h"
#include "ui/users/loginwindow.h"
#include "ui/users/passportwindow.h"
#include "users/manageruser.h"

#include <QMessageBox>

namespace orva {

WidgetUserStartupUi::WidgetUserStartupUi(TManagerUser &users, TStore &store, QWidget *parent)
    : m_users(users)
    , m_store(store)
    , m_parent(parent)
{
}

QString WidgetUserStartupUi::askProfilePath()
{
    return AskFilePath(
        TfmAskFilePath::Kind::Profile, m_store.ProfilePath(), m_store.ProgramPath(), m_parent);
}

std::optional<UserStartupUi::Credentials> WidgetUserStartupUi::askLogin(
    const QStringList &logins, const QString &preset, const QString &error)
{
    TfmLogin window(logins, preset, error, m_parent);
    // Any result other than Accepted, closing the window included, counts as cancelled and gives
    // no credentials.
    if (window.exec() != QDialog::Accepted)
        return std::nullopt;
    return Credentials { window.login(), window.password() };
}

void WidgetUserStartupUi::showError(const QString &text)
{
    QMessageBox::critical(m_parent, GetStringOr(160351, QStringLiteral("Ошибка")), text);
}

void WidgetUserStartupUi::showWarning(const QString &text, const QString &caption)
{
    QMessageBox::warning(m_parent, caption, text);
}

bool WidgetUserStartupUi::runRequisitesWizard(TUserInfo &user)
{
    Q_UNUSED(user); // the wizard edits the current user of the list
    TfmWisard wizard(m_users, m_store, m_parent);
    return wizard.exec() == QDialog::Accepted;
}

} // namespace orva

/*
 * Declares the desktop form of the start-up user steps; it keeps references to the user manager
 * and the store and a parent pointer for its windows, and owns none of them.
 */
#pragma once
// The user steps of start-up shown with the desktop client's windows.

#include "users/userstartup.h"

class QWidget;

namespace orva {

class TManagerUser;
class TStore;

class WidgetUserStartupUi : public UserStartupUi
{
public:
    WidgetUserStartupUi(TManagerUser &users, TStore &store, QWidget *parent = nullptr);

    QString askProfilePath() override;
    std::optional<Credentials> askLogin(
        const QStringList &logins, const QString &preset, const QString &error) override;
    void showError(const QString &text) override;
    void showWarning(const QString &text, const QString &caption) override;
    bool runRequisitesWizard(TUserInfo &user) override;

private:
    TManagerUser &m_users;
    TStore &m_store;
    QWidget *m_parent;
};

} // namespace orva

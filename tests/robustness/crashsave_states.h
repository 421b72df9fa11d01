#pragma once
// The two states the crash test's helper saves in turn, computed the same way by the helper and
// by the test, so the test knows the exact bytes of either.

#include "ui/formselection/formselection.h"
#include "users/userinfo.h"

#include <QList>

namespace orva::test {

// State 0 ticks every document of the first form group, state 1 none of them.
inline void setCatalogueState(FormSelection &selection, int state)
{
    selection.setGroupChecked(0, state == 0);
}

// State 0 is the profile as read; state 1 renames the first user and adds one.
inline QList<TUserInfo> profileState(QList<TUserInfo> users, int state)
{
    if (state == 0 || users.isEmpty())
        return users;
    users.first().fullName += QStringLiteral(" (переименован)");
    TUserInfo added = users.first();
    added.id = QStringLiteral("{00000000-0000-4000-8000-000000000001}");
    added.login = QStringLiteral("crashtest");
    users.append(added);
    return users;
}

} // namespace orva::test

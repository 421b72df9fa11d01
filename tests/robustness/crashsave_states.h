#pragma once
// The two states the crash test's helper saves in turn, computed the same way by the helper and
// by the test, so the test knows the exact bytes of either.

#include "inbox/outdocmanager.h"
#include "ui/models/formselection.h"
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

// State 0 has every entry handed over, state 1 every one refused with a reason.
inline void setOutDocsState(TOutDocManager &registry, int state)
{
    for (int i = 0; i < registry.Count(); ++i) {
        TDocument *entry = registry.Items(i);
        entry->state = state == 0 ? outdocstate::Handed : outdocstate::Refused;
        entry->terror = state == 0 ? QString() : QStringLiteral("Отказ в приёме %1").arg(i);
    }
}

} // namespace orva::test

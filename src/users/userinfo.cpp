/*
 * Checks and edits a user's rights, matched by type only, and tests for the administrator by an
 * exact login match.
 */
#include "users/userinfo.h"

#include <algorithm>

namespace orva {

bool TUserInfo::hasRight(const QString &type) const
{
    return std::any_of(rights.cbegin(), rights.cend(),
        [&](const TUserRight &right) { return right.type == type; });
}

void TUserInfo::setRight(const QString &type, const QString &description, bool granted)
{
    if (granted) {
        // Granting a right twice keeps a single entry; a newly added right starts with flag false.
        if (!hasRight(type))
            rights.append(TUserRight { type, description, false });
        return;
    }
    rights.removeIf([&](const TUserRight &right) { return right.type == type; });
}

bool TUserInfo::isAdmin() const
{
    return login == QLatin1String(kAdminLogin);
}

} // namespace orva

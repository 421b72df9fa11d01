/*
 * Keeps the list of users read from a profile file, together with the rights catalogue, the index
 * of the current user and the problems found while reading. Load replaces all of these and clears
 * the current user, and Save writes the list back. MergeAndMarkAvailable reads the file again and
 * folds its entries into the list in memory. Logins are checked before a user is appended, and
 * removeAt keeps the current index on the same user.
 */
#include "users/manageruser.h"

#include "foundation/safepath.h"
#include "foundation/settings/ini.h"
#include "foundation/xml/xmlnode.h"
#include "repository/store.h"
#include "users/usererror.h"

#include <QFile>
#include <QFileInfo>

namespace orva {

QString loginProblemText(LoginProblem problem, const QString &login)
{
    switch (problem) {
    case LoginProblem::None:
        return {};
    case LoginProblem::Empty:
        return GetStringOr(kLoginEmptyText, QStringLiteral("Не указан логин."));
    case LoginProblem::StartsWithDigit:
        return GetStringOr(
            kLoginStartsWithDigitText, QStringLiteral("Логин не может начинаться с цифры."));
    case LoginProblem::NotAName:
        return QStringLiteral("Логин «%1» не подходит: допустимы буквы, цифры (не первым "
                              "знаком), «_», «-» и «.», без пробелов, не длиннее %2 знаков.")
            .arg(login)
            .arg(kMaxLoginLength);
    case LoginProblem::Taken:
        return QStringLiteral("Пользователь с логином «%1» уже есть.").arg(login);
    }
    return {};
}

TManagerUser::TManagerUser(QString defaultProfilePath, QString rightsPath)
    : m_defaultProfilePath(std::move(defaultProfilePath))
    , m_rightsPath(std::move(rightsPath))
{
}

TManagerUser TManagerUser::forStore(const TStore &store)
{
    return TManagerUser(store.ProfilePath(),
        resolveCaseInsensitive(store.SprFolder(), QStringLiteral("rights.xml")));
}

void TManagerUser::Load()
{
    // Falls back to the default profile whenever the chosen path is not an existing file, and
    // keeps that choice in m_profilePath for later saves.
    if (!QFileInfo(m_profilePath).isFile())
        m_profilePath = m_defaultProfilePath;
    // Both files are read into locals before any member changes, so an exception from either read
    // leaves the previous list, rights and issues intact.
    RightsCatalogue rights = RightsCatalogue::load(m_rightsPath);
    ProfileContent content = ProfileFile::read(m_profilePath, rights);
    m_rights = std::move(rights);
    m_users = std::move(content.users);
    m_issues = std::move(content.issues);
    // Indexes into the old list mean nothing for the new one, so no user is current after a load.
    m_current = -1;
    // A home made from the bundled installation has a profile readable by everybody; it holds
    // password hashes, so only its owner may read it.
    if (m_profilePath == m_defaultProfilePath) {
        const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        const QFileDevice::Permissions current = QFile::permissions(m_profilePath);
        // Only group and other bits are stripped and the owner's bits stay; e.g. a file with mode
        // 0644 becomes 0600.
        if (current & others)
            QFile::setPermissions(m_profilePath, current & ~others);
    }
}

void TManagerUser::Save() const
{
    ProfileFile::save(m_profilePath, m_users);
}

void TManagerUser::MergeAndMarkAvailable()
{
    ProfileContent content = ProfileFile::read(m_profilePath, m_rights);
    for (TUserInfo &read : content.users) {
        // Entries of older profiles may lack an id; their login is their identity then.
        const int index = read.id.isEmpty() ? IndexOfLogin(read.login) : IndexOfId(read.id);
        if (index >= 0) {
            TUserInfo &known = m_users[index];
            // A known user keeps its values in memory; only its availability is set, and that
            // comes from its own damage flag rather than from the entry just read.
            known.available = !known.entryDamaged;
        } else {
            read.available = !read.entryDamaged;
            m_users.append(std::move(read));
        }
    }
    // The merged list is written back, so users found only in the file now persist in list order.
    Save();
}

int TManagerUser::IndexOfLogin(const QString &login) const
{
    for (int i = 0; i < m_users.size(); ++i) {
        if (m_users[i].login == login)
            return i;
    }
    return -1;
}

int TManagerUser::IndexOfId(const QString &id) const
{
    for (int i = 0; i < m_users.size(); ++i) {
        if (m_users[i].id == id)
            return i;
    }
    return -1;
}

TUserInfo *TManagerUser::CurrentUser()
{
    return m_current >= 0 && m_current < m_users.size() ? &m_users[m_current] : nullptr;
}

const TUserInfo *TManagerUser::CurrentUser() const
{
    return m_current >= 0 && m_current < m_users.size() ? &m_users[m_current] : nullptr;
}

void TManagerUser::setCurrentIndex(int index)
{
    // Any index out of range, such as -2 or count(), means no current user.
    m_current = index >= 0 && index < m_users.size() ? index : -1;
}

QStringList TManagerUser::availableLogins() const
{
    QStringList logins;
    for (const TUserInfo &user : m_users) {
        if (user.available)
            logins << user.login;
    }
    return logins;
}

LoginProblem TManagerUser::checkLogin(const QString &login, int exceptIndex) const
{
    if (login.isEmpty())
        return LoginProblem::Empty;
    if (login.front().isDigit())
        return LoginProblem::StartsWithDigit;
    // The login must also pass through the settings section-name conversion unchanged, so that it
    // can serve as its own section name.
    if (login.size() > kMaxLoginLength || !XMLNode::IsValidName(login)
        || TINI::userSectionName(login) != login) {
        return LoginProblem::NotAName;
    }
    const QString folded = login.toCaseFolded();
    // The reserved admin login counts as taken only for a new user; renaming an existing user is
    // not checked against it.
    if (exceptIndex < 0 && folded == QLatin1String(kAdminLogin))
        return LoginProblem::Taken;
    for (int i = 0; i < m_users.size(); ++i) {
        // Both sides are case-folded, so "Ivan" and "IVAN" clash.
        if (i != exceptIndex && m_users[i].login.toCaseFolded() == folded)
            return LoginProblem::Taken;
    }
    return LoginProblem::None;
}

int TManagerUser::addUser(TUserInfo user)
{
    const LoginProblem problem = checkLogin(user.login);
    if (problem != LoginProblem::None)
        throw UserError(loginProblemText(problem, user.login));
    m_users.append(std::move(user));
    return int(m_users.size()) - 1;
}

void TManagerUser::removeAt(int index)
{
    if (index < 0 || index >= m_users.size())
        return;
    m_users.removeAt(index);
    // Shifting keeps m_current on the same user; e.g. removing index 1 while the current index is
    // 3 makes it 2.
    if (m_current == index)
        m_current = -1;
    else if (m_current > index)
        --m_current;
}

void ExportUserProfile(const TUserInfo &user, const QString &path)
{
    ProfileFile::save(path, { user });
}

} // namespace orva

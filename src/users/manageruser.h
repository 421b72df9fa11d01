#pragma once
// The user list of the installation: loaded from a profile file, saved back whole, the current
// user, and the rules a login must meet before it becomes an element and a settings section.

#include "foundation/texts/resourcestr.h"
#include "users/profilefile.h"
#include "users/userinfo.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orva {

class TStore;

// Why a login cannot be stored.
enum class LoginProblem {
    None,
    Empty,
    StartsWithDigit,
    // Not usable as a profile element and a settings section: a blank, ":", "=", ";", a
    // bracket, a sign other than "_", "-" and ".", or longer than kMaxLoginLength.
    NotAName,
    Taken, // another user has it (letter case ignored), "admin" included
};

inline constexpr int kMaxLoginLength = 50;
constexpr StringId kLoginEmptyText = 296;
constexpr StringId kLoginStartsWithDigitText = 299;

// The message shown for `problem` about `login`.
QString loginProblemText(LoginProblem problem, const QString &login);

class TManagerUser
{
public:
    // `defaultProfilePath` is the home folder's profile.xml, used whenever the profile path does
    // not name an existing file; `rightsPath` is Spr/rights.xml.
    TManagerUser(QString defaultProfilePath, QString rightsPath);

    // The home's profile.xml and the repository's rights catalogue (found whatever the letter
    // case of "spr" and of the file name).
    static TManagerUser forStore(const TStore &store);

    const QString &profilePath() const { return m_profilePath; }
    void setProfilePath(const QString &path) { m_profilePath = path; }
    const QString &defaultProfilePath() const { return m_defaultProfilePath; }
    const QString &rightsPath() const { return m_rightsPath; }

    // Reads the profile (the default one when the path names no file) and the rights
    // catalogue, and replaces the list; on failure (UserError) the list is left as it was.
    // Entries with unreadable values are listed in issues().
    void Load();
    // Writes every user, in list order, atomically.
    void Save() const;
    // Reads the profile again; each user whose id is in the list is marked available, any other
    // is added, available; users whose entries are damaged are never marked. Then saves.
    void MergeAndMarkAvailable();

    int IndexOfLogin(const QString &login) const;
    int IndexOfId(const QString &id) const;
    TUserInfo *CurrentUser();
    const TUserInfo *CurrentUser() const;
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int index);

    int count() const { return int(m_users.size()); }
    TUserInfo &at(int index) { return m_users[index]; }
    const TUserInfo &at(int index) const { return m_users.at(index); }
    const QList<TUserInfo> &users() const { return m_users; }
    // Logins offered at login: available users in list order.
    QStringList availableLogins() const;
    const QList<ProfileIssue> &issues() const { return m_issues; }
    const RightsCatalogue &rightsCatalogue() const { return m_rights; }

    // Whether `login` may be given to the user at `exceptIndex` (-1 for a new user).
    LoginProblem checkLogin(const QString &login, int exceptIndex = -1) const;
    // Appends the user after checkLogin; UserError with its message otherwise. Answers the index.
    int addUser(TUserInfo user);
    void removeAt(int index);

private:
    QString m_defaultProfilePath;
    QString m_rightsPath;
    QString m_profilePath;
    int m_current = -1;
    QList<TUserInfo> m_users;
    QList<ProfileIssue> m_issues;
    RightsCatalogue m_rights;
};

// Writes a profile file that holds `user` alone (with its password hash), atomically.
void ExportUserProfile(const TUserInfo &user, const QString &path);

} // namespace orva

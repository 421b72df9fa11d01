#pragma once
// The profile file format, the one reader and writer of profile.xml and of exported profiles:
// root `profile`, one element per user named by the login, the user's values as child texts.

#include "users/userinfo.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace orva {

class XMLNode;

// The rights catalogue (Spr/rights.xml): description by right type, in file order.
struct RightsCatalogue
{
    QList<TUserRight> rights;

    // Reads `path` (any root, children with `type` and `descript`); UserError naming the file
    // when it cannot be read.
    static RightsCatalogue load(const QString &path);
    const TUserRight *find(const QString &type) const;
};

// A value of one user's entry that could not be read. The user is kept (the value as it was)
// but not offered at login until the entry is repaired.
struct ProfileIssue
{
    QString login;
    QString element;
    QString value;
    QString text; // the whole message, naming the file, the user, the element and the value
};

// What a profile file holds.
struct ProfileContent
{
    QList<TUserInfo> users;
    QList<ProfileIssue> issues;
};

namespace ProfileFile {

inline constexpr const char *kRootName = "profile";

// Reads the profile at `path`. A file that cannot be parsed, a root other than `profile`, and
// a user without `fullname` or `pwd` fail with UserError naming the file (and the user). An
// impossible date or number, and a second user with a login already read (ignoring case), make
// a ProfileIssue for that user instead, so the other users still load.
ProfileContent read(const QString &path, const RightsCatalogue &rights);

// The file's bytes: declaration, no indentation, users in list order.
QByteArray write(const QList<TUserInfo> &users);
// Writes the file atomically, readable by its owner only.
void save(const QString &path, const QList<TUserInfo> &users);

// The element of one user, as written.
std::unique_ptr<XMLNode> userElement(const TUserInfo &user);

} // namespace ProfileFile

} // namespace orva

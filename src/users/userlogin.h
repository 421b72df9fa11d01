#pragma once
// Logging in against the profile file (three attempts) and changing the password: the
// decisions of the login and password windows, without widgets.

#include "foundation/texts/resourcestr.h"

#include <QString>
#include <QStringList>

namespace orva {

class TINI;
class TManagerUser;

constexpr StringId kWrongPasswordText = 335;
constexpr StringId kUserText = 336;
constexpr StringId kNotInProfileText = 337;
constexpr StringId kAskAdministratorText = 338;

class TUserLogin
{
public:
    enum class Outcome {
        LoggedIn,
        WrongPassword, // another attempt is allowed
        TooManyAttempts, // the third wrong password: the program ends
        NotInProfile, // the program ends
        ProfileDamaged, // the program ends
    };

    struct Result
    {
        Outcome outcome = Outcome::WrongPassword;
        QString message; // what the user is shown; empty on success
    };

    static constexpr int kMaxAttempts = 3;

    TUserLogin(TManagerUser &users, TINI &settings);

    // The logins offered: the available users, in list order.
    QStringList logins() const;
    // The login selected first: the last worked user when offered, else the first one.
    QString presetLogin() const;

    // One press of OK. The user section of the settings becomes the login without the
    // characters a section cannot hold, and the profile's element of that name is checked.
    // A password stored by an older installation is replaced by a hash at once. On success the
    // user is current and the section's UserName is written (pUser is written empty: no form of
    // the password is kept in the settings).
    Result tryLogin(const QString &login, const QString &password);
    int attempts() const { return m_attempts; }

private:
    TManagerUser &m_users;
    TINI &m_settings;
    int m_attempts = 0;
};

// The password change window's decision.
class TPasswordChange
{
public:
    enum class Field { None, Current, New, Confirmation };

    struct Result
    {
        bool changed = false;
        StringId text {}; // the message shown (348 on success)
        Field focus = Field::None;
        QString message() const; // the text of `text`
    };

    TPasswordChange(TManagerUser &users, TINI &settings);

    // The login shown (read-only): the current user section.
    QString login() const;
    // Checks the current password against the profile entry, then the new one twice; on
    // success stores a new hash and saves the profile.
    Result apply(const QString &current, const QString &newPassword, const QString &confirmation);

private:
    TManagerUser &m_users;
    TINI &m_settings;
};

} // namespace orva

#pragma once
// The user steps of start-up: choosing the profile file, loading it, logging in, and what the
// main window is told afterwards (administration menus, auto-calculation, the key check).

#include "foundation/texts/resourcestr.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace orva {

class TINI;
class TManagerUser;
class TStore;
struct TUserInfo;

constexpr StringId kKeyRnnMismatchText = 304;

// What the user steps show. The desktop client shows its windows; tests answer from a script.
class UserStartupUi
{
public:
    struct Credentials
    {
        QString login;
        QString password;
    };

    virtual ~UserStartupUi() = default;
    // The profile file to use (the file question, kind "profile"); empty ends the program.
    virtual QString askProfilePath() = 0;
    // The login window with `logins` offered and `preset` selected; `error` is the message of
    // the previous attempt (the password field is then empty). Nothing: the user cancelled.
    virtual std::optional<Credentials> askLogin(
        const QStringList &logins, const QString &preset, const QString &error)
        = 0;
    virtual void showError(const QString &text) = 0;
    virtual void showWarning(const QString &text, const QString &caption) = 0;
    // The requisites wizard for a user without a tax committee code; false ends the program.
    virtual bool runRequisitesWizard(TUserInfo &user) = 0;
};

// The hand-over to the main window.
struct UserStartupResult
{
    bool loggedIn = false;
    // "admin" sees the administration menus and not the taxpayer-data menu; everybody else the
    // other way round.
    bool showAdministration = false;
    bool enableTaxpayerData = false;
    bool autoCalculation = false;
};

struct UserStartupHooks
{
    // The subject name of the current signing key; nothing when no key is set up (the check
    // is then skipped). Supplied by the delivery subsystem.
    std::function<std::optional<QString>()> signingKeySubject;
};

// The registration number a signing key is issued to: its common name, at most 50 characters.
QString keyTaxpayerNumber(const QString &subject);

// Compares the user's registration number with the key's; on a difference shows string 304
// with the caption "Предупреждение!" and logs it. Answers whether they agree (or no key).
bool CheckKeyTaxpayerNumber(
    const TUserInfo &user, const UserStartupHooks &hooks, UserStartupUi &ui);

// Runs the steps; `users` is the main window's user list (made over the home's profile).
// Every failure has been shown and logged when loggedIn is false, and the program ends.
UserStartupResult RunUserStartup(TManagerUser &users, TINI &settings, const TStore &store,
    UserStartupUi &ui, const UserStartupHooks &hooks = {});

} // namespace orva

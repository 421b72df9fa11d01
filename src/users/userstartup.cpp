/*
 * Drives start-up from choosing the profile to handing over to the main window. RunUserStartup
 * loads and merges the profile and shows each profile issue as a warning. It then loops on the
 * login window until a login succeeds, the user cancels, or tryLogin reports an ending outcome;
 * every early return gives a result with loggedIn false. After login it sets the menu flags,
 * removes the passport file for a non-admin user, and compares the key's registration number with
 * the user's.
 */
#include "users/userstartup.h"

#include "foundation/commonname.h"
#include "foundation/logging/logging.h"
#include "foundation/settings/ini.h"
#include "repository/store.h"
#include "users/manageruser.h"
#include "users/userlogin.h"

#include <QDir>
#include <QFile>

namespace orva {

QString keyTaxpayerNumber(const QString &subject)
{
    // Example: a common name of 60 characters keeps its first 50.
    return CommonNameOf(subject).left(50);
}

bool CheckKeyTaxpayerNumber(const TUserInfo &user, const UserStartupHooks &hooks, UserStartupUi &ui)
{
    // Without a hook, or without a key subject, the check counts as agreement.
    if (!hooks.signingKeySubject)
        return true;
    const std::optional<QString> subject = hooks.signingKeySubject();
    if (!subject)
        return true;
    const QString keyRnn = keyTaxpayerNumber(*subject);
    if (keyRnn == user.rnn)
        return true;
    ui.showWarning(GetStringOr(kKeyRnnMismatchText,
                       QStringLiteral("Указанный РНН не совпадает с РНН в названии ключа.")),
        QStringLiteral("Предупреждение!"));
    AddLogMessage(QStringLiteral("Указанный РНН не совпадает с РНН в название ключа (в "
                                 "TfUsers.CheckedRNN) (Ожидался: %1; Записан: %2)")
                      .arg(user.rnn, keyRnn),
        {}, LogError);
    return false;
}

UserStartupResult RunUserStartup(TManagerUser &users, TINI &settings, const TStore &store,
    UserStartupUi &ui, const UserStartupHooks &hooks)
{
    const QString path = ui.askProfilePath();
    // An empty path ends start-up before the list is touched.
    if (path.isEmpty())
        return {};
    try {
        users.setProfilePath(path);
        users.Load();
        users.MergeAndMarkAvailable();
    } catch (const OrvaError &error) {
        ui.showError(error.message());
        AddLogMessage(QStringLiteral("Ошибка при загрузке профайла пользователя (%1): %2")
                          .arg(QDir::toNativeSeparators(path), error.message()),
            {}, LogError);
        return {};
    }
    // Issues do not stop start-up; each one is shown as a warning.
    for (const ProfileIssue &issue : users.issues())
        ui.showWarning(issue.text, QStringLiteral("Предупреждение!"));

    TUserLogin login(users, settings);
    QString error;
    QString preset = login.presetLogin();
    for (;;) {
        const std::optional<UserStartupUi::Credentials> typed
            = ui.askLogin(login.logins(), preset, error);
        if (!typed)
            return {};
        TUserLogin::Result result;
        try {
            result = login.tryLogin(typed->login, typed->password);
        } catch (const OrvaError &failure) {
            ui.showError(failure.message());
            AddLogMessage(failure.message(), {}, LogError);
            return {};
        }
        if (result.outcome == TUserLogin::Outcome::LoggedIn)
            break;
        if (result.outcome != TUserLogin::Outcome::WrongPassword) {
            ui.showError(result.message);
            AddLogMessage(
                QStringLiteral("Вход не выполнен (%1): %2").arg(typed->login, result.message), {},
                LogError);
            return {};
        }
        // Only WrongPassword loops: its message is shown in the next login window and the typed
        // login stays selected.
        error = result.message;
        preset = typed->login;
    }

    // After a LoggedIn result, tryLogin has set the current index, so CurrentUser is dereferenced
    // without a check.
    TUserInfo &user = *users.CurrentUser();
    AddLogMessage(QStringLiteral("Login: ") + user.login + QStringLiteral("; RNN: ") + user.rnn);

    UserStartupResult result;
    result.loggedIn = true;
    result.showAdministration = user.isAdmin();
    result.enableTaxpayerData = !user.isAdmin();
    if (!user.isAdmin()) {
        // passport.xml belongs to the previous user; this user's data come from the profile.
        const QString passport = store.PassportPath();
        // A passport that cannot be removed is only logged, and start-up continues.
        if (QFile::exists(passport) && !QFile::remove(passport)) {
            AddLogMessage(
                QStringLiteral("Не удалось удалить %1").arg(QDir::toNativeSeparators(passport)), {},
                LogError);
        }
        // A user with no tax committee code must finish the wizard, or start-up ends with loggedIn
        // false.
        if (user.ncCode.isEmpty() && !ui.runRequisitesWizard(user))
            return {};
    }
    result.autoCalculation = user.autoCalculation();
    // The answer is not used: a mismatch warns but does not stop start-up.
    CheckKeyTaxpayerNumber(user, hooks, ui);
    return result;
}

} // namespace orva

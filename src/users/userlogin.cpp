/*
 * Decides one login attempt and one password change against the user list and the settings.
 * tryLogin points the settings at the typed login's section, reloads the profile from disk, looks
 * up the entry both there and in the list, and verifies the password. On success it makes the user
 * current; the attempt counter grows on every call, even for a damaged or unknown profile.
 * TPasswordChange::apply checks its inputs in a fixed order and saves a new hash, putting the old
 * one back when saving fails.
 */
#include "users/userlogin.h"

#include "foundation/logging/logging.h"
#include "foundation/settings/ini.h"
#include "foundation/xml/xmldocument.h"
#include "users/manageruser.h"
#include "users/password.h"
#include "users/usererror.h"

#include <QHash>

namespace orva {

namespace {

constexpr StringId kCurrentEmptyText = 343;
constexpr StringId kCurrentWrongText = 344;
constexpr StringId kNewEmptyText = 345;
constexpr StringId kConfirmationEmptyText = 346;
constexpr StringId kMismatchText = 347;
constexpr StringId kChangedText = 348;
constexpr StringId kUserNotFoundText = 349;

// Shown both for a profile that fails to load and for one whose root element is not the profile
// root.
const QString kDamagedText = QStringLiteral("Данные о налогоплательщике повреждены!");

} // namespace

TUserLogin::TUserLogin(TManagerUser &users, TINI &settings)
    : m_users(users)
    , m_settings(settings)
{
}

QStringList TUserLogin::logins() const
{
    return m_users.availableLogins();
}

QString TUserLogin::presetLogin() const
{
    const QStringList offered = logins();
    const QString last = m_settings.GetLastWorkedUser();
    // A last user who is no longer offered falls back to the first login; with nothing offered,
    // value(0) gives an empty string.
    if (!last.isEmpty() && offered.contains(last))
        return last;
    return offered.value(0);
}

TUserLogin::Result TUserLogin::tryLogin(const QString &login, const QString &password)
{
    // Counted before any check, so a damaged profile or an unknown login also uses up an attempt.
    ++m_attempts;
    m_settings.SetCurrentUser(login);
    const QString section = m_settings.currentUserSection();

    // The profile is read again: the password checked is the one on disk now.
    XMLDocument profile;
    try {
        profile.LoadFromFile(m_users.profilePath());
    } catch (const OrvaError &error) {
        AddLogMessage(kDamagedText + QLatin1Char(' ') + error.message(), {}, LogError);
        return { Outcome::ProfileDamaged, kDamagedText };
    }
    if (!profile.Root() || profile.Root()->GetName() != QLatin1String(ProfileFile::kRootName))
        return { Outcome::ProfileDamaged, kDamagedText };

    // An empty section matches no element, and the user must also be in the list and marked
    // available; otherwise the attempt ends with NotInProfile.
    const XMLNode *entry = section.isEmpty() ? nullptr : profile.Root()->ChildByName(section);
    const int index = m_users.IndexOfLogin(section);
    if (!entry || index < 0 || !m_users.at(index).available) {
        return { Outcome::NotInProfile,
            GetStringOr(kUserText, QStringLiteral("Пользователь")) + QLatin1Char(' ') + section
                + QLatin1Char(' ')
                + GetStringOr(kNotInProfileText, QStringLiteral("не найден в файле профайла."))
                + QStringLiteral("\r\n")
                + GetStringOr(
                    kAskAdministratorText, QStringLiteral("Обратитесь к администратору.")) };
    }
    const XMLNode *pwd = entry->ChildByName(QStringLiteral("pwd"));
    const Password::Verdict verdict
        = pwd ? Password::verify(pwd->GetValue(), password) : Password::Verdict::Wrong;
    if (verdict == Password::Verdict::Wrong) {
        const QString text = GetStringOr(kWrongPasswordText, QStringLiteral("Неверный пароль."));
        // Once m_attempts reaches kMaxAttempts, for example on the third call, a wrong password
        // gives TooManyAttempts instead of WrongPassword.
        return { m_attempts >= kMaxAttempts ? Outcome::TooManyAttempts : Outcome::WrongPassword,
            text };
    }

    TUserInfo &user = m_users.at(index);
    // The list entry changes in two cases. A legacy stored form is replaced by a fresh hash. A
    // hash in the list that differs from the file's is overwritten by the file's. Only in these
    // cases is the profile saved.
    if (verdict == Password::Verdict::CorrectLegacy || user.password != pwd->GetValue()) {
        user.password = verdict == Password::Verdict::CorrectLegacy ? Password::hash(password)
                                                                    : pwd->GetValue();
        try {
            m_users.Save();
        } catch (const UserError &error) {
            // The password was right; the upgrade is tried again at the next login.
            AddLogMessage(error.message(), {}, LogError);
        }
        if (verdict == Password::Verdict::CorrectLegacy) {
            AddLogMessage(QStringLiteral("Пароль пользователя %1 сохранён в профайле в виде "
                                         "хэша вместо прежней записи")
                              .arg(section));
        }
    }
    m_settings.SetUserName(login);
    m_settings.SetUserPassword(QString());
    m_users.setCurrentIndex(index);
    return { Outcome::LoggedIn, {} };
}

QString TPasswordChange::Result::message() const
{
    // Each text id has a built-in fallback; an id missing from the table gets a
    // default-constructed one.
    static const QHash<StringId, QString> fallbacks = {
        { kCurrentEmptyText, QStringLiteral("Введите текущий пароль.") },
        { kCurrentWrongText, QStringLiteral("Текущий пароль указан неверно.") },
        { kNewEmptyText, QStringLiteral("Введите новый пароль.") },
        { kConfirmationEmptyText, QStringLiteral("Подтвердите новый пароль.") },
        { kMismatchText, QStringLiteral("Новый пароль и подтверждение не совпадают.") },
        { kChangedText, QStringLiteral("Пароль успешно изменен.") },
        { kUserNotFoundText, QStringLiteral("Пользователь не найден.") },
    };
    return GetStringOr(text, fallbacks.value(text));
}

TPasswordChange::TPasswordChange(TManagerUser &users, TINI &settings)
    : m_users(users)
    , m_settings(settings)
{
}

QString TPasswordChange::login() const
{
    return m_settings.currentUserSection();
}

TPasswordChange::Result TPasswordChange::apply(
    const QString &current, const QString &newPassword, const QString &confirmation)
{
    // Checks run in a fixed order and the first failure wins, with the focus on the field to
    // correct: current empty, user missing, current wrong, new empty, confirmation empty,
    // mismatch.
    if (current.isEmpty())
        return { false, kCurrentEmptyText, Field::Current };
    const int index = m_users.IndexOfLogin(login());
    if (index < 0)
        return { false, kUserNotFoundText, Field::None };
    TUserInfo &user = m_users.at(index);
    // A matching legacy stored password is accepted here too; only Wrong refuses.
    if (Password::verify(user.password, current) == Password::Verdict::Wrong)
        return { false, kCurrentWrongText, Field::Current };
    if (newPassword.isEmpty())
        return { false, kNewEmptyText, Field::New };
    if (confirmation.isEmpty())
        return { false, kConfirmationEmptyText, Field::Confirmation };
    if (newPassword != confirmation)
        return { false, kMismatchText, Field::Confirmation };
    // The old value is kept so that a failed save leaves the list as the file still has it; the
    // error is then rethrown to the caller.
    const QString previous = user.password;
    user.password = Password::hash(newPassword);
    try {
        m_users.Save();
    } catch (const UserError &) {
        user.password = previous;
        throw;
    }
    return { true, kChangedText, Field::None };
}

} // namespace orva

#pragma once
// The taxpayer of a command: the user logged in with --user, whose registration data fill the
// "@passport" defaults of a new document and answer "@passport" in its formulas.

#include <QString>

#include <memory>

namespace orva {
class PassportLookup;
class TDocumentData;
class TManagerUser;
} // namespace orva

namespace orva::cli {

// The password of a login: ORVA_PASSWORD when set, else read from the terminal without echo.
// Never an argument, so it shows in no process list or shell history.
QString readPassword(const QString &login);

// Logged in as `login` against the home's profile, as the login window does it; the user stays
// current while the object lives and "@passport" in formulas answers from that user's data.
class LoggedInTaxpayer
{
public:
    // Throws OrvaError with the reason (unknown login, wrong password, damaged profile).
    LoggedInTaxpayer(const QString &homeFolder, const QString &login, const QString &password);
    ~LoggedInTaxpayer();
    LoggedInTaxpayer(const LoggedInTaxpayer &) = delete;
    LoggedInTaxpayer &operator=(const LoggedInTaxpayer &) = delete;

    const PassportLookup &passport() const { return *m_passport; }

private:
    std::unique_ptr<TManagerUser> m_users;
    std::unique_ptr<PassportLookup> m_passport;
};

} // namespace orva::cli

#include "taxpayer.h"

#include "formula/environment.h"
#include "foundation/orvaerror.h"
#include "foundation/settings/ini.h"
#include "repository/store.h"
#include "users/manageruser.h"
#include "users/passport.h"
#include "users/userlogin.h"

#include <QFile>

#include <termios.h>
#include <unistd.h>

namespace orva::cli {

namespace {

class LoginError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

} // namespace

QString readPassword(const QString &login)
{
    if (qEnvironmentVariableIsSet("ORVA_PASSWORD"))
        return qEnvironmentVariable("ORVA_PASSWORD");
    QFile terminal(QStringLiteral("/dev/tty"));
    if (!terminal.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        throw LoginError(QStringLiteral("Пароль пользователя %1 не задан: нет ORVA_PASSWORD и нет "
                                        "терминала, чтобы его спросить")
                             .arg(login));
    const int fd = terminal.handle();
    termios saved {};
    const bool canHide = tcgetattr(fd, &saved) == 0;
    if (canHide) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    terminal.write(QStringLiteral("Пароль пользователя %1: ").arg(login).toUtf8());
    QByteArray line;
    char c = 0;
    while (terminal.read(&c, 1) == 1 && c != '\n')
        line.append(c);
    if (canHide)
        tcsetattr(fd, TCSAFLUSH, &saved);
    terminal.write("\n");
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

LoggedInTaxpayer::LoggedInTaxpayer(
    const QString &homeFolder, const QString &login, const QString &password)
{
    const TStore store(homeFolder);
    m_users = std::make_unique<TManagerUser>(TManagerUser::forStore(store));
    // As at the program's start: the profile read and its users offered at login.
    m_users->Load();
    m_users->MergeAndMarkAvailable();
    TINI settings(store.RootPath(), homeFolder);
    TUserLogin loginCheck(*m_users, settings);
    const TUserLogin::Result result = loginCheck.tryLogin(login, password);
    if (result.outcome != TUserLogin::Outcome::LoggedIn)
        throw LoginError(QStringLiteral("Вход пользователя %1 не выполнен: %2")
                             .arg(login, result.message.simplified()));
    m_passport = std::make_unique<PassportLookup>(*m_users);
    const PassportLookup *passport = m_passport.get();
    // Formulas name the keys without the "@passport." the look-up expects.
    EnterpretatorEnviroment::setDefaultPassportLookup([passport](const QString &key) {
        return passport->value(QStringLiteral("@passport.") + key);
    });
}

LoggedInTaxpayer::~LoggedInTaxpayer()
{
    if (m_passport)
        EnterpretatorEnviroment::setDefaultPassportLookup({});
}

} // namespace orva::cli

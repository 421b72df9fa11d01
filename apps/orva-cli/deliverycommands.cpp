#include "deliverycommands.h"
#include "tabcell.h"

#include "delivery/disp.h"
#include "delivery/kortversion.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/settings/ini.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/disppluginmanager.h"
#include "repository/store.h"
#include "users/manageruser.h"

#include <QDir>
#include <QScopeGuard>

namespace orva::cli {

namespace {

constexpr int kAllProcessed = 0;
constexpr int kSomeSetAside = 1;
constexpr int kNoDeliveryClient = 2;

const char kReceiveUsage[] = "Использование: receive [--user ЛОГИН]";
const char kDeliveryUsage[] = "Использование: delivery version [0|2|3] [--address IP]";

// The home's texts when they load; the built-in ones otherwise.
void loadTexts(const QString &homeFolder)
{
    try {
        TResourceStr::instance().setFolder(homeFolder);
        TResourceStr::instance().LoadDefaultLanguage();
    } catch (const OrvaError &) {
    }
}

} // namespace

int runReceiveCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    QString login;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--user") && i + 1 < arguments.size()) {
            login = arguments.at(++i);
        } else {
            err << QStringLiteral("Неизвестный аргумент \"%1\"").arg(arguments.at(i)) << Qt::endl
                << kReceiveUsage << Qt::endl;
            return kNoDeliveryClient;
        }
    }
    const QString home = QDir::cleanPath(QDir(homeFolder).absolutePath());
    const QString logError = StartLogging(home);
    if (!logError.isEmpty()) {
        err << logError << Qt::endl;
        return kNoDeliveryClient;
    }
    loadTexts(home);
    TStore &store = TStore::createInstance(home);
    const auto releaseStore = qScopeGuard([] { TStore::destroyInstance(); });
    TINI settings(store.RootPath(), home);
    if (!login.isEmpty()) {
        TManagerUser users = TManagerUser::forStore(store);
        users.Load();
        if (users.IndexOfLogin(login) < 0) {
            err << QStringLiteral("Пользователь \"%1\" не найден в %2").arg(login, users.profilePath()) << Qt::endl;
            return kNoDeliveryClient;
        }
        settings.SetCurrentUser(login);
    }

    TDispOptions options = TDispOptions::fromSettings(home, settings);
    // A command line run never leaves a daemon behind: the delivery client must be running.
    options.startDaemon = false;
    TDisp disp(options);
    if (!disp.isLoaded()) {
        err << QStringLiteral("Клиент доставки не настроен (KORT/Version=%1); см. orva-cli delivery version")
                   .arg(options.driverId)
            << Qt::endl;
        return kNoDeliveryClient;
    }
    TDispPluginManager plugins(disp);
    disp.setPluginFactory(&plugins);
    bool allProcessed = true;
    QObject::connect(&disp, &TDisp::messageHandled, &disp, [&](const TReceiveOutcome &outcome) {
        if (outcome.kind == TReceiveOutcome::SetAside || outcome.kind == TReceiveOutcome::Deferred)
            allProcessed = false;
        out << tabCell(outcome.msgId) << '\t' << tabCell(outcome.msgType) << '\t' << TReceiveOutcome::kindName(outcome.kind);
        if (!outcome.text.isEmpty())
            out << '\t' << tabCell(outcome.text);
        out << Qt::endl;
    });
    QObject::connect(&disp, &TDisp::statusText, &disp, [&](const QString &text) { err << text << Qt::endl; });
    if (!disp.AppRegistrationInDS(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"))) {
        err << QStringLiteral("Клиент доставки orva-kortd недоступен; запустите его (scripts/delivery.sh start)")
            << Qt::endl;
        return kNoDeliveryClient;
    }
    // What has arrived can be taken without the link to the delivery network.
    disp.Connect(2);
    disp.Receive();
    return allProcessed ? kAllProcessed : kSomeSetAside;
}

int runDeliveryCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    if (arguments.isEmpty() || arguments.first() != QLatin1String("version")) {
        err << kDeliveryUsage << Qt::endl;
        return kNoDeliveryClient;
    }
    std::optional<int> choice;
    std::optional<QString> address;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        bool number = false;
        const int value = argument.toInt(&number);
        if (argument == QLatin1String("--address") && i + 1 < arguments.size()) {
            address = arguments.at(++i);
        } else if (number && !choice) {
            choice = value;
        } else {
            err << QStringLiteral("Неизвестный аргумент \"%1\"").arg(argument) << Qt::endl << kDeliveryUsage << Qt::endl;
            return kNoDeliveryClient;
        }
    }
    const QString home = QDir::cleanPath(QDir(homeFolder).absolutePath());
    TINI settings(TStore::RootPathOf(home), home);
    TKortVersionChoice state = TKortVersionChoice::load(home, settings);
    if (choice) {
        const QString target = address.value_or(state.address);
        const QString problem = state.problem(*choice, target);
        if (!problem.isEmpty()) {
            err << problem << Qt::endl;
            return kNoDeliveryClient;
        }
        TKortVersionChoice::save(settings, *choice, target);
        state = TKortVersionChoice::load(home, settings);
    } else if (address) {
        err << QStringLiteral("Адрес задаётся вместе с версией 3: delivery version 3 --address IP") << Qt::endl;
        return kNoDeliveryClient;
    }
    out << TKortVersionChoice::caption() << Qt::endl;
    for (int version : { 0, 2, 3 }) {
        out << (version == state.version ? "(*) " : "( ) ") << TKortVersionChoice::buttonText(version);
        if (!state.installed(version))
            out << " - не установлен";
        out << Qt::endl;
    }
    out << "Адрес службы ВКРТ: " << state.address << Qt::endl;
    if (choice)
        out << "Выбор вступит в силу при следующем запуске программы." << Qt::endl;
    return 0;
}

} // namespace orva::cli

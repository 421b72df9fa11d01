/*
 * Runs the delivery commands without windows. `receive` passes waiting messages through the
 * registry, confirmation and agency plugins, `send` checks and sends document files, and `delivery
 * version` shows or stores the delivery client choice. `receive` and `send` follow one order: open
 * the home (log and texts), create the store singleton guarded for release, read the settings, set
 * the current user, connect the dispatcher and refresh the outgoing registry. `openCommandHome`
 * and `connectDelivery` are also used by other commands. Each of them reports its failure on `err`
 * and returns nothing.
 */
#include "deliverycommands.h"
#include "tabcell.h"

#include "taxpayer.h"

#include "delivery/disp.h"
#include "delivery/kortversion.h"
#include "foundation/commonname.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/settings/ini.h"
#include "foundation/texts/resourcestr.h"
#include "document/documentdata.h"
#include "foundation/textnum.h"
#include "inbox/confirmsplugins.h"
#include "inbox/agencyplugins.h"
#include "inbox/disppluginmanager.h"
#include "inbox/kortnoteplugin.h"
#include "inbox/pluginactions.h"
#include "inbox/outdocmanager.h"
#include "registry/presendcheck.h"
#include "repository/agencybooks.h"
#include "repository/store.h"
#include "session/documentsend.h"
#include "session/documentsession.h"
#include "users/manageruser.h"

#include <QFileInfo>

#include <QDir>
#include <QScopeGuard>

namespace orva::cli {

namespace {

// Exit codes of `receive` and of `delivery version`; `send` defines its own with the same values.
constexpr int kAllProcessed = 0;
constexpr int kSomeSetAside = 1;
constexpr int kNoDeliveryClient = 2;

const char kReceiveUsage[] = "Использование: receive [--user ЛОГИН]";
const char kSendUsage[] = "Использование: send ФАЙЛ... [--user ЛОГИН] [--key ФАЙЛ]";
const char kDeliveryUsage[] = "Использование: delivery version [0|2|3] [--address IP]";

// What a send shows in boxes goes to the error stream; the caller prints the result line.
class CliSendPrompts : public SendPrompts
{
public:
    explicit CliSendPrompts(QTextStream &err)
        : m_err(err)
    {
    }
    // Information texts are kept in `m_last` and not printed; only warnings and errors reach the
    // stream.
    void information(const QString &text) override { m_last = text; }
    void warning(const QString &text) override { print(text); }
    void error(const QString &text) override { print(text); }
    // There is no one to choose an agency here.
    std::optional<int> chooseAgency(const ReferenceTable &) override { return std::nullopt; }

    // Set by the caller before each file, so that printed messages name the file they belong to.
    QString m_file;

private:
    void print(const QString &text)
    {
        // Carriage returns become spaces so that a message written for a box reads on one terminal
        // line; line feeds are left as they are.
        m_err << m_file << ": " << QString(text).replace(QLatin1Char('\r'), QLatin1Char(' ')) << Qt::endl;
    }
    QTextStream &m_err;
    QString m_last;
};

// The user who sends, logged in, with the right to send and a key file (--key answers the
// windows' key-file question, and the answer is kept); null with the reason on `err`.
TUserInfo *sendingUser(TManagerUser &users, std::unique_ptr<LoggedInTaxpayer> &taxpayer, const QString &home,
    const QString &login, const QString &keyFile, QTextStream &err)
{
    int userIndex = -1;
    try {
        // The taxpayer is logged in before the user list is loaded. A failed login, a failed load
        // and an unknown login all end with the message and null.
        taxpayer = std::make_unique<LoggedInTaxpayer>(home, login, readPassword(login));
        users.Load();
        userIndex = users.IndexOfLogin(login);
        if (userIndex < 0)
            throw OrvaError(QStringLiteral("Пользователь \"%1\" не найден").arg(login));
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        return nullptr;
    }
    // The returned pointer refers to an entry obtained from `users`, so the caller keeps `users`
    // alive while using it.
    TUserInfo &user = users.at(userIndex);
    if (!user.hasRight(QLatin1String(kRightSend))) {
        err << QStringLiteral("У пользователя %1 нет права отправки документов").arg(login) << Qt::endl;
        return nullptr;
    }
    if (!keyFile.isEmpty()) {
        if (!QFileInfo(keyFile).isFile()) {
            err << QStringLiteral("Файл ключа %1 не найден").arg(keyFile) << Qt::endl;
            return nullptr;
        }
        // The key file is stored as an absolute path and saved at once, so later runs without
        // `--key` find it from any working folder. A failed save refuses the send.
        user.keysPath = QFileInfo(keyFile).absoluteFilePath();
        try {
            users.Save();
        } catch (const OrvaError &error) {
            err << error.message() << Qt::endl;
            return nullptr;
        }
    } else if (user.keysPath.isEmpty()) {
        err << QStringLiteral("Путь к файлу ключа не указан: укажите его один раз через --key ФАЙЛ") << Qt::endl;
        return nullptr;
    }
    return &user;
}

// One file: opened, checked before sending (against the number in the signing key's name) and
// by the formulas unless every save checks them, then sent. The result's name, and the MsgID.
std::pair<QString, QString> sendFile(const QString &file, DocumentSender &sender, const TStore &store,
    const TINI &settings, const QString &keyNumber, QTextStream &err)
{
    try {
        std::unique_ptr<DocumentSession> session = DocumentSession::open(store, file, DocumentSession::OpenOptions {});
        // The pre-send check compares the document with the number taken from the signing key. Its
        // failure, like a formula check with errors, is reported as "check-failed" with no MsgID.
        const PreSendResult preSend = BasedCheckedDocument(session->document(), keyNumber);
        if (!preSend.passed()) {
            err << file << ":\n" << preSend.message() << Qt::endl;
            return { QStringLiteral("check-failed"), {} };
        }
        // When the settings say every save already checks the formulas, the check is not repeated
        // here.
        if (!settings.GetTotalChecking()) {
            const DocumentCheckResult check = session->check();
            if (check.errors) {
                err << file << ":\n" << check.text() << Qt::endl;
                return { QStringLiteral("check-failed"), {} };
            }
        }
        const SendResult outcome = sender.Send(session->document(), false);
        return { sendResultName(outcome), sender.msgId() };
    } catch (const OrvaError &error) {
        err << file << ": " << error.message() << Qt::endl;
        return { QStringLiteral("unreadable"), {} };
    }
}

} // namespace

std::optional<QString> openCommandHome(const QString &homeFolder, QTextStream &err)
{
    // The path is made absolute and cleaned, so the log, the texts and the store all use one
    // spelling of the home.
    const QString home = QDir::cleanPath(QDir(homeFolder).absolutePath());
    // Logging starts first, and its error is the only failure that stops the command here; a
    // failed text load is swallowed below.
    const QString logError = StartLogging(home);
    if (!logError.isEmpty()) {
        err << logError << Qt::endl;
        return std::nullopt;
    }
    try {
        TResourceStr::instance().setFolder(home);
        TResourceStr::instance().LoadDefaultLanguage();
    } catch (const OrvaError &) {
        // Without the home's texts the built-in ones are used.
    }
    return home;
}

std::unique_ptr<TDisp> connectDelivery(const QString &home, TINI &settings, QTextStream &err)
{
    // The options come from the home's settings, but the daemon is switched off whatever they say.
    TDispOptions options = TDispOptions::fromSettings(home, settings);
    options.startDaemon = false;
    auto disp = std::make_unique<TDisp>(options);
    // When the dispatcher did not load, the message names the configured driver id and points to
    // `delivery version`.
    if (!disp->isLoaded()) {
        err << QStringLiteral("Клиент доставки не настроен (KORT/Version=%1); см. orva-cli delivery version")
                   .arg(options.driverId)
            << Qt::endl;
        return nullptr;
    }
    // Status texts go straight to `err`. The lambda holds the stream by reference, so the stream
    // must outlive the returned dispatcher.
    QObject::connect(disp.get(), &TDisp::statusText, disp.get(), [&err](const QString &text) { err << text << Qt::endl; });
    // When registration fails, the dispatcher is dropped here and null is returned with the hint
    // to start the delivery client.
    if (!disp->AppRegistrationInDS(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"))) {
        err << QStringLiteral("Клиент доставки orva-kortd недоступен; запустите его (scripts/delivery.sh start)")
            << Qt::endl;
        return nullptr;
    }
    return disp;
}

int runReceiveCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    QString login;
    // Only `--user LOGIN` is accepted. Anything else, including `--user` without a value, returns
    // 2 before the home is opened.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--user") && i + 1 < arguments.size()) {
            login = arguments.at(++i);
        } else {
            err << QStringLiteral("Неизвестный аргумент \"%1\"").arg(arguments.at(i)) << Qt::endl
                << kReceiveUsage << Qt::endl;
            return kNoDeliveryClient;
        }
    }
    const std::optional<QString> openedHome = openCommandHome(homeFolder, err);
    if (!openedHome)
        return kNoDeliveryClient;
    const QString &home = *openedHome;
    TStore &store = TStore::createInstance(home);
    const auto releaseStore = qScopeGuard([] { TStore::destroyInstance(); });
    TINI settings(store.RootPath(), home);
    QString ownerId;
    // With a login, the user's id becomes the owner given to the agency plugins, and the login
    // becomes the settings' current user. An unknown login ends the run with 2.
    if (!login.isEmpty()) {
        TManagerUser users = TManagerUser::forStore(store);
        users.Load();
        if (users.IndexOfLogin(login) >= 0)
            ownerId = users.at(users.IndexOfLogin(login)).id;
        if (users.IndexOfLogin(login) < 0) {
            err << QStringLiteral("Пользователь \"%1\" не найден в %2").arg(login, users.profilePath()) << Qt::endl;
            return kNoDeliveryClient;
        }
        settings.SetCurrentUser(login);
    }

    const std::unique_ptr<TDisp> delivery = connectDelivery(home, settings, err);
    if (!delivery)
        return kNoDeliveryClient;
    TDisp &disp = *delivery;
    TDispPluginManager plugins(disp);
    // The notes update the outgoing registry; without a readable registry they are set aside.
    std::unique_ptr<TOutDocManager> registry = TOutDocManager::forStore(store);
    try {
        // Unlike in `send`, a registry that cannot be refreshed is only reported here, and
        // receiving goes on.
        registry->Refresh();
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
    }
    PluginActionQueue actions;
    // All plugins share these services. The action queue collects both the windows the messages
    // ask for and each plugin's registry result.
    PluginServices services { disp, *registry, store.RootPath(), store.TempPath(), defaultDeliveryNodes() };
    services.authorityNames = defaultAuthorityNames(disp.ClSerName());
    services.actions = &actions;
    registerRegistryPlugins(plugins, services);
    registerConfirmsPlugins(plugins, services, store.ProgramPath());
    // The owner id is read through a lambda each time it is asked for; it is the id found above,
    // or empty without `--user`.
    AgencyPluginServices agencyServices { services, store, [&ownerId] { return ownerId; }, agencyParticipantsOf(home) };
    registerAgencyPlugins(plugins, agencyServices);
    // Every plugin is registered before the factory is handed to the dispatcher and before
    // receiving starts.
    disp.setPluginFactory(&plugins);
    bool allProcessed = true;
    // Each handled message prints one line: MsgID, type and outcome name, then its text and its
    // plugin result when there are any. A set-aside or deferred message changes the exit code to
    // 1.
    QObject::connect(&disp, &TDisp::messageHandled, &disp, [&](const TReceiveOutcome &outcome) {
        if (outcome.kind == TReceiveOutcome::SetAside || outcome.kind == TReceiveOutcome::Deferred)
            allProcessed = false;
        out << tabCell(outcome.msgId) << '\t' << tabCell(outcome.msgType) << '\t' << TReceiveOutcome::kindName(outcome.kind);
        if (!outcome.text.isEmpty())
            out << '\t' << tabCell(outcome.text);
        // The plugin, and the registry entry it moved with its new state.
        if (const auto result = actions.takeResult(outcome.msgId))
            out << '\t' << tabCell(result->plugin) << '\t' << tabCell(result->entryId) << '\t' << result->state;
        out << Qt::endl;
    });
    // What has arrived can be taken without the link to the delivery network.
    disp.Connect(2);
    disp.Receive();
    // The windows the messages ask for, which the desktop shows after its receive.
    for (const PluginAction &action : actions.take())
    {
        // What is left in the queue after receiving is printed as "action" lines: kind, document
        // id and, when present, text.
        out << "action\t" << PluginAction::kindName(action.kind) << '\t' << tabCell(action.docId);
        if (!action.text.isEmpty())
            out << '\t' << tabCell(action.text);
        out << Qt::endl;
    }
    return allProcessed ? kAllProcessed : kSomeSetAside;
}

int runSendCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    // Exit codes of `send`: 0 all sent, 1 any file not sent, 2 nothing sent.
    constexpr int kAllSent = 0;
    constexpr int kSomeNotSent = 1;
    constexpr int kCannotSend = 2;
    QStringList files;
    QString login;
    QString keyFile;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // `--user` and `--key` each take the next argument, and a repeat overwrites the earlier
        // value. Any other argument starting with '-' is refused; everything else is a file.
        if ((argument == QLatin1String("--user") || argument == QLatin1String("--key")) && i + 1 < arguments.size()) {
            (argument == QLatin1String("--user") ? login : keyFile) = arguments.at(++i);
        } else if (argument.startsWith(QLatin1Char('-'))) {
            err << QStringLiteral("Неизвестный аргумент \"%1\"").arg(argument) << Qt::endl << kSendUsage << Qt::endl;
            return kCannotSend;
        } else {
            files << argument;
        }
    }
    if (files.isEmpty()) {
        err << kSendUsage << Qt::endl;
        return kCannotSend;
    }
    const std::optional<QString> openedHome = openCommandHome(homeFolder, err);
    if (!openedHome)
        return kCannotSend;
    const QString &home = *openedHome;
    TStore &store = TStore::createInstance(home);
    const auto releaseStore = qScopeGuard([] { TStore::destroyInstance(); });
    TINI settings(store.RootPath(), home);
    // Without `--user`, the last user who worked in this home is the sender.
    if (login.isEmpty())
        login = settings.GetLastWorkedUser();
    if (login.isEmpty()) {
        err << QStringLiteral("Не указан пользователь: --user ЛОГИН") << Qt::endl;
        return kCannotSend;
    }

    std::unique_ptr<LoggedInTaxpayer> taxpayer;
    TManagerUser users = TManagerUser::forStore(store);
    const TUserInfo *user = sendingUser(users, taxpayer, home, login, keyFile, err);
    if (!user)
        return kCannotSend;
    // The current user is set only after the login, right and key checks have passed.
    settings.SetCurrentUser(login);

    const std::unique_ptr<TDisp> delivery = connectDelivery(home, settings, err);
    if (!delivery)
        return kCannotSend;
    TDisp &disp = *delivery;
    std::unique_ptr<TOutDocManager> registry = TOutDocManager::forStore(store);
    try {
        // Here a registry that cannot be refreshed stops the run with 2, before any file is
        // opened.
        registry->Refresh();
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        return kCannotSend;
    }

    const QString dsName = disp.GetDSName().trimmed();
    // When the client answers "Error" for its DS name, the key number is empty; otherwise its
    // common name is the number the pre-send check compares against.
    const QString keyNumber = dsName == QLatin1String("Error") ? QString() : CommonNameOf(dsName);
    CliSendPrompts prompts(err);
    SendContext context { store, disp, *registry, settings, user->id, settings.GetKortVersion() };
    DocumentSender sender(context, prompts);
    // Files are sent one by one through one sender. A file counts as sent only when its result
    // name equals that of `SendResult::Sent`; every other result counts as failed.
    const SendBatchOutcome outcome = runSendBatch(files, [&](const QString &file) {
        prompts.m_file = file;
        const auto [result, msgId] = sendFile(file, sender, store, settings, keyNumber, err);
        out << tabCell(file) << '\t' << result << '\t' << msgId << Qt::endl;
        return result == sendResultName(SendResult::Sent);
    });
    return outcome.failed == 0 ? kAllSent : kSomeNotSent;
}

int runDeliveryCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    // `version` is the only subcommand; anything else prints the usage and returns 2.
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
        // `--address` takes the next argument. The first number is the version choice, and a
        // second number is refused. A trailing `--address` is not a number either, so it is
        // refused as unknown.
        if (argument == QLatin1String("--address") && i + 1 < arguments.size()) {
            address = arguments.at(++i);
        } else if (number && !choice) {
            choice = value;
        } else {
            err << QStringLiteral("Неизвестный аргумент \"%1\"").arg(argument) << Qt::endl << kDeliveryUsage << Qt::endl;
            return kNoDeliveryClient;
        }
    }
    // No log or store is opened here; the settings are read straight from the home's root path.
    const QString home = QDir::cleanPath(QDir(homeFolder).absolutePath());
    TINI settings(TStore::RootPathOf(home), home);
    TKortVersionChoice state = TKortVersionChoice::load(home, settings);
    if (choice) {
        // The new address defaults to the stored one. The choice is checked together with that
        // address, and when refused nothing is saved.
        const QString target = address.value_or(state.address);
        const QString problem = state.problem(*choice, target);
        if (!problem.isEmpty()) {
            err << problem << Qt::endl;
            return kNoDeliveryClient;
        }
        TKortVersionChoice::save(settings, *choice, target);
        // The state is reloaded after saving, so the listing shows the choice just written.
        state = TKortVersionChoice::load(home, settings);
    } else if (address) {
        err << QStringLiteral("Адрес задаётся вместе с версией 3: delivery version 3 --address IP") << Qt::endl;
        return kNoDeliveryClient;
    }
    out << TKortVersionChoice::caption() << Qt::endl;
    // One line per version, in the order 0, 2, 3. The configured one is marked "(*)", and any
    // version not installed is flagged.
    for (int version : { 0, 2, 3 }) {
        out << (version == state.version ? "(*) " : "( ) ") << TKortVersionChoice::buttonText(version);
        if (!state.installed(version))
            out << " - не установлен";
        out << Qt::endl;
    }
    out << "Адрес службы ВКРТ: " << state.address << Qt::endl;
    if (choice)
        out << "Выбор вступит в силу при следующем запуске программы; команды orva-cli работают с ним сразу." << Qt::endl;
    return 0;
}

} // namespace orva::cli

#include "startup/startup.h"

#include "foundation/logging/logging.h"
#include "foundation/settings/ini.h"
#include "foundation/texts/resourcestr.h"
#include "platform/homefolder.h"
#include "platform/instancelock.h"
#include "platform/registryini.h"
#include "platform/servername.h"
#include "repository/integritycheck.h"
#include "repository/refssync.h"
#include "repository/store.h"
#include "startup/installer.h"

#include <QDir>
#include <QPointer>

#include <memory>

namespace orva {

namespace {

const QString kErrorCaption = QStringLiteral("Ошибка");

int exitCode(StartupExit exit)
{
    return static_cast<int>(exit);
}

QString serverNameFailure(int result, const QString &registryPath)
{
    const QString reason = result == ServerNameEmpty ? QStringLiteral("значение пусто")
                                                     : QStringLiteral("значение не найдено");
    return QStringLiteral("Не удалось определить имя сервера системы доставки: %1 (файл \"%2\", "
                          "раздел [%3], ключ %4). Работа программы будет завершена.")
        .arg(reason, QDir::toNativeSeparators(registryPath),
            QString::fromLatin1(kServerNameKeyPath), QString::fromLatin1(kServerNameValue));
}

// Owns the background repository check until it deletes itself when done; stops and waits for
// a check still running when start-up or the message loop ends.
class RepositoryCheckGuard
{
public:
    explicit RepositoryCheckGuard(TCalculateRepository *thread)
        : m_thread(thread)
    {
    }
    ~RepositoryCheckGuard() { delete m_thread.data(); }
    RepositoryCheckGuard(const RepositoryCheckGuard &) = delete;
    RepositoryCheckGuard &operator=(const RepositoryCheckGuard &) = delete;

    TCalculateRepository *get() const { return m_thread.data(); }

private:
    QPointer<TCalculateRepository> m_thread;
};

// The delivery system's server name, when a delivery client is configured; false (after the
// box) when it cannot be found.
bool readServerName(TINI &settings, const RegistryIni &registry, const QString &programFolder, StartupUi &ui)
{
    const int kortVersion = settings.GetKortVersion();
    if (kortVersion == 0)
        return true;
    QString serverName;
    const int result = GetServerName_v2(programFolder, kortVersion, serverName);
    if (result != ServerNameFound) {
        const QString message = serverNameFailure(result, registry.fileName());
        AddLogMessage(QStringLiteral("[Startup] ") + message, {}, LogError);
        StartLogging(programFolder); // so that the line above reaches the log
        ui.showError(message, kErrorCaption);
        return false;
    }
    settings.setServerName(serverName);
    settings.setDeliveryClientVersion(TInstaler::DeliveryClientVersion(registry));
    return true;
}

// Record tables live in memory and the XML parser is linked in, so neither check can stop the
// start; they keep their place in the sequence.
void runInstallerSteps(TINI &settings, const RegistryIni &registry, const QString &programFolder, const QString &repository)
{
    TInstaler::CheckBDE();
    TInstaler::BackupOutDocs(programFolder);
    TInstaler::CheckXmlParser();
    TInstaler::PurgeStoreCache(repository);
    try {
        TInstaler::ApplyDeliveryClients(settings, registry);
    } catch (const OrvaError &error) {
        AddLogMessage(
            QStringLiteral("[TInstaler.ApplyDeliveryClients] ") + error.message(), {}, LogError);
    }
}

} // namespace

int RunStartup(
    const StartupOptions &options, StartupUi &ui, const MainWindowFactory &createMainWindow)
{
    // The lock comes before anything else, so a second start touches no file of the first.
    const std::unique_ptr<InstanceLock> instanceLock
        = TInstaler::CheckSingleInstance(QString::fromLatin1(kInstanceName));
    if (!instanceLock) {
        ui.showError(QStringLiteral("Клиент %1 уже запущен!").arg(QLatin1String(kInstanceName)),
            kErrorCaption);
        return exitCode(StartupExit::AlreadyRunning);
    }

    HomeFolder home;
    try {
        // An empty folder means the usual choice ($ORVA_HOME, else the user's data folder),
        // never the current directory.
        home = resolveHomeFolder(options.programFolder);
        ensureHomeFolder(home);
    } catch (const OrvaError &error) {
        ui.showError(error.message(), kErrorCaption);
        return exitCode(StartupExit::HomeUnusable);
    }
    const QString programFolder = home.path;
    try {
        // A reference-book update killed half-way is finished before any of its files is read.
        finishInterruptedSync(programFolder);
    } catch (const OrvaError &error) {
        ui.showError(error.message(), kErrorCaption);
        return exitCode(StartupExit::HomeUnusable);
    }

    // The objects the rest of the program shares, in the order they depend on each other.
    TResourceStr &texts = TResourceStr::instance();
    try {
        texts.setFolder(programFolder);
    } catch (const OrvaError &error) {
        // Shown by the main window when it sets the language; the list stays empty until then.
        AddLogMessage(QStringLiteral("[Startup] ") + error.message(), {}, LogError);
    }
    TStore *store = nullptr;
    try {
        store = &TStore::createInstance(programFolder); // creates Repository/ when missing
    } catch (const OrvaError &error) {
        ui.showError(error.message(), kErrorCaption);
        return exitCode(StartupExit::HomeUnusable);
    }
    const QString repository = store->RootPath();
    TINI settings(repository, programFolder);
    const RegistryIni registry(programFolder);
    if (!readServerName(settings, registry, programFolder, ui))
        return exitCode(StartupExit::NoServerName);
    runInstallerSteps(settings, registry, programFolder, repository);

    const QString logError = StartLogging(programFolder);
    if (!logError.isEmpty()) {
        ui.showError(logError, kErrorCaption);
        return exitCode(StartupExit::NoLog);
    }

    ui.showSplash(settings.GetProgramVersion());
    // Created now, started only once the main window is ready, so that it cannot compete with
    // the start-up for the disk.
    const RepositoryCheckGuard repositoryCheck(createRepositoryCheck(*store));
    StartupContext context { programFolder, options.executablePath, settings, texts, *store,
        repositoryCheck.get() };
    if (!createMainWindow(context))
        return exitCode(StartupExit::MainWindowNotReady);

    AddLogMessage(
        QStringLiteral("Запущено приложение ORVA версии %1 (%2)")
            .arg(settings.GetProgramVersion(), QDir::toNativeSeparators(options.executablePath)),
        {}, LogInfo);
    if (TCalculateRepository *check = repositoryCheck.get())
        check->resume();
    ui.closeSplash();
    return ui.runMessageLoop();
}

} // namespace orva

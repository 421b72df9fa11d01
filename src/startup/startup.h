#pragma once
// The start-up sequence: everything the program prepares, in order, before its main window
// exists, and the message loop after it.

#include <QPointer>
#include <QString>

#include <functional>

namespace orva {

class TCalculateRepository;
class TINI;
class TResourceStr;
class TStore;

// What start-up shows the user. The desktop client shows message boxes and the splash window;
// tests record what would have been shown.
class StartupUi
{
public:
    virtual ~StartupUi() = default;
    // An error that ends start-up (message box with the error icon).
    virtual void showError(const QString &text, const QString &caption) = 0;
    virtual void showSplash(const QString & /*programVersion*/) { }
    virtual void closeSplash() { }
    // Runs until the program ends; answers the exit code.
    virtual int runMessageLoop() = 0;
};

// The objects start-up made, for the main window to build on.
struct StartupContext
{
    QString programFolder;
    QString executablePath;
    TINI &settings;
    TResourceStr &texts;
    TStore &store;
    // The repository integrity check, started once the main window is ready; connect to its
    // `checked` signal to learn the outcome. The check deletes itself when it has finished,
    // which turns this pointer null.
    QPointer<TCalculateRepository> repositoryCheck;
};

// Creates the main window and everything it sets up; answers its ready flag.
using MainWindowFactory = std::function<bool(StartupContext &)>;

struct StartupOptions
{
    // The home folder (from --home); empty chooses $ORVA_HOME, else the user's data folder.
    // It is created from the bundled installation when it does not exist.
    QString programFolder;
    QString executablePath;
};

// The name whose lock keeps a second copy of the program from running.
inline constexpr const char *kInstanceName = "VAZUZU";

// The process exit code of a start that stopped before the message loop.
enum class StartupExit : int {
    AlreadyRunning = 2, // another copy holds the single-instance lock
    HomeUnusable = 3, // the home folder or its repository cannot be made
    NoServerName = 5, // the delivery system's server name is missing
    NoLog = 6, // logging cannot start
    MainWindowNotReady = 7, // the main window did not become ready
};

// Runs the start-up sequence and then the message loop. Nothing is read or written before the
// single-instance lock is held. Answers the process exit code: a StartupExit when start-up
// stopped (the reason was shown through `ui`), else the message loop's answer.
int RunStartup(
    const StartupOptions &options, StartupUi &ui, const MainWindowFactory &createMainWindow);

} // namespace orva

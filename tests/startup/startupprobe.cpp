// Runs the real start-up sequence with a last step that only reports, so that tests can start
// the program as separate processes without a display. Prints one line per event:
// "ERROR|caption|text", "SPLASH", "READY", "LOOP", "SPLASH CLOSED"; "LOOP" waits until stdin
// closes when --hold is given, or runs the event loop until the repository check reports
// ("CHECK intact|damaged|not checked") and is gone ("CHECK GONE") when --wait-check is given.

#include "foundation/texts/resourcestr.h"
#include "platform/homefolder.h"
#include "repository/integritycheck.h"
#include "startup/startup.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class ProbeUi : public orva::StartupUi
{
public:
    ProbeUi(bool hold, bool waitForCheck)
        : m_hold(hold)
        , m_waitForCheck(waitForCheck)
    {
    }

    void showError(const QString &text, const QString &caption) override
    {
        say(QStringLiteral("ERROR|") + caption + QLatin1Char('|') + text);
    }
    void showSplash(const QString &version) override { say(QStringLiteral("SPLASH ") + version); }
    void closeSplash() override { say(QStringLiteral("SPLASH CLOSED")); }
    int runMessageLoop() override
    {
        say(QStringLiteral("LOOP"));
        if (m_waitForCheck)
            return QCoreApplication::exec();
        if (m_hold) {
            QFile in;
            if (in.open(stdin, QIODevice::ReadOnly))
                in.readAll(); // until the test closes our stdin
        }
        return 0;
    }

private:
    bool m_hold;
    bool m_waitForCheck;
};

QString statusText(orva::SealVerdict::Status status)
{
    switch (status) {
    case orva::SealVerdict::Intact:
        return QStringLiteral("intact");
    case orva::SealVerdict::Damaged:
        return QStringLiteral("damaged");
    case orva::SealVerdict::NotChecked:
        break;
    }
    return QStringLiteral("not checked");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption hold(QStringLiteral("hold"));
    const QCommandLineOption waitCheck(QStringLiteral("wait-check"));
    const QCommandLineOption windowFailsOption(QStringLiteral("window-fails"));
    parser.addOptions({ orva::homeOption(), hold, waitCheck, windowFailsOption });
    parser.process(app);
    orva::StartupOptions options;
    try {
        options.programFolder = orva::homeOptionValue(parser);
    } catch (const orva::OrvaError &error) {
        say(QStringLiteral("USAGE ") + error.message());
        return 2;
    }
    options.executablePath = QCoreApplication::applicationFilePath();
    const bool windowFails = parser.isSet(windowFailsOption);

    const bool waitForCheck = parser.isSet(waitCheck);
    ProbeUi ui(parser.isSet(hold), waitForCheck);
    return orva::RunStartup(options, ui, [&](orva::StartupContext &context) {
        if (windowFails)
            return false;
        try {
            const int language = context.texts.LoadDefaultLanguage();
            say(QStringLiteral("READY %1").arg(language));
            if (waitForCheck && context.repositoryCheck) {
                QObject::connect(context.repositoryCheck, &orva::TCalculateRepository::checked,
                    &app, [&context](const orva::RepositoryCheckResult &result) {
                        say(QStringLiteral("CHECK ") + statusText(result.status));
                        // The check deletes itself once its thread has ended; the context's
                        // pointer must notice.
                        auto *poll = new QTimer(QCoreApplication::instance());
                        QObject::connect(poll, &QTimer::timeout, [&context] {
                            if (context.repositoryCheck.isNull()) {
                                say(QStringLiteral("CHECK GONE"));
                                QCoreApplication::quit();
                            }
                        });
                        poll->start(10);
                    });
            }
        } catch (const orva::OrvaError &error) {
            ui.showError(QStringLiteral("Невозможно открыть ресурсный файл ") + error.message(),
                QStringLiteral("Ошибка"));
            return false;
        }
        return true;
    });
}

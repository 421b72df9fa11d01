// Runs the real start-up sequence with a last step that only reports, so that tests can start
// the program as separate processes without a display. Prints one line per event:
// "ERROR|caption|text", "SPLASH", "READY", "LOOP", "SPLASH CLOSED"; "LOOP" waits until stdin
// closes when --hold is given.

#include "foundation/texts/resourcestr.h"
#include "startup/startup.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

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
    explicit ProbeUi(bool hold)
        : m_hold(hold)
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
        if (m_hold) {
            QFile in;
            if (in.open(stdin, QIODevice::ReadOnly))
                in.readAll(); // until the test closes our stdin
        }
        return 0;
    }

private:
    bool m_hold;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    orva::StartupOptions options;
    const qsizetype home = args.indexOf(QStringLiteral("--home"));
    if (home > 0 && home + 1 < args.size())
        options.programFolder = args.at(home + 1);
    options.executablePath = QCoreApplication::applicationFilePath();
    const bool windowFails = args.contains(QStringLiteral("--window-fails"));

    ProbeUi ui(args.contains(QStringLiteral("--hold")));
    return orva::RunStartup(options, ui, [&](orva::StartupContext &context) {
        if (windowFails)
            return false;
        try {
            const int language = context.texts.LoadDefaultLanguage();
            say(QStringLiteral("READY %1").arg(language));
        } catch (const orva::OrvaError &error) {
            ui.showError(QStringLiteral("Невозможно открыть ресурсный файл ") + error.message(),
                QStringLiteral("Ошибка"));
            return false;
        }
        return true;
    });
}

#include "shots.h"

#include <QCommandLineParser>
#include <QDir>
#include <QPixmap>

#include <cstdio>

namespace orva {

namespace {

int problems = 0;

void onMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // The offscreen platform cannot resize, raise or grab native windows, and a machine
    // without a session has no runtime folder (the delivery client's socket is looked for
    // there); that says nothing about a picture.
    if (text.contains(QLatin1String("XDG_RUNTIME_DIR"))
        || text.contains(QLatin1String("propagateSizeHints"))
        || text.contains(QLatin1String("raise()"))
        || text.contains(QLatin1String("grabbing the keyboard")))
        return;
    if (type != QtDebugMsg && type != QtInfoMsg)
        ++problems;
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

void reportProblem(const QString &text)
{
    ++problems;
    std::fprintf(stderr, "%s\n", qPrintable(text));
}

int problemCount()
{
    return problems;
}

void installShotMessageHandler()
{
    qInstallMessageHandler(onMessage);
}

void savePicture(const QPixmap &picture, const QString &file)
{
    if (!picture.save(file))
        reportProblem(QStringLiteral("cannot write ") + file);
}

std::optional<ShotOptions> parseShotOptions(
    const QCoreApplication &app, const char *program, const QString &homeHelp)
{
    QCommandLineParser parser;
    parser.addOption({ QStringLiteral("home"), homeHelp, QStringLiteral("dir") });
    parser.addOption(
        { QStringLiteral("out"), QStringLiteral("Folder for the images."), QStringLiteral("dir") });
    parser.addOption({ QStringLiteral("lang"), QStringLiteral("Language ids, comma separated."),
        QStringLiteral("ids"), QStringLiteral("1251,1252") });
    parser.addHelpOption();
    parser.process(app);
    ShotOptions options;
    options.home = parser.value(QStringLiteral("home"));
    options.out = parser.value(QStringLiteral("out"));
    if (options.home.isEmpty() || options.out.isEmpty() || !QDir().mkpath(options.out)) {
        std::fprintf(stderr, "usage: %s --home DIR --out DIR [--lang 1251,1252]\n", program);
        return std::nullopt;
    }
    for (const QString &lang : parser.value(QStringLiteral("lang")).split(QLatin1Char(',')))
        options.languages.append(lang.trimmed());
    return options;
}

void QuietPrompts::information(QWidget *, const QString &text)
{
    reportProblem(QStringLiteral("box: ") + text);
}

void QuietPrompts::error(QWidget *, const QString &text)
{
    reportProblem(QStringLiteral("box: ") + text);
}

} // namespace orva

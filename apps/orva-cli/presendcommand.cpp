/*
 * Runs the pre-send check from the command line on document files that are only read. It parses
 * the file names and an optional --key-rnn, opens the home through openCommandHome, and takes the
 * key number from the delivery client's signing key when none is given. Then it opens every file
 * through one TStore and checks it with BasedCheckedDocument against that number. Each file gets
 * one line on out, either "ok" or its findings, and errors go to err. The exit code only rises
 * over the run: Passed, then Refused, then NotRun.
 */
#include "presendcommand.h"

#include "deliverycommands.h"

#include "delivery/disp.h"
#include "document/documentdata.h"
#include "foundation/commonname.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/settings/ini.h"
#include "foundation/texts/resourcestr.h"
#include "registry/presendcheck.h"
#include "repository/store.h"
#include "session/documentsession.h"

#include <QDir>

#include <memory>

namespace orva::cli {

namespace {

const char kUsage[] = "Использование: presend ФАЙЛ... [--key-rnn РНН]";

// The registration number in the name of the delivery client's signing key; empty when no
// client answers. A command line run never starts the client.
QString keyNumberOfDeliveryClient(const QString &home)
{
    // The settings are read from the repository root and the home, and the delivery options are
    // built from them.
    TINI settings(TStore::RootPathOf(home), home);
    TDispOptions options = TDispOptions::fromSettings(home, settings);
    // With no daemon started, a client that is not already running leaves isLoaded false, and the
    // result is empty.
    options.startDaemon = false;
    TDisp disp(options);
    if (!disp.isLoaded())
        return {};
    const QString name = disp.GetDSName();
    // A name equal to "Error" counts as no answer. Otherwise the number is CommonNameOf the
    // returned name, and an empty result makes the caller stop with NotRun.
    return name == QLatin1String("Error") ? QString() : CommonNameOf(name);
}

// One line per file: the findings without the box's heading.
QString oneLine(const PreSendResult &result)
{
    QStringList texts;
    for (const PreSendFinding &finding : result.findings)
        texts << finding.text.simplified();
    return texts.join(QStringLiteral("; "));
}

} // namespace

int runPresendCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    QStringList files;
    QString keyNumber;
    bool keyGiven = false;
    // Options and files may come in any order. For example "a.xml --key-rnn 123 b.xml" gives the
    // files a.xml and b.xml. Any other argument that starts with '-' stops the run before the home
    // is opened.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--key-rnn")) {
            if (i + 1 >= arguments.size()) {
                err << QStringLiteral("После --key-rnn нужно указать РНН") << Qt::endl
                    << kUsage << Qt::endl;
                return int(PresendExit::NotRun);
            }
            // The value is trimmed, so an all-blank value becomes empty. Because keyGiven is still
            // set, it is not replaced from the client and is refused below.
            keyNumber = arguments.at(++i).trimmed();
            keyGiven = true;
        } else if (argument.startsWith(QLatin1Char('-'))) {
            err << QStringLiteral("Неизвестный аргумент \"%1\"").arg(argument) << Qt::endl
                << kUsage << Qt::endl;
            return int(PresendExit::NotRun);
        } else {
            files << argument;
        }
    }
    if (files.isEmpty()) {
        err << kUsage << Qt::endl;
        return int(PresendExit::NotRun);
    }

    const std::optional<QString> openedHome = openCommandHome(homeFolder, err);
    if (!openedHome)
        return int(PresendExit::NotRun);
    const QString &home = *openedHome;
    // The delivery client is asked only when no --key-rnn was given.
    if (!keyGiven)
        keyNumber = keyNumberOfDeliveryClient(home);
    if (keyNumber.isEmpty()) {
        err << QStringLiteral(
            "РНН ключа подписи неизвестен: клиент доставки orva-kortd не отвечает; "
            "укажите --key-rnn")
            << Qt::endl;
        return int(PresendExit::NotRun);
    }

    PresendExit exit = PresendExit::Passed;
    std::unique_ptr<TStore> store;
    try {
        // One store serves every file. If it cannot be made, no file is checked.
        store = std::make_unique<TStore>(home);
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        return int(PresendExit::NotRun);
    }
    for (const QString &file : files) {
        const QString shown = QDir::toNativeSeparators(file);
        try {
            DocumentSession::OpenOptions options;
            // Never written back, and nothing recalculated into it.
            options.readOnly = true;
            options.recalculate = false;
            const std::unique_ptr<DocumentSession> session
                = DocumentSession::open(*store, file, options);
            const PreSendResult result = BasedCheckedDocument(session->document(), keyNumber);
            if (result.passed()) {
                out << shown << "\tok" << Qt::endl;
            } else {
                out << shown << '\t' << oneLine(result) << Qt::endl;
                // A refusal only replaces Passed, so an earlier NotRun is never lowered. Files ok,
                // refused and then unreadable end as NotRun (2).
                if (exit == PresendExit::Passed)
                    exit = PresendExit::Refused;
            }
        } catch (const OrvaError &error) {
            err << shown << '\t' << error.message().simplified() << Qt::endl;
            // A file that cannot be opened or checked makes the whole run NotRun. The loop still
            // goes on, so the later files are still reported.
            exit = PresendExit::NotRun;
        }
    }
    return int(exit);
}

} // namespace orva::cli

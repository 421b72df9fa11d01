#include "synccommands.h"
#include "deliverycommands.h"
#include "tabcell.h"

#include "delivery/disp.h"
#include "foundation/cappedread.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/settings/ini.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/refssyncrequest.h"
#include "repository/refssync.h"
#include "repository/store.h"

#include <QScopeGuard>

#include <QDir>
#include <QFileInfo>

namespace orva::cli {

namespace {

enum SyncExit { Done = 0, ErrorText = 1, BadInput = 2 };

const char kUsage[] = "Использование: sync request FULL|BY_LAST|FROM_TO [--from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ]\n"
                      "               sync apply ФАЙЛ";

int apply(const QStringList &arguments, const QString &home, QTextStream &out, QTextStream &err)
{
    if (arguments.size() != 2) {
        err << kUsage << Qt::endl;
        return BadInput;
    }
    const QString &file = arguments.at(1);
    SyncAnswer answer;
    try {
        answer = parseSyncAnswer(readFileWithCap(file, 256 * 1024 * 1024), QDir::toNativeSeparators(file));
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        return BadInput;
    }
    const SyncApplyOutcome outcome = applySyncAnswer(home, answer);
    if (!outcome.error.isEmpty()) {
        err << outcome.error << Qt::endl;
        return ErrorText;
    }
    out << tabCell(outcome.directory) << '\t' << tabCell(QDir::toNativeSeparators(outcome.targetPath)) << '\t'
        << (outcome.booksChanged ? "изменён" : "без изменений") << Qt::endl;
    return Done;
}

// The period comes from the command line; books left out are told on the error stream.
class CliSyncPrompts : public SyncRequestPrompts
{
public:
    CliSyncPrompts(std::optional<SyncPeriod> period, QTextStream &err)
        : m_period(period)
        , m_err(err)
    {
    }
    std::optional<SyncPeriod> askPeriod() override { return m_period; }
    void inform(const QString &text) override { m_err << QString(text).remove(QLatin1Char('\r')) << Qt::endl; }

private:
    std::optional<SyncPeriod> m_period;
    QTextStream &m_err;
};

int request(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    const QString mode = arguments.value(1);
    QDate from;
    QDate to;
    bool givenFrom = false;
    bool givenTo = false;
    for (qsizetype i = 2; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if ((argument == QLatin1String("--from") || argument == QLatin1String("--to")) && i + 1 < arguments.size()) {
            const QString value = arguments.at(++i);
            const QDate date = parseDate(value);
            if (!date.isValid()) {
                err << QStringLiteral("Дата \"%1\" не в виде ДД.ММ.ГГГГ").arg(value) << Qt::endl;
                return BadInput;
            }
            (argument == QLatin1String("--from") ? from : to) = date;
            (argument == QLatin1String("--from") ? givenFrom : givenTo) = true;
        } else {
            err << QStringLiteral("Неизвестный аргумент \"%1\"").arg(argument) << Qt::endl << kUsage << Qt::endl;
            return BadInput;
        }
    }
    const bool fromTo = mode == QLatin1String(kSyncFromTo);
    if ((mode != QLatin1String(kSyncFull) && mode != QLatin1String(kSyncByLast) && !fromTo)
        || (fromTo != (givenFrom && givenTo)) || (!fromTo && (givenFrom || givenTo))) {
        err << kUsage << Qt::endl;
        return BadInput;
    }
    if (fromTo && from > to) {
        err << QStringLiteral("Дата \"C\", должна быть меньше или равна дате \"по\".") << Qt::endl;
        return BadInput;
    }
    const std::optional<QString> openedHome = openCommandHome(homeFolder, err);
    if (!openedHome)
        return BadInput;
    const QString &home = *openedHome;
    TStore &store = TStore::createInstance(home);
    const auto releaseStore = qScopeGuard([] { TStore::destroyInstance(); });
    TINI settings(store.RootPath(), home);
    const std::unique_ptr<TDisp> disp = connectDelivery(home, settings, err);
    if (!disp)
        return BadInput;
    CliSyncPrompts prompts(fromTo ? std::optional<SyncPeriod>(SyncPeriod { from, to }) : std::nullopt, err);
    const SyncRequestOutcome outcome = RequestAll(*disp, home, mode, prompts);
    for (const auto &[book, msgId] : outcome.sent)
        out << tabCell(book) << '\t' << tabCell(msgId) << Qt::endl;
    for (const QString &book : outcome.skipped)
        out << tabCell(book) << "\tпропущен" << Qt::endl;
    if (!outcome.error.isEmpty()) {
        err << QString(outcome.error).replace(QLatin1Char('\r'), QLatin1Char('\n')) << Qt::endl;
        return ErrorText;
    }
    return Done;
}

} // namespace

int runSyncCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    const QString verb = arguments.value(0);
    if (verb == QLatin1String("apply"))
        return apply(arguments, homeFolder, out, err);
    if (verb == QLatin1String("request"))
        return request(arguments, homeFolder, out, err);
    err << kUsage << Qt::endl;
    return BadInput;
}

} // namespace orva::cli

#include "synccommands.h"
#include "tabcell.h"

#include "foundation/cappedread.h"
#include "foundation/orvaerror.h"
#include "repository/refssync.h"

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

} // namespace

int runSyncCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    const QString verb = arguments.value(0);
    if (verb == QLatin1String("apply"))
        return apply(arguments, homeFolder, out, err);
    err << kUsage << Qt::endl;
    return BadInput;
}

} // namespace orva::cli

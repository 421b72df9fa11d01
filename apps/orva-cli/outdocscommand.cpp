#include "outdocscommand.h"
#include "tabcell.h"

#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/outdocmanager.h"
#include "repository/codetables.h"
#include "repository/store.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

namespace orva::cli {

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 2;

const char kUsage[] = "Использование: outdocs [--json] [--state N] [--since ДД.ММ.ГГГГ]";

QString recipient(const TDocument &entry)
{
    if (!entry.recipname.isEmpty())
        return entry.recipname;
    QStringList parts;
    for (const QString *part : { &entry.recipclient, &entry.recipapp, &entry.recipsession }) {
        if (!part->isEmpty())
            parts << *part;
    }
    return parts.join(QLatin1Char('/'));
}

// Tabs and line breaks inside a value would break the one-line-per-entry form.
QJsonObject toJson(const TDocument &entry)
{
    return QJsonObject { { QStringLiteral("date"), entry.date }, { QStringLiteral("state"), entry.state },
        { QStringLiteral("stateText"), ProcessingStateText(entry.state) }, { QStringLiteral("id"), entry.id },
        { QStringLiteral("VKRTID"), entry.VKRTID }, { QStringLiteral("code"), entry.code },
        { QStringLiteral("ver"), entry.ver }, { QStringLiteral("period"), entry.period },
        { QStringLiteral("recipient"), recipient(entry) } };
}

QString textLine(const TDocument &entry)
{
    const QStringList cells = { entry.date, QString::number(entry.state), ProcessingStateText(entry.state), entry.id,
        entry.VKRTID, entry.code, entry.ver, entry.period, recipient(entry) };
    QStringList line;
    for (const QString &c : cells)
        line << tabCell(c);
    return line.join(QLatin1Char('\t'));
}

} // namespace

int runOutDocsCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    bool json = false;
    std::optional<int> state;
    QDate since;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--json")) {
            json = true;
        } else if (argument == QLatin1String("--state") || argument == QLatin1String("--since")) {
            if (i + 1 >= arguments.size()) {
                err << QStringLiteral("После %1 нужно указать значение").arg(argument) << Qt::endl
                    << kUsage << Qt::endl;
                return kFailed;
            }
            const QString value = arguments.at(++i);
            bool ok = true;
            if (argument == QLatin1String("--state"))
                state = value.toInt(&ok);
            else
                ok = (since = parseDate(value)).isValid();
            if (!ok) {
                err << QStringLiteral("Неверное значение %1: \"%2\"").arg(argument, value)
                    << Qt::endl;
                return kFailed;
            }
        } else {
            err << QStringLiteral("Неизвестный аргумент \"%1\"").arg(argument) << Qt::endl
                << kUsage << Qt::endl;
            return kFailed;
        }
    }

    try {
        TResourceStr::instance().setFolder(homeFolder);
        TResourceStr::instance().SetLanguage(1251);
    } catch (const OrvaError &) {
        // Without the home's texts the built-in ones are used.
    }
    const QString home = QDir::cleanPath(QDir(homeFolder).absolutePath());
    TOutDocManager registry(TStore::OutDocsPathOf(TStore::RootPathOf(home)), home);
    try {
        registry.RefreshReadOnly();
    } catch (const OutDocsReadError &error) {
        err << error.userText() << Qt::endl;
        return kFailed;
    }
    for (const QString &warning : registry.readWarnings())
        err << warning << Qt::endl;

    QJsonArray list;
    for (int i = 0; i < registry.Count(); ++i) {
        const TDocument &entry = *registry.Items(i);
        if (state && entry.state != *state)
            continue;
        if (since.isValid()) {
            const QDate date = parseDate(entry.date);
            if (!date.isValid() || date < since)
                continue;
        }
        if (json)
            list.append(toJson(entry));
        else
            out << textLine(entry) << Qt::endl;
    }
    if (json)
        out << QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented));
    return kDone;
}

} // namespace orva::cli

/*
 * Serves the outdocs command on two paths, which runOutDocsCommand chooses from the first
 * argument. status, confirm and delete go to runEntryCommand. It finds the user and checks its
 * right, creates the TStore singleton, refreshes the outgoing registry and checks that every ID is
 * visible to the user. It then deletes locally or sends requests through a delivery client. Any
 * other arguments are list options: listEntries reads the registry read-only, without the store
 * singleton, and prints the entries that pass every filter as text lines or a JSON array.
 */
#include "outdocscommand.h"
#include "deliverycommands.h"
#include "tabcell.h"

#include "delivery/disp.h"
#include "foundation/settings/ini.h"
#include "inbox/outdocqueries.h"
#include "users/manageruser.h"

#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/outdocmanager.h"
#include "repository/codetables.h"
#include "repository/store.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <optional>

namespace orva::cli {

namespace {

// 0 on success, 1 when the action was refused or still needs confirmation, 2 when the command
// could not run.
constexpr int kDone = 0;
constexpr int kRefused = 1;
constexpr int kFailed = 2;

const char kUsage[] = "Использование: outdocs [--json] [--state N] [--since ДД.ММ.ГГГГ] "
                      "[--filter N [--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ]] [--user ЛОГИН]\n"
                      "               outdocs status ID... | confirm ID | delete ID [--yes]  [--user ЛОГИН]";

// The explicit recipient name wins. Otherwise the non-empty parts among client, application and
// session are joined with slashes: client "A", an empty application and session "S" give "A/S",
// and all empty give an empty string.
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
    // Carries the same fields in the same order as textLine, with the state kept as a number and
    // its text beside it.
    return QJsonObject { { QStringLiteral("date"), entry.date }, { QStringLiteral("state"), entry.state },
        { QStringLiteral("stateText"), ProcessingStateText(entry.state) }, { QStringLiteral("id"), entry.id },
        { QStringLiteral("VKRTID"), entry.VKRTID }, { QStringLiteral("code"), entry.code },
        { QStringLiteral("ver"), entry.ver }, { QStringLiteral("period"), entry.period },
        { QStringLiteral("recipient"), recipient(entry) } };
}

QString textLine(const TDocument &entry)
{
    // Each cell goes through tabCell before the tab join, which keeps every entry on one line
    // whatever its values contain.
    const QStringList cells = { entry.date, QString::number(entry.state), ProcessingStateText(entry.state), entry.id,
        entry.VKRTID, entry.code, entry.ver, entry.period, recipient(entry) };
    QStringList line;
    for (const QString &c : cells)
        line << tabCell(c);
    return line.join(QLatin1Char('\t'));
}

// An empty state means no state filter and an invalid since date means no date limit; filter
// receives its from and to dates only after parsing has finished.
struct ListOptions
{
    bool json = false;
    std::optional<int> state;
    QDate since;
    std::optional<OutDocFilter> filter;
    QString login;
};

// The user the window's rules are applied for: `login`, else the last user of the home.
struct CommandUser
{
    QString login;
    QString id;
    bool mayQuery = false; // right E: the window's requests
    bool mayDelete = false; // right S
};

// Builds its own TStore and TINI for the lookup instead of the singleton, so it works before or
// without createInstance. Any OrvaError while reading becomes nullopt, with the message on err.
std::optional<CommandUser> findUser(const QString &home, const QString &login, QTextStream &err)
{
    try {
        const TStore store(home);
        const TINI settings(store.RootPath(), home);
        CommandUser user;
        user.login = login.isEmpty() ? settings.GetLastWorkedUser() : login;
        if (user.login.isEmpty()) {
            err << QStringLiteral("Пользователь не указан: --user ЛОГИН") << Qt::endl;
            return std::nullopt;
        }
        TManagerUser users = TManagerUser::forStore(store);
        users.Load();
        const int index = users.IndexOfLogin(user.login);
        if (index < 0) {
            err << QStringLiteral("Пользователь \"%1\" не найден в %2").arg(user.login, users.profilePath()) << Qt::endl;
            return std::nullopt;
        }
        const TUserInfo &info = users.at(index);
        user.id = info.id;
        // The rights are read here once: runEntryCommand decides from these flags, while
        // listEntries uses only login and id for visibleTo.
        user.mayQuery = info.hasRight(QLatin1String(kRightSend));
        user.mayDelete = info.hasRight(QLatin1String(kRightDeleteArchive));
        return user;
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        return std::nullopt;
    }
}

// Reads "--name value" at `i`; false (told on `err`) when the value is missing or wrong.
bool takeDate(const QStringList &arguments, qsizetype &i, QDate &date, QTextStream &err)
{
    const QString &name = arguments.at(i);
    if (i + 1 >= arguments.size()) {
        err << QStringLiteral("После %1 нужно указать значение").arg(name) << Qt::endl << kUsage << Qt::endl;
        return false;
    }
    const QString value = arguments.at(++i);
    // A value that parseDate cannot turn into a valid date is rejected, and the error quotes its
    // text.
    date = parseDate(value);
    if (!date.isValid()) {
        err << QStringLiteral("Неверное значение %1: \"%2\"").arg(name, value) << Qt::endl;
        return false;
    }
    return true;
}

std::optional<ListOptions> parseListOptions(const QStringList &arguments, QTextStream &err)
{
    ListOptions options;
    QDate from;
    QDate to;
    // A later occurrence of an option overwrites an earlier one. --from and --to are kept aside
    // and attached to the filter only after the loop, so they may come before --filter.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        const bool valued = argument == QLatin1String("--state") || argument == QLatin1String("--filter")
            || argument == QLatin1String("--user");
        if (argument == QLatin1String("--json")) {
            options.json = true;
        } else if (argument == QLatin1String("--since") || argument == QLatin1String("--from")
            || argument == QLatin1String("--to")) {
            QDate &date = argument == QLatin1String("--since") ? options.since
                : argument == QLatin1String("--from")          ? from
                                                               : to;
            if (!takeDate(arguments, i, date, err))
                return std::nullopt;
        } else if (valued) {
            if (i + 1 >= arguments.size()) {
                err << QStringLiteral("После %1 нужно указать значение").arg(argument) << Qt::endl << kUsage << Qt::endl;
                return std::nullopt;
            }
            const QString value = arguments.at(++i);
            bool ok = true;
            if (argument == QLatin1String("--user")) {
                options.login = value;
            } else {
                // --state takes any integer that parses. --filter must also lie between 0 and
                // OutDocFilter::kItemCount minus one; the assignment inside the condition makes an
                // out-of-range number fail the same way as a non-number.
                const int number = value.toInt(&ok);
                if (argument == QLatin1String("--state"))
                    options.state = number;
                else if ((ok = ok && number >= 0 && number < OutDocFilter::kItemCount))
                    options.filter = OutDocFilter { number, {}, {} };
            }
            if (!ok) {
                err << QStringLiteral("Неверное значение %1: \"%2\"").arg(argument, value) << Qt::endl;
                return std::nullopt;
            }
        } else {
            err << QStringLiteral("Неизвестный аргумент \"%1\"").arg(argument) << Qt::endl << kUsage << Qt::endl;
            return std::nullopt;
        }
    }
    // Dates given without a filter have nothing to apply to, so they are refused rather than
    // ignored.
    if ((from.isValid() || to.isValid()) && !options.filter) {
        err << QStringLiteral("--from и --to задают даты фильтра: укажите --filter N") << Qt::endl;
        return std::nullopt;
    }
    if (options.filter) {
        options.filter->from = from;
        options.filter->to = to;
    }
    return options;
}

int listEntries(const QStringList &arguments, const QString &home, QTextStream &out, QTextStream &err)
{
    const std::optional<ListOptions> options = parseListOptions(arguments, err);
    if (!options)
        return kFailed;
    // The window's view: its filter, and only what the user may see.
    std::optional<CommandUser> user;
    // The user is looked up only when a filter or --user is given; without either, every entry of
    // the registry is listed regardless of visibility.
    if (options->filter || !options->login.isEmpty()) {
        user = findUser(home, options->login, err);
        if (!user)
            return kFailed;
    }
    TOutDocManager registry(TStore::OutDocsPathOf(TStore::RootPathOf(home)), home);
    try {
        // RefreshReadOnly reads the registry without the store singleton. A read error ends the
        // command, while readWarnings are printed and the listing goes on.
        registry.RefreshReadOnly();
    } catch (const OutDocsReadError &error) {
        err << error.userText() << Qt::endl;
        return kFailed;
    }
    for (const QString &warning : registry.readWarnings())
        err << warning << Qt::endl;

    QJsonArray list;
    // Filters apply in order: state, since date, visibility, then the window filter. With --since,
    // an entry whose date does not parse is skipped.
    for (int i = 0; i < registry.Count(); ++i) {
        const TDocument &entry = *registry.Items(i);
        if (options->state && entry.state != *options->state)
            continue;
        if (options->since.isValid()) {
            const QDate date = parseDate(entry.date);
            if (!date.isValid() || date < options->since)
                continue;
        }
        if (user && !visibleTo(entry, user->login, user->id))
            continue;
        if (options->filter && !options->filter->accepts(entry))
            continue;
        if (options->json)
            list.append(toJson(entry));
        else
            out << textLine(entry) << Qt::endl;
    }
    // The JSON array is printed once after the loop, so an empty result still prints an empty
    // array; the text form prints nothing in that case.
    if (options->json)
        out << QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Indented));
    return kDone;
}

int exitCodeOf(const OutDocOutcome &outcome, QTextStream &out, QTextStream &err)
{
    switch (outcome.kind) {
    case OutDocOutcome::Done:
        if (!outcome.msgId.isEmpty())
            out << outcome.msgId << Qt::endl;
        return kDone;
    case OutDocOutcome::Refused:
        err << outcome.text << Qt::endl;
        return kRefused;
    case OutDocOutcome::Failed:
        break;
    }
    err << outcome.text << Qt::endl;
    // A request the delivery client holds back until the previous one is answered sent
    // nothing: a refusal, not an error.
    return outcome.blocked ? kRefused : kFailed;
}

// status ID... | confirm ID | delete ID [--yes], each with [--user LOGIN].
int runEntryCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    // Called only with status, confirm or delete as the first argument; the remaining arguments
    // are parsed from index 1.
    const QString action = arguments.first();
    QStringList ids;
    QString login;
    bool yes = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--user") && i + 1 < arguments.size())
            login = arguments.at(++i);
        else if (argument == QLatin1String("--yes") && action == QLatin1String("delete"))
            yes = true;
        else if (argument.startsWith(QLatin1Char('-'))) {
            err << QStringLiteral("Неизвестный аргумент \"%1\"").arg(argument) << Qt::endl << kUsage << Qt::endl;
            return kFailed;
        } else
            ids << argument;
    }
    // status takes one or more IDs; confirm and delete take exactly one.
    if (ids.isEmpty() || (action != QLatin1String("status") && ids.size() != 1)) {
        err << kUsage << Qt::endl;
        return kFailed;
    }
    const std::optional<QString> openedHome = openCommandHome(homeFolder, err);
    if (!openedHome)
        return kFailed;
    const QString &home = *openedHome;
    const std::optional<CommandUser> user = findUser(home, login, err);
    if (!user)
        return kFailed;
    // delete needs the delete right, while status and confirm need the send right. The check comes
    // before the store is opened, so a user without the right changes nothing.
    if (action == QLatin1String("delete") ? !user->mayDelete : !user->mayQuery) {
        err << QStringLiteral("У пользователя \"%1\" нет права на это действие (%2)")
                   .arg(user->login, QLatin1String(action == QLatin1String("delete") ? kRightDeleteArchive : kRightSend))
            << Qt::endl;
        return kRefused;
    }
    TStore &store = TStore::createInstance(home);
    const auto releaseStore = qScopeGuard([] { TStore::destroyInstance(); });
    std::unique_ptr<TOutDocManager> registry = TOutDocManager::forStore(store);
    try {
        registry->Refresh();
    } catch (const OutDocsReadError &error) {
        err << error.userText() << Qt::endl;
        return kFailed;
    }
    // All IDs are checked before any action, so one unknown or hidden ID fails the whole command
    // and nothing is sent. An entry the user may not see is reported as not found.
    for (const QString &id : std::as_const(ids)) {
        const TDocument *entry = registry->FindById(id);
        if (!entry || !visibleTo(*entry, user->login, user->id)) {
            err << QStringLiteral("Документ не найден в исходящих: ") << id << Qt::endl;
            return kFailed;
        }
    }
    if (action == QLatin1String("delete")) {
        const TDocument &entry = *registry->FindById(ids.first());
        // A refusal from deleteRefusal is reported even with --yes. Only a deletable entry reaches
        // the confirmation question, which ends with 1 when --yes is missing.
        if (const std::optional<StringId> refusal = deleteRefusal(entry))
            return exitCodeOf(OutDocOutcome::refused(*refusal), out, err);
        if (!yes) {
            err << outDocText(kAskDeleteEntryText) << QStringLiteral(" (подтвердите: --yes)") << Qt::endl;
            return kRefused;
        }
        // Deleting works on the registry alone and needs no delivery client.
        return exitCodeOf(deleteEntry(*registry, ids.first()), out, err);
    }
    TINI settings(store.RootPath(), home);
    // The settings' current user is set to the command user before connectDelivery reads them.
    settings.SetCurrentUser(user->login);
    const std::unique_ptr<TDisp> delivery = connectDelivery(home, settings, err);
    if (!delivery)
        return kFailed;
    OutDocRequests requests(*delivery, *registry);
    if (action == QLatin1String("status"))
        return exitCodeOf(requests.requestDocStatus(ids, ids.first(), false), out, err);
    return exitCodeOf(requests.requestConfirmation(ids.first()), out, err);
}

} // namespace

int runOutDocsCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    static const QStringList kActions { QStringLiteral("status"), QStringLiteral("confirm"), QStringLiteral("delete") };
    if (!arguments.isEmpty() && kActions.contains(arguments.first()))
        return runEntryCommand(arguments, homeFolder, out, err);
    // Texts are loaded only on the listing path, which gets the home as a cleaned absolute path;
    // runEntryCommand takes its home from openCommandHome instead.
    try {
        TResourceStr::instance().setFolder(homeFolder);
        TResourceStr::instance().SetLanguage(1251);
    } catch (const OrvaError &) {
        // Without the home's texts the built-in ones are used.
    }
    return listEntries(arguments, QDir::cleanPath(QDir(homeFolder).absolutePath()), out, err);
}

} // namespace orva::cli

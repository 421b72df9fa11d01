/*
 * Carries out the notices command in a fixed order. runNoticesCommand checks the arguments.
 * openSession starts logging, loads texts, creates the TStore singleton, and finds the user and
 * its RNN. The notice list kept in the store is then refreshed. list only reads that list; request
 * and import also need a delivery client from connectDelivery, which is attached to the list
 * before use. A scope guard destroys the store singleton on each return after it is made.
 */
#include "noticescommand.h"
#include "deliverycommands.h"
#include "tabcell.h"

#include "delivery/disp.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/settings/ini.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/advice.h"
#include "inbox/remotenoticelist.h"
#include "repository/store.h"
#include "users/manageruser.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>

#include <memory>

namespace orva::cli {

namespace {

enum NoticesExit { Done = 0, Refused = 1, Failed = 2 };

const char kUsage[] = "Использование: notices list | request РНН НОМЕР | import ФАЙЛ "
                      "[--user ЛОГИН] [--json]";

// The receiving method as the journal shows it; new notices have none yet.
QString stateText(int state)
{
    const QString method = receivingMethod(state);
    return method.isEmpty() ? QStringLiteral("новое") : method;
}

// Filled by openSession; settings and rnn are meaningful only after it returned true.
struct Session
{
    QString home;
    std::unique_ptr<TINI> settings;
    QString rnn;
    QString login;
};

// The taxpayer of the command; empty rnn (with the reason on `err`) when there is none.
bool openSession(Session &session, const QString &homeFolder, const QString &login, QTextStream &err)
{
    // The home is made absolute and cleaned once, and that form serves logging, texts, the store
    // and the later connectDelivery call.
    session.home = QDir::cleanPath(QDir(homeFolder).absolutePath());
    const QString logError = StartLogging(session.home);
    if (!logError.isEmpty()) {
        err << logError << Qt::endl;
        return false;
    }
    try {
        TResourceStr::instance().setFolder(session.home);
        TResourceStr::instance().LoadDefaultLanguage();
    } catch (const OrvaError &) {
        // The built-in texts serve.
    }
    TStore &store = TStore::createInstance(session.home);
    // The settings are created after the store because they are rooted at the store's root path.
    session.settings = std::make_unique<TINI>(store.RootPath(), session.home);
    // Without --user, the last user recorded in the settings is taken; if that is empty too, the
    // command fails.
    session.login = login.isEmpty() ? session.settings->GetLastWorkedUser() : login;
    if (session.login.isEmpty()) {
        err << "Пользователь не указан: --user ЛОГИН" << Qt::endl;
        return false;
    }
    try {
        TManagerUser users = TManagerUser::forStore(store);
        users.Load();
        const int index = users.IndexOfLogin(session.login);
        if (index < 0) {
            err << QStringLiteral("Пользователь \"%1\" не найден в %2").arg(session.login, users.profilePath())
                << Qt::endl;
            return false;
        }
        // The taxpayer whose notices are listed comes from the user's profile, not from the
        // command line.
        session.rnn = users.at(index).rnn;
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        return false;
    }
    // The current user is set only after the lookup succeeded, so a failed session leaves the
    // settings' user unchanged.
    session.settings->SetCurrentUser(session.login);
    return true;
}

// confirmed is true only when isconfirmed equals 1.
QJsonObject toJson(const TNotice &notice)
{
    return QJsonObject { { QStringLiteral("regnum"), notice.regnum }, { QStringLiteral("rnn"), notice.rnn },
        { QStringLiteral("name"), notice.name }, { QStringLiteral("state"), notice.state },
        { QStringLiteral("stateText"), stateText(notice.state) },
        { QStringLiteral("noticeDate"), notice.noticeDateText() },
        { QStringLiteral("ccTaxPeriod"), notice.cc_taxperiod }, { QStringLiteral("ccType"), notice.cc_type },
        { QStringLiteral("ccNumber"), notice.cc_number }, { QStringLiteral("ccDate"), notice.cc_date },
        { QStringLiteral("adviceReceiveDate"), notice.advice_receivedate },
        { QStringLiteral("noticeReceiveDate"), notice.notice_receivedate },
        { QStringLiteral("floppySaved"), notice.floppysaved_datetime },
        { QStringLiteral("confirmed"), notice.isconfirmed == 1 },
        { QStringLiteral("advicePath"), notice.noticepath } };
}

// Both forms take their entries from Select(2). The text form writes one tab-separated line per
// notice: regnum, state code, state text, notice date, receive date, media save time and a
// confirmed marker.
int list(TRemoteNoticeList &notices, bool json, QTextStream &out)
{
    if (json) {
        QJsonArray array;
        for (const TNotice *notice : notices.Select(2))
            array.append(toJson(*notice));
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
        return Done;
    }
    for (const TNotice *notice : notices.Select(2)) {
        out << tabCell(notice->regnum) << '\t' << notice->state << '\t' << tabCell(stateText(notice->state)) << '\t'
            << notice->noticeDateText() << '\t' << tabCell(notice->notice_receivedate) << '\t'
            << tabCell(notice->floppysaved_datetime) << '\t' << (notice->isconfirmed ? "confirmed" : "-") << Qt::endl;
    }
    return Done;
}

int requestNotice(TRemoteNoticeList &notices, const QString &rnn, const QString &regnum, bool json, QTextStream &out,
    QTextStream &err)
{
    TSendResult result;
    // On refusal the list puts its reason in result.Message; on success the same field carries the
    // message id that is printed.
    if (!notices.GetNoticeByNumber(rnn, regnum, result)) {
        err << result.Message << Qt::endl;
        return Refused;
    }
    if (json)
        out << QJsonDocument(QJsonObject { { QStringLiteral("sent"), true }, { QStringLiteral("msgId"), result.Message } })
                   .toJson(QJsonDocument::Compact)
            << Qt::endl;
    else
        out << GetStringOr(989, QStringLiteral("Запрос уведомления отправлен.")) << '\t' << result.Message << Qt::endl;
    return Done;
}

int importAdvice(TRemoteNoticeList &notices, TDisp &disp, const QString &folder, bool json, QTextStream &out,
    QTextStream &err)
{
    AdviceImportResult imported;
    try {
        // Any OrvaError from the import ends the command with Failed before anything is printed on
        // out.
        imported = importAdviceFromMedia(
            notices, disp, folder, TStore::instance().RootPath(), TStore::instance().TempPath());
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        return Failed;
    }
    for (const QString &warning : std::as_const(imported.warnings))
        err << warning << Qt::endl;
    if (json) {
        out << QJsonDocument(QJsonObject { { QStringLiteral("taken"), imported.taken },
                                 { QStringLiteral("skipped"), imported.skipped },
                                 { QStringLiteral("copy"), imported.copy },
                                 { QStringLiteral("warnings"), QJsonArray::fromStringList(imported.warnings) } })
                   .toJson(QJsonDocument::Compact)
            << Qt::endl;
    } else {
        out << "taken\t" << imported.taken << Qt::endl << "skipped\t" << imported.skipped << Qt::endl;
        if (!imported.copy.isEmpty())
            out << "copy\t" << imported.copy << Qt::endl;
    }
    // Warnings alone leave the exit code at 0; only skipped advices turn it into 1.
    return imported.skipped > 0 ? Refused : Done;
}

} // namespace

int runNoticesCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    QString login;
    bool json = false;
    QStringList positional;
    // Only arguments beginning with "--" are treated as options, so a single-dash word becomes
    // positional. --user as the last argument has no value and is rejected as unknown.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--user") && i + 1 < arguments.size())
            login = arguments.at(++i);
        else if (argument == QLatin1String("--json"))
            json = true;
        else if (argument.startsWith(QLatin1String("--"))) {
            err << QStringLiteral("Неизвестный аргумент \"%1\"").arg(argument) << Qt::endl << kUsage << Qt::endl;
            return Failed;
        } else
            positional << argument;
    }
    const QString action = positional.value(0);
    // The counts include the action word: "request 123 N" is three positional words, "import FILE"
    // two and "list" one. Any other count or action prints the usage.
    const qsizetype wanted = action == QLatin1String("list") ? 1
        : action == QLatin1String("request")                 ? 3
        : action == QLatin1String("import")                  ? 2
                                                             : -1;
    if (wanted < 0 || positional.size() != wanted) {
        err << kUsage << Qt::endl;
        return Failed;
    }

    Session session;
    // The guard is made before openSession, so the store singleton created there is released on
    // every later return.
    const auto releaseStore = qScopeGuard([] { TStore::destroyInstance(); });
    if (!openSession(session, homeFolder, login, err))
        return Failed;
    const QString fileName = TRemoteNoticeList::fileNameOf(TStore::instance());
    TRemoteNoticeList notices(fileName, session.rnn);
    // A list file that does not exist yet is no error for list: the list is printed without being
    // read.
    if (action == QLatin1String("list") && !QFileInfo::exists(fileName))
        return list(notices, json, out);
    try {
        notices.Refresh();
    } catch (const NoticeReadError &error) {
        err << error.message() << Qt::endl;
        return Failed;
    }
    if (action == QLatin1String("list"))
        return list(notices, json, out);

    // The notice number is checked for its 18 characters before connecting to the delivery
    // service, so a bad number costs no connection.
    if (action == QLatin1String("request") && positional.at(2).size() != 18) {
        err << GetStringOr(1659, QStringLiteral("Неверно указано значение поля %s"),
                   { GetStringOr(1449, QStringLiteral("«Номер уведомления» (требуется 18 символов)")) })
            << Qt::endl;
        return Failed;
    }
    std::unique_ptr<TDisp> disp = connectDelivery(session.home, *session.settings, err);
    if (!disp)
        return Failed;
    // The list sends its requests through this client, so it must be set before requestNotice or
    // importAdvice.
    notices.setDispatcher(disp.get());

    if (action == QLatin1String("request"))
        return requestNotice(notices, positional.at(1), positional.at(2), json, out, err);
    return importAdvice(notices, *disp, positional.at(1), json, out, err);
}

} // namespace orva::cli

/*
 * Runs the two `confirm-request` actions over one opened home. The action word is checked first;
 * then the home's log and texts are opened and the store singleton is created for the length of
 * the run. `send` checks each option pair into criteria and connects to the delivery client. It
 * takes the taxpayer number from the client's DS name, lets the request store settle its pending
 * requests against committed MsgIDs, and then sends. `list` takes the taxpayer number from `--rnn`
 * or from the delivery client, opens the home's trust store and refreshes the stored lists. It
 * then prints each request with the returns its answers confirm, as tab lines or as JSON.
 */
#include "confirmrequestcommand.h"

#include "deliverycommands.h"
#include "tabcell.h"

#include "delivery/crypto/cryptohome.h"
#include "delivery/crypto/truststore.h"
#include "delivery/disp.h"
#include "foundation/commonname.h"
#include "foundation/orvaerror.h"
#include "foundation/settings/ini.h"
#include "inbox/confirmdocument.h"
#include "inbox/confirmrequest.h"
#include "inbox/confirmrequeststore.h"
#include "repository/store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>

#include <optional>

namespace orva::cli {

namespace {

// Exit codes as the header states them: 0 sent or listed, 1 refused by the request rules, 2 any
// error.
constexpr int kDone = 0;
constexpr int kRefused = 1;
constexpr int kFailed = 2;

const char kUsage[] = "Использование: confirm-request send --period КОД --form ТИП.ВЕРСИЯ [--office КОД] [--kind N] "
                      "[--way N] | confirm-request list [--json] [--rnn РНН]";

// The empty code matches too. Otherwise the code is a month M01..M12, a quarter K1..K4, a year, or
// a P range of two eight-digit numbers, each year four digits: "K2-2024" passes, "M13-2024" and
// "K5-2024" do not.
bool validPeriod(const QString &code)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(|M(0[1-9]|1[0-2])-\\d{4}|K[1-4]-\\d{4}|Y\\d{4}|P\\d{8}-\\d{8})$"));
    return pattern.match(code).hasMatch();
}

// Bounds are inclusive, and text that is not a whole number fails through `ok`: with 1..6, "6"
// passes, while "7" and "3x" fail.
bool validNumber(const QString &text, int from, int to)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= from && value <= to;
}

// The criteria of `send`; nothing, with the reason written, when an option is wrong.
std::optional<ConfirmRequestCriteria> parseSend(const QStringList &arguments, QTextStream &err)
{
    // A form needs at least two parts joined by dots, so "FNO.1" passes and "FNO" or "FNO." fail.
    static const QRegularExpression formPattern(QStringLiteral("^[A-Za-z0-9_]+(\\.[A-Za-z0-9_]+)+$"));
    ConfirmRequestCriteria criteria;
    // Options are read in pairs: the value is the next argument, and the `++i` at the end of the
    // loop skips it. So each option may repeat, and its values accumulate in order.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &option = arguments.at(i);
        const QString value = i + 1 < arguments.size() ? arguments.at(i + 1) : QString();
        // An option at the end with no value starts as not good. An unknown option, a missing
        // value and a malformed value all end in the same refusal.
        bool good = i + 1 < arguments.size();
        if (option == QLatin1String("--period") && good && validPeriod(value))
            criteria.periods << value;
        else if (option == QLatin1String("--form") && good && formPattern.match(value).hasMatch())
            criteria.forms << value;
        else if (option == QLatin1String("--office") && good && validNumber(value, 0, 999999))
            criteria.offices << value;
        else if (option == QLatin1String("--kind") && good && validNumber(value, 1, 6))
            criteria.kinds << value;
        else if (option == QLatin1String("--way") && good && validNumber(value, 1, 5))
            criteria.ways << value.toInt();
        else
            good = false;
        if (!good) {
            // The value is quoted in the message only when there is one. The first bad pair stops
            // parsing with no criteria at all.
            err << QStringLiteral("Неверный аргумент \"%1\"%2").arg(option, i + 1 < arguments.size() ? QStringLiteral(" \"%1\"").arg(value) : QString())
                << Qt::endl
                << kUsage << Qt::endl;
            return std::nullopt;
        }
        ++i;
    }
    return criteria;
}

int runSend(const QStringList &arguments, const QString &home, TStore &store, QTextStream &out, QTextStream &err)
{
    std::optional<ConfirmRequestCriteria> criteria = parseSend(arguments, err);
    if (!criteria)
        return kFailed;
    TINI settings(store.RootPath(), home);
    const std::unique_ptr<TDisp> delivery = connectDelivery(home, settings, err);
    if (!delivery)
        return kFailed;
    // Whatever number the criteria held is replaced by the common name in the delivery client's DS
    // name, so the request goes for the key the client uses.
    criteria->rnn = CommonNameOf(delivery->GetDSName());
    TConfirmRequestStore requests(store.ProgramPath());
    // Before a new request is made, the store settles its pending requests by asking the delivery
    // client for the MsgID it committed for each pending id.
    requests.SettlePending([&delivery](const QString &id) { return delivery->committedMsgId(id); });
    const ConfirmRequestOutcome outcome = sendConfirmRequest(requests, *delivery, *criteria);
    // Polling stops as soon as the send returns, before any output. The request store's warning is
    // shown whatever the outcome.
    delivery->StopPolling();
    if (!requests.warning().isEmpty())
        err << requests.warning() << Qt::endl;
    // Only a Sent outcome writes to `out`: one tab line of document id, MsgID and text. Refused
    // maps to 1 and every other kind to 2, with the text on `err`.
    if (outcome.kind == ConfirmRequestOutcome::Sent) {
        out << tabCell(outcome.docId) << '\t' << tabCell(outcome.msgId) << '\t' << tabCell(outcome.text) << Qt::endl;
        return kDone;
    }
    err << outcome.text << Qt::endl;
    return outcome.kind == ConfirmRequestOutcome::Refused ? kRefused : kFailed;
}

// Each request gathers its documents by scanning every confirmation for a matching `requestId`, so
// the cost is requests times confirmations. A request with none gets an empty "documents" array.
QJsonObject requestJson(const ConfirmRequestRow &request, const QList<ConfirmationRow> &documents)
{
    QJsonArray list;
    for (const ConfirmationRow &row : documents) {
        if (row.requestId != request.id)
            continue;
        list.append(QJsonObject { { "number", row.number }, { "id", row.id }, { "rnn", row.rnn }, { "code", row.code },
                                  { "type", row.type }, { "taxperiod", row.taxPeriod }, { "rvkid", row.rvkid },
                                  { "chargestate", row.chargeState }, { "deliverytype", row.deliveryType },
                                  { "receivedate", row.receiveDate } });
    }
    return QJsonObject { { "id", request.id }, { "datetime", request.dateTime }, { "state", request.state },
                         { "statetext", request.stateDefine }, { "note", request.note }, { "documents", list } };
}

int runList(const QStringList &arguments, const QString &home, TStore &store, QTextStream &out, QTextStream &err)
{
    bool json = false;
    QString rnn;
    // `--rnn` at the end without a value is reported as an unknown argument, not ignored.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i) == QLatin1String("--json")) {
            json = true;
        } else if (arguments.at(i) == QLatin1String("--rnn") && i + 1 < arguments.size()) {
            rnn = arguments.at(++i);
        } else {
            err << QStringLiteral("Неизвестный аргумент \"%1\"").arg(arguments.at(i)) << Qt::endl << kUsage << Qt::endl;
            return kFailed;
        }
    }
    // Without `--rnn`, the delivery client is connected only to read its DS name. It is released
    // at the end of this block, before the lists are read.
    if (rnn.isEmpty()) {
        TINI settings(store.RootPath(), home);
        const std::unique_ptr<TDisp> delivery = connectDelivery(home, settings, err);
        if (!delivery)
            return kFailed;
        rnn = CommonNameOf(delivery->GetDSName());
    }
    // Held in an optional so it can be assigned inside the try and used after it. A store that
    // does not open ends the run with 2 before any list is read.
    std::optional<crypto::TrustStore> trust;
    try {
        trust = crypto::TrustStore::open(crypto::homeCryptoFolder(home));
    } catch (const OrvaError &error) {
        err << QStringLiteral("Хранилище сертификатов не открыто: ") << error.message() << Qt::endl;
        return kFailed;
    }
    StoreConfirmCrypto crypto(*trust);
    TConfirmRequestStore requests(store.ProgramPath());
    ConfirmRequestLists lists(requests, crypto, store.TempPath());
    // This refresh fills both lists for the taxpayer number; `requests()` and `confirmations()`
    // below read its result.
    lists.RefreshLists(rnn);
    if (!requests.warning().isEmpty())
        err << requests.warning() << Qt::endl;
    QJsonArray all;
    for (const ConfirmRequestRow &request : lists.requests()) {
        if (json) {
            all.append(requestJson(request, lists.confirmations()));
            continue;
        }
        // In text form, each request line is followed by the document lines of its confirmations,
        // matched by request id as in `requestJson`.
        out << "request\t" << tabCell(request.id) << '\t' << tabCell(request.dateTime) << '\t' << request.state << '\t'
            << tabCell(request.stateDefine) << '\t' << tabCell(request.note) << Qt::endl;
        for (const ConfirmationRow &row : lists.confirmations())
            if (row.requestId == request.id)
                out << "document\t" << row.number << '\t' << tabCell(row.id) << '\t' << tabCell(row.code) << '\t'
                    << tabCell(row.taxPeriod) << '\t' << tabCell(row.type) << '\t' << tabCell(row.deliveryType) << '\t'
                    << tabCell(row.rvkid) << '\t' << tabCell(row.chargeState) << Qt::endl;
    }
    // JSON is written once, after the loop, as one indented array; with no requests it is "[]".
    if (json)
        out << QString::fromUtf8(QJsonDocument(all).toJson(QJsonDocument::Indented));
    return kDone;
}

} // namespace

int runConfirmRequestCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out,
                             QTextStream &err)
{
    // `value(0)` is empty when there are no arguments, which falls to the usage message before any
    // home is opened.
    const QString action = arguments.value(0);
    if (action != QLatin1String("send") && action != QLatin1String("list")) {
        err << kUsage << Qt::endl;
        return kFailed;
    }
    const std::optional<QString> openedHome = openCommandHome(homeFolder, err);
    if (!openedHome)
        return kFailed;
    TStore &store = TStore::createInstance(*openedHome);
    // The guard destroys the store singleton on every return, including the return after a caught
    // error.
    const auto releaseStore = qScopeGuard([] { TStore::destroyInstance(); });
    // An OrvaError thrown by either action, from connecting to refreshing, ends the run as 2 with
    // its message.
    try {
        return action == QLatin1String("send") ? runSend(arguments.mid(1), *openedHome, store, out, err)
                                               : runList(arguments.mid(1), *openedHome, store, out, err);
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        return kFailed;
    }
}

} // namespace orva::cli

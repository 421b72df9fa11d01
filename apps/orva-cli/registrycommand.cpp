/*
 * Computes the payment registry of a document and prints it as key=value text or as JSON, without
 * changing the file. parseArguments returns either the options or a usage message.
 * runRegistryCommand may fix "today" with a scoped clock, then loads texts, logs the taxpayer in
 * when --user is given and opens the document read-only without recalculation. TRWReestrData then
 * fills a TReestr and reports its problems on err. identification and amountLine give the ordered
 * field lists that both output formats use, so the two formats carry the same fields.
 */
#include "registrycommand.h"
#include "tabcell.h"

#include "taxpayer.h"

#include "document/documentdata.h"
#include "foundation/orvaerror.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "registry/rwreestrdata.h"
#include "repository/store.h"
#include "session/documentsession.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>
#include <optional>
#include <variant>

namespace orva::cli {

namespace {

const char kUsage[]
    = "Использование: registry ФАЙЛ [--json] [--today ДД.ММ.ГГГГ] [--user ЛОГИН]";

int failed(QTextStream &err, const QString &message)
{
    err << message << Qt::endl;
    return int(RegistryExit::Failed);
}

// An invalid date gives an empty string. The text output then drops that key, and JSON stores "".
QString dateText(const QDate &date)
{
    return date.isValid() ? formatDate(date) : QString();
}

// The identification of a registry, in print order.
QList<QPair<QString, QString>> identification(const TReestr &r)
{
    // The list order is the order of the text output. In JSON, QJsonObject keeps its keys sorted,
    // so the order there differs. The flags resid and undercontract are "1" or empty.
    return {
        { QStringLiteral("form"), r.formCode },
        { QStringLiteral("version"), r.version },
        { QStringLiteral("id"), r.documentId },
        { QStringLiteral("name"), r.documentName },
        { QStringLiteral("rnn"), r.rnn },
        { QStringLiteral("taxpayer"), r.name },
        { QStringLiteral("fio"), r.fio },
        { QStringLiteral("period"), r.PeriodString() },
        { QStringLiteral("kind"), r.KindCode() },
        { QStringLiteral("nc-code"), r.taxOfficeCode },
        { QStringLiteral("nc-code-struct"), r.structTaxOfficeCode },
        { QStringLiteral("nc-code1"), r.secondTaxOfficeCode },
        { QStringLiteral("nc-code2"), r.taxOfficeCode2 },
        { QStringLiteral("currency"), r.currencyCode },
        { QStringLiteral("resid"), r.resid ? QStringLiteral("1") : QString() },
        { QStringLiteral("rvkid"), r.authorityId },
        { QStringLiteral("number_uved"), r.noticeNumber },
        { QStringLiteral("date_uved"), r.noticeDate },
        { QStringLiteral("contract"), r.contractNumber },
        { QStringLiteral("contractdate"), r.contractDate },
        { QStringLiteral("undercontract"), r.underContract ? QStringLiteral("1") : QString() },
        { QStringLiteral("liquidationdate"), r.liquidationDueDate },
        { QStringLiteral("from"), dateText(r.fromDate) },
        { QStringLiteral("to"), dateText(r.toDate) },
    };
}

// One amount line as the outgoing registry stores it, with the office index.
QList<QPair<QString, QString>> amountLine(const TReestrAmount &line)
{
    // The field names here also make the column header of the text table, so adding a pair adds a
    // column to both outputs.
    return {
        { QStringLiteral("KNO"), line.KNO },
        { QStringLiteral("date"), line.payDate },
        { QStringLiteral("amounttype"), line.amountType },
        { QStringLiteral("elementcode"), line.elementCode },
        { QStringLiteral("kbk"), QString::number(line.KBK()) },
        { QStringLiteral("amount"), line.amount() },
        { QStringLiteral("office"), QString::number(int(line.officeIndex)) },
        { QStringLiteral("amountkind"), QString::number(line.amountKind) },
    };
}

// Each identification pair becomes a string member of "registry", and each amount line becomes an
// object in "amounts". Empty values are kept, unlike in the text form.
void printJson(const TReestr &registry, QTextStream &out)
{
    QJsonObject head;
    for (const auto &[key, value] : identification(registry))
        head.insert(key, value);
    QJsonArray lines;
    for (const TReestrAmount &line : registry.amounts) {
        QJsonObject item;
        for (const auto &[key, value] : amountLine(line))
            item.insert(key, value);
        lines.append(item);
    }
    QJsonObject root;
    root.insert(QStringLiteral("registry"), head);
    root.insert(QStringLiteral("amounts"), lines);
    out << QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented));
}

// key=value lines of the identification, then a tab-separated table of the amount lines.
void printText(const TReestr &registry, QTextStream &out)
{
    // Empty identification values are left out of the text form.
    for (const auto &[key, value] : identification(registry)) {
        if (!value.isEmpty())
            out << key << '=' << tabCell(value) << '\n';
    }
    QStringList header;
    // The header comes from a default line, so its columns match every row in number and order.
    for (const auto &field : amountLine(TReestrAmount()))
        header << field.first;
    out << header.join(QLatin1Char('\t')) << '\n';
    for (const TReestrAmount &line : registry.amounts) {
        QStringList cells;
        // Every cell is written, empty ones too, so each row has as many tab-separated cells as
        // the header.
        for (const auto &field : amountLine(line))
            cells << tabCell(field.second);
        out << cells.join(QLatin1Char('\t')) << '\n';
    }
}

struct RegistryArguments
{
    QString file;
    bool json = false;
    std::optional<QDate> today;
    QString user;
};

// The arguments, or the usage error.
std::variant<RegistryArguments, QString> parseArguments(const QStringList &arguments)
{
    RegistryArguments parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--json")) {
            parsed.json = true;
        } else if (argument == QLatin1String("--today") || argument == QLatin1String("--user")) {
            // A value option as the last argument is a usage error.
            if (i + 1 >= arguments.size())
                return QStringLiteral("После %1 нужно указать значение\n").arg(argument) + kUsage;
            const QString value = arguments.at(++i);
            // A --user value is taken as it is, without the date check.
            if (argument == QLatin1String("--user")) {
                parsed.user = value;
                continue;
            }
            const QDate date = parseDate(value);
            // The value must also contain exactly two dots. A value that parseDate accepts with
            // one dot is still refused.
            if (!date.isValid() || value.count(QLatin1Char('.')) != 2)
                return QStringLiteral("Неверная дата --today: \"%1\"").arg(value);
            parsed.today = date;
        } else if (argument.startsWith(QLatin1Char('-')) || !parsed.file.isEmpty()) {
            return QStringLiteral("Неизвестный аргумент \"%1\"\n").arg(argument) + kUsage;
        } else {
            parsed.file = argument;
        }
    }
    if (parsed.file.isEmpty())
        return QString::fromUtf8(kUsage);
    return parsed;
}

} // namespace

int runRegistryCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    const auto parsed = parseArguments(arguments);
    // A usage message means Failed, and the document is not opened.
    if (const auto *usage = std::get_if<QString>(&parsed))
        return failed(err, *usage);
    const auto &[file, json, today, user] = std::get<RegistryArguments>(parsed);

    // "Today" of every due date of the run.
    std::optional<FixedClock> clock;
    std::optional<ScopedClock> scopedClock;
    // The fixed clock must outlive the ScopedClock that installs it. Being declared first, it is
    // destroyed after scopedClock, at the end of the run. The clock then reads noon of the given
    // day for every due date.
    if (today) {
        clock.emplace(QDateTime(*today, QTime(12, 0)));
        scopedClock.emplace(*clock);
    }

    try {
        TResourceStr::instance().setFolder(homeFolder);
        TResourceStr::instance().SetLanguage(1251);
    } catch (const OrvaError &) {
        // Without the home's texts the built-in ones are used.
    }
    // The login, store and session live until the function returns. They are destroyed in reverse
    // order, so the session goes first.
    std::unique_ptr<LoggedInTaxpayer> taxpayer;
    // The document reads its repository through the store while it lives.
    std::unique_ptr<TStore> store;
    std::unique_ptr<DocumentSession> session;
    try {
        // The password is read only with --user. A failed login throws OrvaError and ends the run
        // as Failed, before the document is opened.
        if (!user.isEmpty())
            taxpayer = std::make_unique<LoggedInTaxpayer>(homeFolder, user, readPassword(user));
        store = std::make_unique<TStore>(homeFolder);
        DocumentSession::OpenOptions options;
        // Never written back, and nothing recalculated into it: the registry evaluates what
        // it needs without storing it.
        options.readOnly = true;
        options.recalculate = false;
        session = DocumentSession::open(*store, file, options);
    } catch (const OrvaError &error) {
        return failed(
            err, QStringLiteral("Документ %1 не прочитан: %2").arg(file, error.message()));
    }

    TReestr registry;
    TRWReestrData filler(session->document());
    // The registry is filled even when problems come up. Each problem is collected and printed
    // below, not thrown.
    filler.FillRegistry(registry);
    for (const ReestrProblem &problem : filler.problems()) {
        err << problem.element << ": " << problem.text;
        // The expression of the due date is shown only when the problem carries one.
        if (!problem.expression.isEmpty())
            err << QStringLiteral(" (срок \"%1\")").arg(problem.expression);
        err << Qt::endl;
    }

    if (json)
        printJson(registry, out);
    else
        printText(registry, out);
    // The output is flushed before returning, so the registry is written even when the exit code
    // is Problems.
    out.flush();
    // Problems (1) still means the whole registry was printed. Only a usage, read or login failure
    // gives Failed.
    return int(filler.hadProblems() ? RegistryExit::Problems : RegistryExit::Printed);
}

} // namespace orva::cli

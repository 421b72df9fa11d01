/*
 * Holds the table of orva-cli sub-commands and CliContext's home-folder accessor. Each table entry
 * pairs a name, a usage string and a summary with a function taking the context and the arguments
 * after the name. Most functions here are thin adapters that resolve the home folder through
 * context.home() and pass its path and the two streams to a command's run function. cliCommands
 * exposes the table in the order it is written, and the first entry, info, is the one run when no
 * command is named.
 */
#include "bulkfillcommands.h"
#include "calccommands.h"
#include "calendarcommand.h"
#include "clicommand.h"
#include "comparecommand.h"
#include "convertcommand.h"
#include "documentcommands.h"
#include "evalcommand.h"
#include "fullcommands.h"
#include "mediacommands.h"
#include "registrycommand.h"
#include "repocommands.h"

#include <QCoreApplication>

namespace orva::cli {

// Resolves and prepares the home folder on the first call only and caches it. Commands that never
// call this do not touch the disk. If resolveHomeFolder or ensureHomeFolder throws, m_home stays
// empty and the next call tries again.
const HomeFolder &CliContext::home()
{
    if (!m_home) {
        HomeFolder home = resolveHomeFolder(m_homeArgument);
        ensureHomeFolder(home);
        // Assigned only after ensureHomeFolder returns, so a half-prepared folder is never cached.
        m_home = home;
    }
    return *m_home;
}

namespace {

// Prints the version, the home path and, when the folder was just created, a notice. It then
// delegates to the repo list command, whose exit code becomes the exit code of info. Because it is
// the first table entry, this is also what a bare orva-cli run does, so the first run creates the
// home folder.
int runInfo(CliContext &context, const QStringList &)
{
    context.out << "ORVA " << QCoreApplication::applicationVersion() << Qt::endl;
    const HomeFolder &home = context.home();
    context.out << "Домашняя папка: " << home.path << Qt::endl;
    if (home.created)
        context.out << "Домашняя папка создана из демонстрационной установки" << Qt::endl;
    context.out << "Документы репозитория (тип, версия, год, группа, название):" << Qt::endl;
    // Passes a fresh argument list holding only "list", so arguments given to info are ignored.
    return runRepoCommand({ QStringLiteral("list") }, home.path, context.out, context.err);
}

// seal and verify go to runRepoSeal with the whole context, which leaves resolving the home folder
// to that function. Every other sub-command, including none (value(0) then gives an empty string),
// goes to runRepoCommand with the home path.
int runRepo(CliContext &context, const QStringList &arguments)
{
    const QString command = arguments.value(0);
    if (command == QLatin1String("seal") || command == QLatin1String("verify"))
        return runRepoSeal(context, arguments);
    return runRepoCommand(arguments, context.home().path, context.out, context.err);
}

// This and the adapters down to runCalendar, except runEval, share one shape. Each calls
// context.home() before the command parses its arguments, so even a usage error resolves and, on
// first use, creates the home folder.
int runNew(CliContext &context, const QStringList &arguments)
{
    return runNewCommand(arguments, context.home().path, context.out, context.err);
}

int runSet(CliContext &context, const QStringList &arguments)
{
    return runSetCommand(arguments, context.home().path, context.out, context.err);
}

int runMerge(CliContext &context, const QStringList &arguments)
{
    return runMergeCommand(arguments, context.home().path, context.out, context.err);
}

int runImport(CliContext &context, const QStringList &arguments)
{
    return runImportCommand(arguments, context.home().path, context.out, context.err);
}

int runExport(CliContext &context, const QStringList &arguments)
{
    return runExportCommand(arguments, context.home().path, context.out, context.err);
}

int runDump(CliContext &context, const QStringList &arguments)
{
    return runDumpCommand(arguments, context.home().path, context.out, context.err);
}

int runDiff(CliContext &context, const QStringList &arguments)
{
    return runDiffCommand(arguments, context.home().path, context.out, context.err);
}

int runMedia(CliContext &context, const QStringList &arguments)
{
    return runMediaCommand(arguments, context.home().path, context.out, context.err);
}

int runCalc(CliContext &context, const QStringList &arguments)
{
    return runCalcCommand(arguments, context.home().path, context.out, context.err);
}

int runCheck(CliContext &context, const QStringList &arguments)
{
    return runCheckCommand(arguments, context.home().path, context.out, context.err);
}

// The only adapter here that never calls context.home(); eval runs with no home folder and leaves
// the disk alone.
int runEval(CliContext &context, const QStringList &arguments)
{
    return runEvalCommand(arguments, context.out, context.err);
}

int runRegistry(CliContext &context, const QStringList &arguments)
{
    return runRegistryCommand(arguments, context.home().path, context.out, context.err);
}

int runConvert(CliContext &context, const QStringList &arguments)
{
    return runConvertCommand(arguments, context.home().path, context.out, context.err);
}

int runCalendar(CliContext &context, const QStringList &arguments)
{
    return runCalendarCommand(arguments, context.home().path, context.out, context.err);
}

// The order of this array is the order cliCommands returns, and info must stay first. Usage
// strings hold only the arguments after the name. Summaries spell out each command's exit codes,
// so they must change whenever a command's codes change. Several entries point at functions taking
// the context directly rather than at adapters defined above.
const CliCommand kCommands[] = {
    { "info", "",
        "версия ORVA, домашняя папка (создаётся из демонстрационной, если её нет) и документы "
        "репозитория",
        runInfo },
    { "repo", "seal|verify|list [--repository ПАПКА]",
        "печать репозитория форм: запечатать, проверить (0 цел, 1 нарушен), список документов",
        runRepo },
    { "new", "ТИП ВЕРСИЯ -o ФАЙЛ [ССЫЛКА=ЗНАЧЕНИЕ ...]",
        "создать документ, заполнить значения (ССЫЛКА: СТРАНИЦА.ТЕГ[@ЛИСТ[:СТРОКА]]) и записать",
        runNew },
    { "set", "ФАЙЛ ССЫЛКА=ЗНАЧЕНИЕ ... [-o ФАЙЛ]",
        "открыть документ, ввести значения как пользователь и записать (0 записан, 2 ошибка)",
        runSet },
    { "merge", "ДОКУМЕНТ ФАЙЛ ФОРМА[:append] ... [-o ФАЙЛ]",
        "добавить формы другого файла того же типа и версии: заменить или, с :append, дополнить "
        "листы; без пересчёта",
        runMerge },
    { "import",
        "ДОКУМЕНТ ФОРМА ФАЙЛ [--map СТОЛБЕЦ=ТЕГ ...] [--append] [--format csv|tsv|json] "
        "[-o ФАЙЛ] [--json]",
        "заполнить строки (или листы) списочной формы из CSV, TSV или JSON, как при вводе: всё "
        "или ничего; "
        "отчёт о непринятых значениях (строка, столбец, элемент); 0 импортировано, 1 есть "
        "непринятые, 2 ошибка",
        runImport },
    { "export", "ДОКУМЕНТ ФОРМА [-o ФАЙЛ] [--json | --format csv|tsv|json] [--map СТОЛБЕЦ=ТЕГ ...]",
        "выгрузить строки (или листы) списочной формы в CSV, TSV или JSON для правки в таблице и "
        "обратного импорта",
        runExport },
    { "convert", "ФАЙЛ -o ФАЙЛ | --in-place",
        "привести документ, записанный по прежней редакции описания формы, к текущей по "
        "сценариям репозитория (--in-place: на место, прежний файл остаётся как ФАЙЛ.bak); 0 "
        "сконвертирован или уже текущий, 2 ошибка (ничего не записано, исходный файл не изменён)",
        runConvert },
    { "dump", "ФАЙЛ [--json]", "атрибуты и значения документа в порядке файла", runDump },
    { "diff", "ФАЙЛ1 ФАЙЛ2 [--json]",
        "сравнить два документа одного типа и версии: сначала изменившиеся итоги, затем значения "
        "(строки списочных форм по ключу, где он есть); 0 совпадают, 1 различаются, 2 ошибка",
        runDiff },
    { "calc", "ФАЙЛ [-o ФАЙЛ]",
        "пересчитать все формулы документа и записать его (в ФАЙЛ после -o, иначе на место)",
        runCalc },
    { "check", "ФАЙЛ [--report ФАЙЛ] [--json]",
        "проверить документ: отчёт на вывод и в файл; 0 ошибок нет, 1 есть, 2 не проверен",
        runCheck },
    { "print", "ФАЙЛ -o ФАЙЛ.pdf [--blank] [--form ИД]",
        "напечатать документ в PDF: формы целиком или, с --blank, значения для бланка", runPrint },
    { "eval", "СЦЕНАРИЙ | - | --file ФАЙЛ",
        "выполнить сценарий формулы без документа: переменные ИМЯ=ЗНАЧЕНИЕ и \"=\" + результат",
        runEval },
    { "verify", "ФАЙЛ [-o СОДЕРЖИМОЕ] [--store ПАПКА]",
        "проверить подписи файла по хранилищу сертификатов домашней папки (Crypto): отчёт на "
        "вывод, содержимое в файл только при верной подписи; 0 верна, 1 неверна, 2 ошибка",
        runVerify },
    { "outdocs",
        "[--json] [--state N] [--since ДД.ММ.ГГГГ] [--filter N [--from Д] [--to Д]] [--user ЛОГИН] | "
        "status ID... | confirm ID | delete ID [--yes]",
        "список исходящих документов (OutDocs.xml): дата, состояние и его текст, ID, ID "
        "сообщения, код и версия формы, период, получатель; с --filter как в окне исходящих "
        "(фильтр и записи пользователя); status и confirm запрашивают состояние и уведомление, "
        "delete удаляет запись; 0, 1 отказано, 2 ошибка (ничего не изменено)",
        runOutDocs },
    { "confirm", "ID_ДОКУМЕНТА -o ФАЙЛ.pdf [--export ФАЙЛ.xml]",
        "подтверждение о приеме отправленного документа: собирается из полученных ответов, подпись "
        "каждого проверяется заново по хранилищу сертификатов домашней папки; PDF и, с --export, "
        "выгрузка, подписанная через orva-kortd; 0 записано, 1 подтверждение не собрано (назван файл "
        "или подпись), 2 ошибка (ничего не записано)",
        runConfirm },
    { "confirm-request", "send --period КОД --form ТИП.ВЕРСИЯ [--office КОД] [--kind N] [--way N] | list [--json] [--rnn РНН]",
        "запрос уведомлений по представленным ФНО: send отправляет запрос через orva-kortd (строка: ID "
        "запроса, ID сообщения), list показывает запросы налогоплательщика и подтверждённые документы "
        "их ответов; 0 готово, 1 запрос отклонён (не заполнено обязательное поле, предыдущий запрос "
        "ещё выполняется), 2 ошибка (ничего не изменено)",
        runConfirmRequest },
    { "registry", "ФАЙЛ [--json] [--today ДД.ММ.ГГГГ] [--user ЛОГИН]",
        "реестр платежей документа: идентификация и строки сумм (KNO, срок, тип суммы, элемент, "
        "КБК, сумма, индекс органа, вид суммы); файл не меняется; 0, 1 срок взят сегодняшний или "
        "правило не выполнено, 2 файл не читается или неверная дата",
        runRegistry },
    { "presend", "ФАЙЛ... [--key-rnn РНН]",
        "проверка перед отправкой: строка на файл (\"ok\" или замечания); РНН ключа подписи из "
        "orva-kortd или --key-rnn; файлы не меняются; 0 все можно отправить, 1 есть отказ, "
        "2 проверка не выполнена",
        runPresend },
    { "receive", "[--user ЛОГИН]",
        "принять сообщения из клиента доставки orva-kortd: строка на сообщение (ID сообщения, тип, "
        "итог); 0 все обработаны, 1 есть отложенные, 2 клиента доставки нет",
        runReceive },
    { "send", "ФАЙЛ... [--user ЛОГИН] [--key ФАЙЛ]",
        "отправить документы через клиент доставки orva-kortd после проверок (пароль в "
        "ORVA_PASSWORD; --key запоминает путь к файлу ключа в профиле): строка на файл (файл, "
        "итог, ID сообщения); 0 все отправлены, 1 есть отказы, 2 отправка невозможна",
        runSend },
    { "media", "save ФАЙЛ ПАПКА [--part-size N] [--agency] | open ПАПКА [-o ФАЙЛ|ПАПКА] [--agency]",
        "части для съёмного носителя: save сжимает файл и пишет части ФАЙЛ.partN (размер части по "
        "умолчанию 1439000, данных в части на 22 байта больше); open собирает наборы частей папки "
        "(строка на набор: имя, файл или сообщение); --agency для документов уполномоченного органа; "
        "0, 1 набор неполон или повреждён, 2 ошибка (ничего не записано)",
        runMedia },
    { "sync", "request FULL|BY_LAST|FROM_TO [--from Д --to Д] | apply ФАЙЛ",
        "синхронизация справочников: request передаёт запросы клиенту доставки (строка на "
        "справочник), apply применяет проверенный ответ (справочник, файл); 0 готово, 1 ошибка "
        "синхронизации, 2 неверные данные (на 1 и 2 файлы не меняются)",
        runSync },
    { "delivery", "version [0|2|3] [--address IP]",
        "версия ВКРТ: показать установленные и выбранную или выбрать (адрес только этого "
        "компьютера); 0 готово, 2 отказ",
        runDelivery },
    { "notices", "list | request РНН НОМЕР | import ФАЙЛ [--user ЛОГИН] [--json]",
        "извещения камерального контроля налогоплательщика: список с состоянием и датами, запрос "
        "уведомления по номеру, приём уведомления с носителя; 0, 1 запрос не отправлен или "
        "уведомление пропущено, 2 ошибка (ничего не изменено)",
        runNotices },
    { "calendar", "[--month M] [--year ГГГГ] [--json]",
        "сроки налогового календаря за месяц (по умолчанию текущий) так, как их показывает окно: "
        "срок в выходной на следующем рабочем дне; 0, 2 неверный месяц или год, файл не читается",
        runCalendar },
};

} // namespace

// The span views a static array and stays valid for the program's whole run.
std::span<const CliCommand> cliCommands()
{
    return kCommands;
}

} // namespace orva::cli

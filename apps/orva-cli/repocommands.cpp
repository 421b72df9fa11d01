/*
 * Runs the repo subcommands list and select on the home's document catalogue. runRepoCommand
 * accepts only those two, checks their arguments, requires the repository root folder and then
 * dispatches. list prints the documents, or only the ticked ones, as tab-separated fields. select
 * ticks or unticks one type and version through FormSelection while holding a FileUpdate lock on
 * the catalogue path. Both load the interface texts first. Success returns 0, and every refusal or
 * error returns 2 with a message on err.
 */
#include "repocommands.h"

#include "foundation/fileupdate.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"
#include "ui/models/formselection.h"

#include <QDir>
#include <QFileInfo>

namespace orva::cli {

namespace {


// A failure here is only a warning on err, and the command goes on with names shown as written.
void loadTexts(const QString &homeFolder, QTextStream &err)
{
    // Names that are string ids need the interface language; without one they show as written.
    try {
        TResourceStr &texts = TResourceStr::instance();
        texts.setFolder(homeFolder);
        texts.LoadDefaultLanguage();
    } catch (const OrvaError &error) {
        err << QStringLiteral("Тексты интерфейса не загружены: %1").arg(error.message())
            << Qt::endl;
    }
}

// Each document is one line of five tab-separated fields: type, version, year, group and display
// name. It always returns 0, so errors only come as exceptions caught by the caller.
int list(const QString &homeFolder, bool tickedOnly, QTextStream &out, QTextStream &err)
{
    loadTexts(homeFolder, err);
    TStore store(homeFolder);
    const TDocList documents = store.ReadDocList(tickedOnly);
    for (const TDocDefs &defs : documents) {
        out << defs.type << '\t' << defs.version << '\t' << defs.year << '\t'
            << defs.formgroupDisplay << '\t' << defs.displayName << '\n';
    }
    out.flush();
    return 0;
}

// Ticks or unticks one document version for the new-document menus, by the same rule as the
// selection dialog (the entry's group and version ticks follow it).
int select(
    const QString &homeFolder, const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    // value(2) is empty when missing, so the size check and the state check together refuse "T 1",
    // "T 1 yes" and extra arguments.
    const QString state = arguments.value(2);
    if (arguments.size() != 3 || (state != QLatin1String("on") && state != QLatin1String("off"))) {
        err << QStringLiteral("Использование: repo select ТИП ВЕРСИЯ on|off") << Qt::endl;
        return 2;
    }
    loadTexts(homeFolder, err);
    TStore store(homeFolder);
    // Ticks of other writers of the catalogue in the meantime are kept: the catalogue is read
    // and written under its lock.
    const FileUpdate lock(store.DocsPath());
    FormSelection selection = FormSelection::read(store);
    // A negative index means no entry with that type and version.
    const int entry = selection.indexOf(arguments.at(0), arguments.at(1));
    if (entry < 0) {
        err << QStringLiteral("В каталоге %1 нет документа \"%2\" версии \"%3\".")
                   .arg(store.DocsPath(), arguments.at(0), arguments.at(1))
            << Qt::endl;
        return 2;
    }
    const bool checked = state == QLatin1String("on");
    // The catalogue is written only when the tick changes. Asking "on" for an already ticked entry
    // saves nothing but still prints the state.
    if (selection.catalogue().at(entry).checked != checked) {
        selection.setDocumentChecked(entry, checked);
        selection.save(store);
    }
    out << QStringLiteral("%1 %2: %3")
               .arg(arguments.at(0), arguments.at(1),
                   checked ? QStringLiteral("в меню") : QStringLiteral("не в меню"))
        << Qt::endl;
    return 0;
}

} // namespace

QString repoUsage()
{
    return QStringLiteral(
        "  orva-cli [--home DIR] repo seal [--repository DIR]    запечатать репозиторий форм\n"
        "  orva-cli [--home DIR] repo verify [--repository DIR]  проверить печать (0 цел, 1 "
        "нарушена)\n"
        "  orva-cli [--home DIR] repo list [--ticked]            документы: тип, версия, год, "
        "группа, название\n"
        "  orva-cli [--home DIR] repo select ТИП ВЕРСИЯ on|off   включить документ в меню "
        "\"Создать\" или убрать\n");
}

int runRepoCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    const QString command = arguments.value(0);
    const QStringList options = arguments.mid(1);
    // Anything other than list or select ends with the command list on err, which is flushed at
    // once.
    if (command != QLatin1String("list") && command != QLatin1String("select")) {
        err << QStringLiteral("Неизвестная команда repo \"%1\". Команды:\n").arg(command)
            << repoUsage();
        err.flush();
        return 2;
    }
    // These work on the catalogue of the home; they take no --repository.
    QStringList rest = options;
    // removeAll drops every "--ticked", so a repeated flag counts once. Only list reads it, and
    // select gets its arguments unchanged.
    const bool tickedOnly
        = command == QLatin1String("list") && rest.removeAll(QStringLiteral("--ticked")) > 0;
    if (command == QLatin1String("list") && !rest.isEmpty()) {
        err << QStringLiteral("repo list: лишние параметры \"%1\" (допустим только --ticked).")
                   .arg(rest.join(QLatin1Char(' ')))
            << Qt::endl;
        return 2;
    }
    // The root folder is checked before either command opens the store, so a missing repository
    // gives this message instead of a store error.
    if (!QFileInfo(TStore::RootPathOf(homeFolder)).isDir()) {
        err << QStringLiteral("Папка репозитория \"%1\" не найдена.")
                   .arg(TStore::RootPathOf(homeFolder))
            << Qt::endl;
        return 2;
    }
    // An OrvaError from the store or the selection becomes exit 2. Its message is printed as it
    // is.
    try {
        if (command == QLatin1String("select"))
            return select(homeFolder, rest, out, err);
        return list(homeFolder, tickedOnly, out, err);
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        return 2;
    }
}

} // namespace orva::cli

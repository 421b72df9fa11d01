#include "repocommands.h"

#include "foundation/texts/resourcestr.h"
#include "repository/seal.h"
#include "repository/store.h"

#include <QDir>
#include <QFileInfo>

namespace orva::cli {

namespace {

// The repository of the home, or of the folder given with --repository.
QString repositoryRoot(const QStringList &options, const QString &homeFolder, QString *problem)
{
    QString root;
    const int at = options.indexOf(QStringLiteral("--repository"));
    if (at >= 0) {
        if (at + 1 >= options.size()) {
            *problem = QStringLiteral("После --repository нужно указать папку репозитория.");
            return {};
        }
        root = options.at(at + 1);
    } else {
        root = TStore::RootPathOf(homeFolder);
    }
    if (!QFileInfo(root).isDir()) {
        *problem = QStringLiteral("Папка репозитория \"%1\" не найдена.").arg(root);
        return {};
    }
    return QDir::cleanPath(QDir(root).absolutePath());
}

int seal(const QString &root, QTextStream &out)
{
    const QString value = RepositorySeal::seal(root);
    out << QStringLiteral("Репозиторий %1 запечатан: %2").arg(root, value) << Qt::endl;
    return 0;
}

int verify(const QString &root, QTextStream &out, QTextStream &err)
{
    const SealVerdict verdict = RepositorySeal::verify(root);
    switch (verdict.status) {
    case RepositoryIntegrity::Intact:
        out << QStringLiteral("Репозиторий %1 цел.").arg(root) << Qt::endl;
        return 0;
    case RepositoryIntegrity::Damaged:
        out << QStringLiteral("Нарушена целостность репозитория %1:").arg(root) << Qt::endl;
        for (const SealFinding &finding : verdict.findings)
            out << "  " << finding.text << Qt::endl;
        return 1;
    case RepositoryIntegrity::NotYetChecked:
    case RepositoryIntegrity::NotChecked:
        break;
    }
    err << QStringLiteral("Целостность репозитория %1 не проверена: %2").arg(root, verdict.problem)
        << Qt::endl;
    return 2;
}

int list(const QString &homeFolder, QTextStream &out, QTextStream &err)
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
    TStore store(homeFolder);
    const TDocList documents = store.ReadDocList(false);
    for (const TDocDefs &defs : documents) {
        out << defs.type << '\t' << defs.version << '\t' << defs.year << '\t'
            << defs.formgroupDisplay << '\t' << defs.displayName << '\n';
    }
    out.flush();
    return 0;
}

} // namespace

QString repoUsage()
{
    return QStringLiteral(
        "  orva-cli [--home DIR] repo seal [--repository DIR]    запечатать репозиторий форм\n"
        "  orva-cli [--home DIR] repo verify [--repository DIR]  проверить печать (0 цел, 1 "
        "нарушена)\n"
        "  orva-cli [--home DIR] repo list                       документы: тип, версия, год, "
        "группа, название\n");
}

int runRepoCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    const QString command = arguments.value(0);
    const QStringList options = arguments.mid(1);
    if (command != QLatin1String("seal") && command != QLatin1String("verify")
        && command != QLatin1String("list")) {
        err << QStringLiteral("Неизвестная команда repo \"%1\". Команды:\n").arg(command)
            << repoUsage();
        err.flush();
        return 2;
    }
    QString problem;
    const QString root = repositoryRoot(options, homeFolder, &problem);
    if (root.isEmpty()) {
        err << problem << Qt::endl;
        return 2;
    }
    try {
        if (command == QLatin1String("seal"))
            return seal(root, out);
        if (command == QLatin1String("verify"))
            return verify(root, out, err);
        if (options.contains(QStringLiteral("--repository"))) {
            err << QStringLiteral(
                "repo list читает репозиторий домашней папки; --repository здесь не задаётся.")
                << Qt::endl;
            return 2;
        }
        return list(homeFolder, out, err);
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        return 2;
    }
}

} // namespace orva::cli

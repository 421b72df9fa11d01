#include "reposealcommand.h"

#include "foundation/orvaerror.h"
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

} // namespace

int runRepoSealCommand(
    const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err)
{
    const QString command = arguments.value(0);
    QString problem;
    const QString root = repositoryRoot(arguments.mid(1), homeFolder, &problem);
    if (root.isEmpty()) {
        err << problem << Qt::endl;
        return 2;
    }
    try {
        if (command == QLatin1String("seal"))
            return seal(root, out);
        return verify(root, out, err);
    } catch (const OrvaError &error) {
        err << error.message() << Qt::endl;
        return 2;
    }
}

} // namespace orva::cli

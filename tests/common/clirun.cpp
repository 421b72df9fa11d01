#include "clirun.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace orva::test {

CliResult runOrvaCli(const QStringList &arguments, const QByteArray &input, const QString &password)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("ORVA_PASSWORD"));
    if (!password.isNull())
        environment.insert(QStringLiteral("ORVA_PASSWORD"), password);
    process.setProcessEnvironment(environment);
    process.start(qEnvironmentVariable("ORVA_CLI"), arguments);
    if (!process.waitForStarted(30000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    CliResult result;
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace orva::test

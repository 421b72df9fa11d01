#include "kortdprocess.h"

#include "delivery/kortproto.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTest>
#include <QThread>

#include <csignal>

namespace orva::test {

KortdProcess::KortdProcess(QString home)
    : m_home(std::move(home))
{
}

KortdProcess::~KortdProcess()
{
    if (isRunning())
        kill();
}

QString KortdProcess::socketPath() const
{
    return kortproto::socketPathForHome(m_home);
}

void KortdProcess::configure(const QString &home, const QString &name, const QString &value)
{
    RegistryIni(home).writeValue(QLatin1String(kKortdKeyPath), name, value);
}

bool KortdProcess::start()
{
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    m_process->start(QStringLiteral(ORVA_KORTD), { QStringLiteral("--home"), m_home });
    if (!m_process->waitForStarted(10000)) {
        qWarning("orva-kortd does not start: %s", qPrintable(m_process->errorString()));
        return false;
    }
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running) {
            qWarning("orva-kortd ended at once: %s", qPrintable(output()));
            return false;
        }
        QLocalSocket probe;
        probe.connectToServer(socketPath());
        if (probe.waitForConnected(200) && probe.waitForReadyRead(2000))
            return true;
        QThread::msleep(20);
    }
    qWarning("orva-kortd does not answer: %s", qPrintable(output()));
    return false;
}

void KortdProcess::kill()
{
    if (!m_process)
        return;
    ::kill(pid_t(m_process->processId()), SIGKILL);
    m_process->waitForFinished(10000);
}

bool KortdProcess::stop()
{
    if (!isRunning())
        return true;
    m_process->terminate();
    return m_process->waitForFinished(10000) && m_process->exitStatus() == QProcess::NormalExit;
}

bool KortdProcess::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 KortdProcess::pid() const
{
    return m_process ? m_process->processId() : 0;
}

int KortdProcess::waitForExit(int timeoutMs)
{
    if (!m_process || !m_process->waitForFinished(timeoutMs))
        return -1;
    return m_process->exitStatus() == QProcess::NormalExit ? m_process->exitCode() : -1;
}

QString KortdProcess::output() const
{
    return m_process ? QString::fromUtf8(m_process->readAll()) : QString();
}

KortdProcess::Result KortdProcess::run(const QString &home, const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(ORVA_KORTD), QStringList { QStringLiteral("--home"), home } + arguments);
    Result result;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace orva::test

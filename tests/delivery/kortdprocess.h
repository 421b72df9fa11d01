#pragma once
// orva-kortd as a real process for the black-box tests: started on a home, stopped, killed.

#include "delivery/kortdconfig.h"
#include "platform/registryini.h"

#include <QProcess>
#include <QString>

#include <memory>

namespace orva::test {

class KortdProcess
{
public:
    explicit KortdProcess(QString home);
    ~KortdProcess();

    // Starts the daemon and waits until it answers on its socket. False (with the output in
    // the test log) when it does not.
    bool start();
    // SIGKILL: no chance to clean up anything.
    void kill();
    // SIGTERM, then waits for the end.
    bool stop();
    bool isRunning() const;
    qint64 pid() const;
    // Waits for the process to end by itself; its exit code, or -1.
    int waitForExit(int timeoutMs = 10000);
    QString output() const;

    const QString &home() const { return m_home; }
    QString socketPath() const;

    // Sets a value of the daemon's key in the home's registry.ini (before start()).
    static void configure(const QString &home, const QString &name, const QString &value);

    // Runs "orva-kortd --home <home> <arguments>" to its end.
    struct Result
    {
        int exitCode = -1;
        QString out;
        QString err;
    };
    static Result run(const QString &home, const QStringList &arguments);

private:
    QString m_home;
    std::unique_ptr<QProcess> m_process;
};

} // namespace orva::test

#pragma once
// A real orva-kortd on a temporary home of its own, for the benchmarks that go through it.

#include "delivery/kortclient.h"
#include "delivery/kortdconfig.h"
#include "platform/registryini.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace orva {

class Daemon
{
public:
    explicit Daemon(const QString &uplink)
    {
        QDir().mkpath(m_home.path() + QStringLiteral("/Temp"));
        RegistryIni registry(m_home.path());
        registry.writeValue(QLatin1String(kKortdKeyPath), QStringLiteral("RegistrationNumber"),
                            QStringLiteral("600400123456"));
        registry.writeValue(QLatin1String(kKortdKeyPath), QStringLiteral("Uplink"), uplink);
        registry.writeValue(QLatin1String(kKortdKeyPath), QStringLiteral("RetryDelay"), QStringLiteral("0"));
        m_process.start(QStringLiteral(ORVA_KORTD), { QStringLiteral("--home"), m_home.path() });
        m_process.waitForStarted();
        client = std::make_unique<KortClient>(m_home.path());
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            try {
                client->connectToDaemon();
                return;
            } catch (const TDeliveryError &) {
                QThread::msleep(20);
            }
        }
        qFatal("orva-kortd does not start");
    }
    ~Daemon()
    {
        client.reset();
        m_process.terminate();
        m_process.waitForFinished();
    }

    std::unique_ptr<KortClient> client;
    QString home() const { return m_home.path(); }

private:
    QTemporaryDir m_home;
    QProcess m_process;
};

} // namespace orva

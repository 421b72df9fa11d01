#include "brokertest.h"
#include "kortdprocess.h"

#include "delivery/crypto/cryptohome.h"
#include "delivery/crypto/testpki.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTest>

namespace orva::test {

namespace {

BrokerNode readEnv(const QString &path, QString &error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("the broker node's file %1 cannot be read: the node did not start "
                               "(see the test broker.node-start)")
                    .arg(path);
        return {};
    }
    BrokerNode node;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("NODE="))
            node.name = QString::fromUtf8(line.mid(5));
        else if (line.startsWith("NODE_PORT="))
            node.port = quint16(line.mid(10).toUInt());
    }
    if (node.name.isEmpty() || node.port == 0)
        error = QStringLiteral("the broker node's file %1 names no node and port").arg(path);
    return node;
}

} // namespace

BrokerNode sharedBrokerNode(QString &error)
{
    const QString path = qEnvironmentVariable("ORVA_BROKER_ENV");
    if (path.isEmpty()) {
        error = QStringLiteral("ORVA_BROKER_ENV is not set: run these tests through ctest, which "
                               "starts the broker node");
        return {};
    }
    BrokerNode node = readEnv(path, error);
    if (!error.isEmpty())
        node = {};
    return node;
}

OwnBrokerNode::OwnBrokerNode() = default;

OwnBrokerNode::~OwnBrokerNode()
{
    if (m_started)
        stop();
}

bool OwnBrokerNode::script(const QString &command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(ORVA_DELIVERY_SCRIPT), { command, m_state.path() });
    const bool finished = process.waitForFinished(240000);
    if (!finished || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("delivery.sh %s failed:\n%s", qPrintable(command), process.readAll().constData());
        return false;
    }
    return true;
}

bool OwnBrokerNode::start()
{
    if (!m_state.isValid() || !script(QStringLiteral("broker-start")))
        return false;
    m_started = true;
    QString error;
    m_node = readEnv(m_state.filePath(QStringLiteral("broker.env")), error);
    if (!error.isEmpty())
        qWarning("%s", qPrintable(error));
    return error.isEmpty();
}

bool OwnBrokerNode::stop()
{
    m_started = false;
    return script(QStringLiteral("broker-stop"));
}

bool OwnBrokerNode::kill()
{
    return script(QStringLiteral("broker-kill"));
}

bool OwnBrokerNode::launch()
{
    return script(QStringLiteral("broker-launch"));
}

QString uniqueRegistrationNumber()
{
    // Twelve digits; the process id and a random part keep parallel tests apart.
    const quint64 value = (quint64(QCoreApplication::applicationPid()) % 100000) * 10000000ULL
        + QRandomGenerator::global()->bounded(10000000U);
    return QStringLiteral("9%1").arg(value % 100000000000ULL, 11, 10, QLatin1Char('0'));
}

void makeSharedPki(const QString &folder, const QStringList &taxpayers)
{
    crypto::TestPkiOptions options;
    options.taxpayers = taxpayers;
    crypto::TestPki::create(folder, options);
}

bool installPki(const QString &folder, const QString &home)
{
    const QString target = crypto::homeCryptoFolder(home);
    QDir().mkpath(target);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = QDir(folder).relativeFilePath(source);
        const QString destination = target + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(destination).absolutePath());
        QFile::remove(destination);
        if (!QFile::copy(source, destination))
            return false;
        QFile::setPermissions(destination, QFile(source).permissions());
    }
    // The keys' folder stays closed to others, as the PKI made it.
    QFile::setPermissions(target + QStringLiteral("/keys"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

bool prepareWorkstation(const BrokerNode &node, const QString &home, const QString &pki,
    const QString &number, const QString &agency)
{
    crypto::TestPkiOptions options;
    options.taxpayers = { number };
    options.agencies = { agency };
    crypto::TestPki::create(pki, options);
    if (!installPki(pki, home))
        return false;
    KortdProcess::configure(home, QStringLiteral("RegistrationNumber"), number);
    KortdProcess::configure(home, QStringLiteral("Uplink"), node.url());
    return true;
}

std::unique_ptr<QProcess> startAuthority(const BrokerNode &node, const QString &home, const QString &pki,
    const QString &state, const QString &authority, const QString &scenario, QString &error)
{
    auto simulator = std::make_unique<QProcess>();
    simulator->setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments { QStringLiteral("--broker"), node.url(), QStringLiteral("--home"), home,
        QStringLiteral("--pki"), pki, QStringLiteral("--state"), state, QStringLiteral("--authority"), authority };
    if (!scenario.isEmpty())
        arguments << QStringLiteral("--scenario") << scenario;
    simulator->start(QStringLiteral(ORVA_AUTHORITY), arguments);
    if (!simulator->waitForStarted(10000)) {
        error = simulator->errorString();
        return nullptr;
    }
    // Its queues must be there before anything is sent to them.
    QByteArray output;
    QTest::qWaitFor(
        [&] {
            output += simulator->readAll();
            return output.contains("ready,") || simulator->state() == QProcess::NotRunning;
        },
        30000);
    if (!output.contains("ready,")) {
        error = QString::fromUtf8(output);
        return nullptr;
    }
    return simulator;
}

bool stopAuthority(QProcess &simulator)
{
    simulator.terminate();
    const bool finished = simulator.waitForFinished(20000);
    if (QTest::currentTestFailed())
        qWarning("orva-authority: %s", simulator.readAll().constData());
    return finished;
}

} // namespace orva::test

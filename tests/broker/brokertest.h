#pragma once
// The broker node of the tests: the one the test run shares (its ports in the file that
// ORVA_BROKER_ENV names), or a node of a test's own that it may kill and start again; and
// homes for orva-kortd that talk to it.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

namespace orva::test {

struct BrokerNode
{
    QString name;
    quint16 port = 0;
    QString url() const { return QStringLiteral("amqp://127.0.0.1:%1").arg(port); }
};

// The node the test run shares. An empty name (and the reason in `error`) when there is none:
// the test must then fail, never skip.
BrokerNode sharedBrokerNode(QString &error);

// A node of the test's own, started by the same script as the shared one.
class OwnBrokerNode
{
public:
    OwnBrokerNode();
    ~OwnBrokerNode(); // stops the node and its epmd
    bool start(); // the script's output goes to the test log on failure
    bool stop();
    bool kill(); // SIGKILL to the node
    bool launch(); // the killed node again, with its ports and files
    const BrokerNode &node() const { return m_node; }

private:
    bool script(const QString &command);
    QTemporaryDir m_state;
    BrokerNode m_node;
    bool m_started = false;
};

// A registration number no other test of this run uses, so that tests sharing the node have
// queues of their own.
QString uniqueRegistrationNumber();

// A test PKI for `taxpayers` in `folder` (made once and copied: key generation is slow).
void makeSharedPki(const QString &folder, const QStringList &taxpayers);
// orva-authority on `node` answering as `authority` (the scenario file's rules, or its default
// ones when `scenario` is empty), started and waited for until its queues are there. Null,
// with its output in `error`, when it does not come up.
std::unique_ptr<QProcess> startAuthority(const BrokerNode &node, const QString &home, const QString &pki,
    const QString &state, const QString &authority, const QString &scenario, QString &error);

// Stops orva-authority; when the current test has failed, its output goes to the test log.
// False when it does not finish.
bool stopAuthority(QProcess &simulator);

// Installs the PKI in `folder` as the home's crypto folder.
bool installPki(const QString &folder, const QString &home);

// The workstation of taxpayer `number` in `home` on `node`: a test PKI for it and `agency` made
// in `pki` and installed in the home, and orva-kortd's registration number and uplink. False
// when the PKI cannot be installed.
bool prepareWorkstation(const BrokerNode &node, const QString &home, const QString &pki,
    const QString &number, const QString &agency);

} // namespace orva::test

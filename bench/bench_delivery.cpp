// Signed 100 KB declarations through orva-kortd -> broker -> orva-authority, with their two
// delivery notes coming back (sign, put, and get+commit of both notes), against the bare work
// underneath in the same run: a publish with the broker's confirmation and a consume with an
// acknowledgement of the same bytes, and a CMS signature made and checked of them. The node is
// a throwaway one of this run (scripts/delivery.sh). The ratio is printed at the end
// (bench/report.py puts it in its table).

#include "delivery/brokerlink.h"
#include "delivery/crypto/cmssigner.h"
#include "delivery/crypto/cmsverifier.h"
#include "delivery/crypto/testpki.h"
#include "delivery/crypto/truststore.h"
#include "delivery/kortclient.h"
#include "delivery/kortdconfig.h"
#include "delivery/crypto/cryptohome.h"
#include "platform/registryini.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace orva;

namespace {

constexpr int kBodySize = 100 * 1024;
const QString kNumber = QStringLiteral("600400123456");

QByteArray declaration()
{
    static const QByteArray bytes = [] {
        QByteArray b = "<document type=\"rn-doc\" version=\"1\"><data>";
        QRandomGenerator random(17);
        while (b.size() < kBodySize - 32)
            b += QByteArray::number(random.generate64(), 36);
        b += "</data></document>";
        return b;
    }();
    return bytes;
}

void pump(int ms = 0)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, ms);
}

// A node, an orva-authority and an orva-kortd for the whole run.
class Setup
{
public:
    Setup()
    {
        run({ QStringLiteral("broker-start"), m_state.path() });
        QFile env(m_state.filePath(QStringLiteral("broker.env")));
        env.open(QIODevice::ReadOnly);
        for (const QByteArray &line : env.readAll().split('\n'))
            if (line.startsWith("NODE_PORT="))
                url = QStringLiteral("amqp://127.0.0.1:%1").arg(QString::fromLatin1(line.mid(10)));

        const QString pki = m_dir.filePath(QStringLiteral("pki"));
        crypto::TestPkiOptions options;
        options.taxpayers = { kNumber };
        crypto::TestPki::create(pki, options);
        store.emplace(crypto::TrustStore::open(pki));
        signer.emplace(crypto::TestPki::signer(pki, kNumber));

        const QString home = m_dir.filePath(QStringLiteral("home"));
        QDirIterator it(pki, QDir::Files, QDirIterator::Subdirectories);
        const QString crypto = crypto::homeCryptoFolder(home);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString target = crypto + QLatin1Char('/') + QDir(pki).relativeFilePath(source);
            QDir().mkpath(QFileInfo(target).absolutePath());
            QFile::copy(source, target);
        }
        RegistryIni registry(home);
        registry.writeValue(QLatin1String(kKortdKeyPath), QStringLiteral("RegistrationNumber"), kNumber);
        registry.writeValue(QLatin1String(kKortdKeyPath), QStringLiteral("Uplink"), url);

        QFile scenario(m_dir.filePath(QStringLiteral("scenario.txt")));
        scenario.open(QIODevice::WriteOnly);
        scenario.write("when type=rn-doc then silent\n");
        scenario.close();
        m_authority.setProcessChannelMode(QProcess::MergedChannels);
        m_authority.start(QStringLiteral(ORVA_AUTHORITY),
                          { QStringLiteral("--broker"), url, QStringLiteral("--home"), home, QStringLiteral("--pki"), pki,
                            QStringLiteral("--state"), m_dir.filePath(QStringLiteral("state")),
                            QStringLiteral("--scenario"), scenario.fileName() });
        QByteArray output;
        QDeadlineTimer ready(60000);
        while (!output.contains("ready,") && !ready.hasExpired()) {
            m_authority.waitForReadyRead(200);
            output += m_authority.readAll();
        }
        if (!output.contains("ready,"))
            qFatal("orva-authority does not start: %s", output.constData());

        m_kortd.start(QStringLiteral(ORVA_KORTD), { QStringLiteral("--home"), home });
        m_kortd.waitForStarted();
        client = std::make_unique<KortClient>(home);
        client->setCallTimeoutMs(60000);
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            try {
                client->connectToDaemon();
                client->registerApplication(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"));
                return;
            } catch (const TDeliveryError &) {
                QThread::msleep(20);
            }
        }
        qFatal("orva-kortd does not start");
    }

    ~Setup()
    {
        client.reset();
        m_kortd.terminate();
        m_kortd.waitForFinished();
        m_authority.terminate();
        m_authority.waitForFinished();
        run({ QStringLiteral("broker-stop"), m_state.path() });
    }

    QString url;
    std::optional<crypto::TrustStore> store;
    std::optional<crypto::CmsSigner> signer;
    std::unique_ptr<KortClient> client;

private:
    static void run(const QStringList &arguments)
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::MergedChannels);
        script.start(QStringLiteral(ORVA_DELIVERY_SCRIPT), arguments);
        if (!script.waitForFinished(240000) || script.exitCode() != 0)
            qFatal("delivery.sh %s failed: %s", qPrintable(arguments.first()), script.readAll().constData());
    }

    QTemporaryDir m_state;
    QTemporaryDir m_dir;
    QProcess m_authority;
    QProcess m_kortd;
};

std::unique_ptr<Setup> g_setup;

Setup &setup()
{
    if (!g_setup)
        g_setup = std::make_unique<Setup>();
    return *g_setup;
}

void BM_DeliveryRoundTrip(benchmark::State &state)
{
    Setup &s = setup();
    TDSMessage message;
    message.MsgType = QStringLiteral("rn-doc");
    message.Version = QStringLiteral("1");
    message.Sign = true;
    message.SetNotify(3);
    message.From = { QLatin1String(kParticipantPrefix) + kNumber, QStringLiteral("is-orva-client"),
                     QStringLiteral("s-tax-payer"), {} };
    message.To = { QStringLiteral("C=KZ;O=FISKO3;CN=REPORT"), QStringLiteral("is-orva-server"),
                   QStringLiteral("s-isorvaserver-doc"), {} };
    for (auto _ : state) {
        message.MsgID.clear();
        message.SetBody(s.signer->sign(declaration()));
        s.client->put(message, {});
        int notes = 0;
        while (notes < 2) {
            if (auto got = s.client->get()) {
                s.client->commitGet(got->MsgID);
                ++notes;
            } else {
                pump(1);
                QThread::usleep(200);
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * kBodySize);
}
BENCHMARK(BM_DeliveryRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareConfirmAckSignVerify(benchmark::State &state)
{
    Setup &s = setup();
    BrokerLink link(*BrokerAddress::parse(s.url));
    const QString queue = QStringLiteral("p|bench|bare|s-bare");
    bool received = false;
    QObject::connect(&link, &BrokerLink::received, [&](const BrokerDelivery &delivery) {
        link.ack(delivery);
        received = true;
    });
    link.consume(queue);
    link.start();
    while (!link.isUp())
        pump(10);
    for (auto _ : state) {
        const QByteArray signedBytes = s.signer->sign(declaration());
        benchmark::DoNotOptimize(crypto::verifySigned(*s.store, signedBytes));
        bool confirmed = false;
        received = false;
        link.publish(queue, { QStringLiteral("bare"), QStringLiteral("bare"), signedBytes },
                     [&](bool ok, const QString &) { confirmed = ok; });
        while (!confirmed || !received)
            pump(1);
    }
    state.SetBytesProcessed(state.iterations() * kBodySize);
}
BENCHMARK(BM_BareConfirmAckSignVerify)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatio() const
    {
        const auto a = m_seconds.find("BM_DeliveryRoundTrip/real_time");
        const auto b = m_seconds.find("BM_BareConfirmAckSignVerify/real_time");
        if (a == m_seconds.end() || b == m_seconds.end() || b->second <= 0)
            return;
        std::printf("\nsigned 100 KB declaration, notes back: %10.3f ms  baseline %10.3f ms  ratio %.2f\n",
                    a->second, b->second, a->second / b->second);
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool ownFormat = false;
    for (int i = 1; i < argc; ++i)
        ownFormat = ownFormat || QByteArray(argv[i]).startsWith("--benchmark_format");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (ownFormat) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        reporter.printRatio();
    }
    benchmark::Shutdown();
    g_setup.reset();
    return 0;
}

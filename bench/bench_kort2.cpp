// Signed 100 KB declarations sent and received through the version 2 driver (envelopes over
// orva-kortd's version 2 interface), against the version 3 driver on the same bytes through the
// same daemon in the same run. One iteration: put, then get and commit of the message the
// loopback link brings back. The ratio is printed at the end.

#include "kortdaemon.h"
#include "ratiomain.h"

#include "delivery/kort2driver.h"
#include "delivery/kort3driver.h"

#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

using namespace orva;

namespace {

constexpr int kBodySize = 100 * 1024;
const QString kOwnName = QStringLiteral("C=KZ;O=FISKO3;CN=600400123456");

TDSMessage declaration()
{
    static const QByteArray body = [] {
        QByteArray b = "<document type=\"rn-doc\" version=\"1\" "
                       "id=\"{6A0C5E43-1D2B-4F7E-9C8A-3B5D7E9F1A2C}\">";
        QRandomGenerator random(45);
        while (b.size() < kBodySize - 20)
            b += "<v n=\"" + QByteArray::number(random.bounded(1000000)) + "\"/>";
        return b + "</document>";
    }();
    TDSMessage m;
    m.MsgType = QStringLiteral("rn-doc");
    m.Version = QStringLiteral("1");
    m.DocID = QStringLiteral("{6A0C5E43-1D2B-4F7E-9C8A-3B5D7E9F1A2C}");
    m.Sign = true;
    m.From = { kOwnName, QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"), {} };
    m.To = m.From;
    m.SetBody(body);
    return m;
}

template <typename Driver> void sendAndReceive(benchmark::State &state, Driver &driver)
{
    driver.AppRegistrationInDS(QStringLiteral("is-orva-client"), QStringLiteral("s-tax-payer"));
    const TDSMessage original = declaration();
    for (auto _ : state) {
        TDSMessage m = original;
        driver.PutMessage(m);
        std::unique_ptr<TDSMessage> got;
        while (!(got = driver.GetMessage()))
            QCoreApplication::processEvents();
        if (got->BodyLength() < quint32(kBodySize)) {
            state.SkipWithError("the message came back short");
            return;
        }
        QFile::remove(got->BodyFileName);
        driver.CommitOnGet();
    }
    state.SetBytesProcessed(state.iterations() * kBodySize);
}

void BM_Kort2SendReceive(benchmark::State &state)
{
    Daemon daemon(QStringLiteral("loopback"));
    Kort2Settings settings;
    settings.homeFolder = daemon.home();
    TDispDriver_KORT2 driver(settings);
    sendAndReceive(state, driver);
}
BENCHMARK(BM_Kort2SendReceive)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Kort3SendReceive(benchmark::State &state)
{
    Daemon daemon(QStringLiteral("loopback"));
    Kort3Settings settings;
    settings.homeFolder = daemon.home();
    TDispDriver_KORT3 driver(settings);
    sendAndReceive(state, driver);
}
BENCHMARK(BM_Kort3SendReceive)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return bench::runWithRatio(argc, argv, "BM_Kort2SendReceive/real_time",
        "BM_Kort3SendReceive/real_time", [](double measured, double baseline) {
            std::printf("\nSigned 100 KB declarations, put, get and commit:\n"
                        "version 2 %10.3f ms  version 3 %10.3f ms  ratio %.2f\n",
                measured, baseline, measured / baseline);
        });
}

// Signing and verifying 100 KB and 20 MB files through the crypto library, against bare
// CMS_sign and CMS_verify of OpenSSL on the same bytes with the same key in the same run.

#include "delivery/crypto/cmssigner.h"
#include "delivery/crypto/cmsverifier.h"
#include "delivery/crypto/testpki.h"
#include "delivery/crypto/truststore.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

using namespace orva;
using namespace orva::crypto;

namespace {

const QString kSigner = QStringLiteral("REPORT");

struct Fixture
{
    QTemporaryDir dir;
    QString pki;
    Fixture()
    {
        pki = dir.filePath("pki");
        TestPki::create(pki, {});
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

QByteArray content(int64_t size)
{
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 2654435761u) >> 13);
    return bytes;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The bare OpenSSL objects of the same signer and anchor.
struct Bare
{
    X509 *certificate = nullptr;
    EVP_PKEY *key = nullptr;
    X509_STORE *store = nullptr;
    Bare()
    {
        const QByteArray certPem = readAll(TestPki::issuedPath(fixture().pki, kSigner));
        const QByteArray keyPem = readAll(TestPki::keyPath(fixture().pki, kSigner));
        const QByteArray rootPem = readAll(fixture().pki + "/root.pem");
        BIO *bio = BIO_new_mem_buf(certPem.constData(), int(certPem.size()));
        certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        bio = BIO_new_mem_buf(keyPem.constData(), int(keyPem.size()));
        key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        bio = BIO_new_mem_buf(rootPem.constData(), int(rootPem.size()));
        X509 *root = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        store = X509_STORE_new();
        X509_STORE_add_cert(store, root);
        X509_free(root);
    }
    QByteArray sign(const QByteArray &data) const
    {
        BIO *in = BIO_new_mem_buf(data.constData(), int(data.size()));
        CMS_ContentInfo *cms = CMS_sign(certificate, key, nullptr, in, CMS_BINARY);
        BIO *out = BIO_new(BIO_s_mem());
        i2d_CMS_bio(out, cms);
        char *bytes = nullptr;
        const long size = BIO_get_mem_data(out, &bytes);
        QByteArray result(bytes, size);
        BIO_free(out);
        CMS_ContentInfo_free(cms);
        BIO_free(in);
        return result;
    }
    qsizetype verify(const QByteArray &signedBytes) const
    {
        BIO *in = BIO_new_mem_buf(signedBytes.constData(), int(signedBytes.size()));
        CMS_ContentInfo *cms = d2i_CMS_bio(in, nullptr);
        BIO *out = BIO_new(BIO_s_mem());
        const int ok = CMS_verify(cms, nullptr, store, nullptr, out, CMS_BINARY);
        const qsizetype size = qsizetype(BIO_ctrl_pending(out));
        BIO_free(out);
        CMS_ContentInfo_free(cms);
        BIO_free(in);
        return ok == 1 ? size : -1;
    }
};

Bare &bare()
{
    static Bare b;
    return b;
}

void BM_OrvaSign(benchmark::State &state)
{
    const QByteArray data = content(state.range(0));
    const CmsSigner signer = TestPki::signer(fixture().pki, kSigner);
    for (auto _ : state)
        benchmark::DoNotOptimize(signer.sign(data));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BareCmsSign(benchmark::State &state)
{
    const QByteArray data = content(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(bare().sign(data));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_OrvaVerify(benchmark::State &state)
{
    const QByteArray signedBytes = bare().sign(content(state.range(0)));
    const TrustStore store = TrustStore::open(fixture().pki);
    for (auto _ : state) {
        const VerifyOutcome outcome = verifySigned(store, signedBytes);
        if (!outcome.report.isValid())
            state.SkipWithError("not valid");
        benchmark::DoNotOptimize(outcome.content.size());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_BareCmsVerify(benchmark::State &state)
{
    const QByteArray signedBytes = bare().sign(content(state.range(0)));
    for (auto _ : state) {
        if (bare().verify(signedBytes) != state.range(0))
            state.SkipWithError("not valid");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

constexpr int64_t kSmall = 100 * 1024;
constexpr int64_t kLarge = 20 * 1024 * 1024;

} // namespace

BENCHMARK(BM_OrvaSign)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCmsSign)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrvaVerify)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareCmsVerify)->Arg(kSmall)->Arg(kLarge)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

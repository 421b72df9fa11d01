// Fuzz target for what a confirmation reads from the authority: the first byte chooses between
// an answer to a confirmation request (the rest is the answer list, XML) and a charge result
// stored for a confirmed return (the rest is the verified content of the charge file). The
// verification says every file is valid, so that the readers themselves get every input.
// Whatever the input, nothing crashes, a load that succeeds has steps, and no verification
// output stays in the temporary folder.

#include "delivery/dsmessage.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/logging/logging.h"
#include "foundation/xml/xmldocument.h"
#include "inbox/confirmdocument.h"
#include "inbox/outdocmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace orva;

namespace {

const QString kDocId = QStringLiteral("{D0000000-0000-0000-0000-000000000001}");

// Every file verifies, signed by the authority; its content is the file as it is.
class PassCrypto : public ConfirmCrypto
{
public:
    std::unique_ptr<TVerifyCryptoResultList> verify(const QString &signedFile, const QString &outputFile) override
    {
        saveFileAtomically(outputFile, readFileWithCap(signedFile, 1 << 24));
        auto item = std::make_unique<TVerifyCryptoResult>();
        item->Signer = QStringLiteral("C=KZ;O=FISKO3;CN=REPORT");
        auto list = std::make_unique<TVerifyCryptoResultList>();
        list->Add(std::move(item));
        return list;
    }
    QString sign(const QString &) override { return {}; }
};

struct Fixture
{
    Fixture()
    {
        const QString folder = home() + QStringLiteral("/Repository/300.00_20");
        QDir().mkpath(folder);
        StartLogging(home());
        registry = std::make_unique<TOutDocManager>(home() + QStringLiteral("/Repository/OutDocs.xml"), home());
        registry->Refresh();
        auto entry = std::make_unique<TDocument>();
        entry->id = kDocId;
        entry->code = QStringLiteral("d300.00");
        entry->ver = QStringLiteral("20");
        entry->state = 2;
        entry->chresultVer = QStringLiteral("3");
        entry->chdeliveredVer = QStringLiteral("2");
        TPathOfMessage &paths = entry->PathOfMessage;
        const auto file = [&](const char *name, const QByteArray &content) {
            const QString path = folder + QLatin1Char('/') + QLatin1String(name);
            saveFileAtomically(path, content);
            return path;
        };
        paths.vkrtmessagesent = file("sent", "<notify datetime=\"20261214100000\"/>");
        paths.vkrtmessagedelivered = file("delivered", "<notify datetime=\"20261214100100\"/>");
        paths.psrnconfirm = file("confirm",
            "<document type=\"rn-confirm\" version=\"2\" rvkid=\"R\"><link date=\"14.12.2026\" pril_count=\"1\"/></document>");
        paths.chresult = folder + QStringLiteral("/chresult");
        registry->Add(std::move(entry));
    }
    QString home() const { return dir.path(); }
    QString temp() const { return home() + QStringLiteral("/Temp"); }

    QTemporaryDir dir;
    std::unique_ptr<TOutDocManager> registry;
    PassCrypto crypto;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_confirmanswer";
    static char *argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    static Fixture fixture;
    if (size < 1)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    TConfirmDocument document(fixture.registry.get(), fixture.crypto, fixture.temp());
    if (data[0] % 2 == 0) {
        XMLDocument list;
        try {
            list.LoadFromBuffer(input);
        } catch (const OrvaError &) {
            return 0;
        }
        if (!list.Root())
            return 0;
        if (document.LoadFromRequestAnswer(kDocId, *list.Root(), QStringLiteral("signer")) && document.States.isEmpty())
            std::abort();
    } else {
        saveFileAtomically(fixture.registry->FindById(kDocId)->PathOfMessage.chresult, input);
        try {
            if (document.LoadFromRegistry(kDocId) && document.States.size() < 4)
                std::abort();
        } catch (const OrvaError &) {
            // XML errors of a verified file reach the caller.
        }
    }
    if (!QDir(fixture.temp()).entryList(QDir::Files).isEmpty())
        std::abort();
    return 0;
}

// Fuzz target for the confirmation-request store and the answers it lists: the first byte
// chooses between a store file (the rest, read, searched and deleted from) and a stored answer
// (the rest, read as an unsigned answer). Whatever the input, nothing crashes, nothing outside
// the store folder is deleted, and a damaged store is moved aside.

#include "delivery/dsmessage.h"
#include "foundation/atomicsave.h"
#include "foundation/logging/logging.h"
#include "foundation/xml/xmldocument.h"
#include "inbox/confirmdocument.h"
#include "inbox/confirmrequest.h"
#include "inbox/confirmrequeststore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace orva;

namespace {

const QString kId = QStringLiteral("{D0000000-0000-0000-0000-000000000001}");

// Nothing is signed here: the answers are read as stored.
class NoCrypto : public ConfirmCrypto
{
public:
    std::unique_ptr<TVerifyCryptoResultList> verify(const QString &, const QString &) override { return nullptr; }
    QString sign(const QString &) override { return {}; }
};

struct Fixture
{
    Fixture()
    {
        StartLogging(dir.path());
        QDir().mkpath(dir.filePath(QStringLiteral("program/Repository")));
        saveFileAtomically(sentinel(), "keep");
    }
    QString program() const { return dir.filePath(QStringLiteral("program")); }
    QString sentinel() const { return dir.filePath(QStringLiteral("program/Repository/OutDocs.xml")); }

    QTemporaryDir dir;
    NoCrypto crypto;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_confirmstore";
    static char *argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    static Fixture fixture;
    if (size < 1)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    TConfirmRequestStore store(fixture.program());
    QDir(store.folder()).removeRecursively();
    try {
        store.makeFolders();
        if (data[0] % 2 == 0) {
            saveFileAtomically(store.storePath(), input);
            for (const ConfirmRequestEntry &entry : store.entries())
                store.DeleteRequest(entry.id);
            store.CanRequest(QStringLiteral("600400123456"));
        } else {
            saveFileAtomically(store.folder() + QStringLiteral("/in/") + kId, input);
            ConfirmRequestLists lists(store, fixture.crypto, fixture.dir.filePath(QStringLiteral("Temp")));
            lists.ReadAnswer(QStringLiteral("in\\") + kId, false);
        }
    } catch (const OrvaError &) {
        // Unreadable files reach the caller.
    }
    if (!QFile::exists(fixture.sentinel()))
        std::abort();
    return 0;
}

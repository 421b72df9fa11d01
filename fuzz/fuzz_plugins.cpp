// Fuzz target for the plugins of received messages: each input is one message whose verified
// content, MsgID and DocID are arbitrary, handed to the plugin its first byte chooses, on a
// temporary home with a registry of two entries and a stand-in verification that takes any
// content as signed by the authority (or by the delivery node, for the notes). Whatever the
// plugin makes of it, it must write nothing outside the folders a plugin files into, leave no
// temporary file behind, and keep the registry readable.

#include "delivery/disp.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/logging/logging.h"
#include "inbox/disppluginmanager.h"
#include "inbox/kortnoteplugin.h"
#include "inbox/outdocmanager.h"
#include "inbox/pluginactions.h"

#include "fakedriver.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

using namespace orva;

namespace {

const char *const kTypes[] = { "krt-note", "kort-note", "rn-refuse", "rn-confirm", "rn-ovd-send", "rn-doc-list",
    "charge-result-notify", "comparison-reg-data", "remote-reg-status", "confirm-remote-reg-status" };

// Takes the file as it is, signed by whoever the note or answer needs.
class PassDriver : public test::FakeDriver
{
public:
    std::unique_ptr<TVerifyCryptoResultList> VerifySign(const QString &signedFile, const QString &outputFile) override
    {
        saveFileAtomically(outputFile, readFileWithCap(signedFile, 1 << 24));
        auto item = std::make_unique<TVerifyCryptoResult>();
        item->Signer = signer;
        item->Time = QStringLiteral("2026-12-14 10:00:00");
        auto list = std::make_unique<TVerifyCryptoResultList>();
        list->Add(std::move(item));
        return list;
    }
    QString signer;
};

struct Fixture
{
    Fixture()
    {
        QDir().mkpath(home() + QStringLiteral("/Repository"));
        StartLogging(home());
        TDispOptions options;
        options.homeFolder = home();
        options.startDaemon = false;
        options.driverFactory = [this](int, const QString &) {
            auto made = std::make_unique<PassDriver>();
            driver = made.get();
            return made;
        };
        disp = std::make_unique<TDisp>(options);
        registry = std::make_unique<TOutDocManager>(home() + QStringLiteral("/Repository/OutDocs.xml"), home());
        registry->Refresh();
        for (const char *id : { "{D0000000-0000-0000-0000-000000000001}", "{D0000000-0000-0000-0000-000000000002}" }) {
            auto entry = std::make_unique<TDocument>();
            entry->id = QLatin1String(id);
            entry->VKRTID = QString(entry->id).replace(QLatin1Char('D'), QLatin1Char('5'));
            entry->code = QStringLiteral("d300.00");
            entry->ver = QStringLiteral("20");
            entry->orderreference = QStringLiteral("ORD-1");
            registry->Add(std::move(entry));
        }
        registry->SaveToFile();
        services = std::make_unique<PluginServices>(PluginServices { *disp, *registry,
            home() + QStringLiteral("/Repository"), home() + QStringLiteral("/Temp"), defaultDeliveryNodes() });
        services->authorityNames = defaultAuthorityNames();
        services->actions = &actions;
        manager = std::make_unique<TDispPluginManager>(*disp);
        registerRegistryPlugins(*manager, *services);
    }
    QString home() const { return m_dir.path(); }

    QTemporaryDir m_dir;
    PassDriver *driver = nullptr;
    std::unique_ptr<TDisp> disp;
    std::unique_ptr<TOutDocManager> registry;
    PluginActionQueue actions;
    std::unique_ptr<PluginServices> services;
    std::unique_ptr<TDispPluginManager> manager;
};

// Where a plugin may write: the registry, the document folder, the confirmation archive, the
// logs and (only while it runs) Temp.
bool allowed(const QString &relative)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(Repository/OutDocs\\.xml|Repository/300\\.00_20/[^/]+|Repository/Uved/[0-9]{4}/[^/]+|Log/.*)$"));
    return pattern.match(relative).hasMatch();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static int argc = 1;
    static char name[] = "fuzz_plugins";
    static char *argv[] = { name, nullptr };
    static QCoreApplication app(argc, argv);
    static Fixture fixture;
    if (size < 1)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString type = QLatin1String(kTypes[data[0] % std::size(kTypes)]);
    // MsgID and DocID on the first two lines, the content after them.
    const QList<QByteArray> parts = input.split('\n');
    TDSMessage message;
    message.MsgType = type;
    message.MsgID = QString::fromUtf8(parts.value(0));
    message.DocID = QString::fromUtf8(parts.value(1));
    message.Version = (data[0] & 0x80) ? QStringLiteral("1") : QStringLiteral("2");
    message.DateTime = QStringLiteral("20261214100500");
    message.Sign = true;
    const qsizetype headerSize = parts.value(0).size() + parts.value(1).size() + 2;
    message.SetBody(input.mid(std::min(headerSize, input.size())));
    fixture.driver->signer = type.endsWith(QLatin1String("-note")) ? defaultDeliveryNodes().value(0)
                                                                   : defaultAuthorityNames().value(0);
    try {
        fixture.manager->CreatePlugin(message, QLatin1String(TDisp::kLogFile))->Execute();
    } catch (const std::exception &) {
        // A refused message is an ordinary outcome.
    }
    fixture.actions.take();
    QDirIterator it(fixture.home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(fixture.home()).relativeFilePath(it.next());
        if (!allowed(relative))
            std::abort();
    }
    // What the plugins saved reads back.
    TOutDocManager again(fixture.registry->FileName(), fixture.home());
    again.Refresh();
    if (again.Count() != fixture.registry->Count())
        std::abort();
    return 0;
}

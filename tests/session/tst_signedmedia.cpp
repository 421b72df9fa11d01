// Placing a signed document on a disk by the kind of drive, and what a failed signing leaves.

#include "session/signedmedia.h"

#include "delivery/disp.h"
#include "document/documentdata.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/outdocmanager.h"
#include "media/partfiles.h"
#include "repository/store.h"

#include "fakedriver.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>

using namespace orva;
using namespace orva::test;

// Lets DriveKind be a column in placement_data for QFETCH.
Q_DECLARE_METATYPE(orva::DriveKind)

namespace {

// Plays the user: every message is kept in shown with a one-letter prefix for its kind (i, w, e,
// d, r, s), so tests can filter lines such as the d: ones to count disk requests.
class Prompts : public SignedMediaPrompts
{
public:
    QStringList shown;
    std::optional<qint64> partSize; // the answer to the part-size question; nothing: cancel
    QString sizePrompt;
    void information(const QString &text) override { shown << QStringLiteral("i:") + text; }
    void warning(const QString &text) override { shown << QStringLiteral("w:") + text; }
    void error(const QString &text) override { shown << QStringLiteral("e:") + text; }
    void inform(const QString &text) override { shown << QStringLiteral("d:") + text; }
    // Records the text and always declines the retry.
    bool retry(const QString &text) override
    {
        shown << QStringLiteral("r:") + text;
        return false;
    }
    // Records the prompt for the later check on its text, and the preset as an s: line, then
    // returns partSize; leaving partSize empty answers the question with a cancel.
    std::optional<qint64> askPartSize(const QString &, const QString &prompt, qint64 preset) override
    {
        sizePrompt = prompt;
        shown << QStringLiteral("s:") + QString::number(preset);
        return partSize;
    }
};

// Seeding with the size gives the same bytes for each size on every run, so a failing row
// reproduces.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator { quint32(size) };
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

// Only plain files, sorted by name, so the result compares directly with a literal list.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

class TestSignedMedia : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TStore> m_store;
    std::unique_ptr<TDisp> m_disp;
    std::unique_ptr<TOutDocManager> m_registry;
    // Not owned: the driver factory sets it when TDisp makes its driver, and it is null until
    // then.
    FakeDriver *m_driver = nullptr;
    Prompts m_prompts;
    // Returned by the drive-kind callback that writer() passes in, so a test picks the kind of
    // drive by setting this field.
    DriveKind m_kind = DriveKind::Fixed;

    QString path(const QString &relative) const { return m_home->filePath(relative); }
    // Builds a new writer per call over the fixture's dispatcher, registry, temporary and root
    // folders and user-1. The lambda reads m_kind when called, not when the writer is made.
    SignedMediaWriter writer()
    {
        return SignedMediaWriter(
            { *m_disp, *m_registry, m_store->TempPath(), QStringLiteral("user-1"), [this](const QString &) { return m_kind; }, {}, m_store->RootPath() },
            m_prompts);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Loads the bundled texts once, so expected messages can be built with GetString in the
        // tests.
        TResourceStr::instance().setFolder(TempHome::bundledHome());
        TResourceStr::instance().LoadDefaultLanguage();
    }

    void init()
    {
        // Each test gets a fresh temporary home, store, disk folder and temporary folder.
        m_home = std::make_unique<TempHome>();
        QVERIFY(m_home->isValid());
        StartLogging(m_home->path());
        m_store = std::make_unique<TStore>(m_home->path());
        QDir().mkpath(path(QStringLiteral("disk")));
        QDir().mkpath(m_store->TempPath());
        TDispOptions options;
        options.homeFolder = m_home->path();
        options.serverName = QStringLiteral("C=KZ;O=FISKO3;CN=REPORT");
        options.startDaemon = false;
        // Every driver TDisp creates is a FakeDriver working in the store's temporary folder, and
        // m_driver keeps pointing at the latest one so tests can make signing fail.
        options.driverFactory = [this](int, const QString &) {
            auto made = std::make_unique<FakeDriver>();
            made->tempFolder = m_store->TempPath();
            m_driver = made.get();
            return made;
        };
        m_disp = std::make_unique<TDisp>(options);
        m_registry = TOutDocManager::forStore(*m_store);
        m_registry->Refresh();
        // Prompts and drive kind are reset because the same fixture object serves all rows and
        // tests.
        m_prompts = Prompts();
        m_kind = DriveKind::Fixed;
    }
    void cleanup()
    {
        // Everything built on the home is released first; logging stops and the temporary home is
        // removed last.
        m_disp.reset();
        m_registry.reset();
        m_store.reset();
        StopLogging();
        m_home.reset();
    }

    // What reaches the disk for a signed file of a given size on each kind of drive.
    void placement_data()
    {
        QTest::addColumn<DriveKind>("kind");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<std::optional<qint64>>("partSize"); // the answer to the size question
        QTest::addColumn<MediaSaveResult>("result");
        QTest::addColumn<int>("parts"); // 0: the file itself under the chosen name
        const std::optional<qint64> none;
        // Per the row names, kMediaPartSize is 1,439,000: a file of exactly that size goes whole
        // to a removable disk, and one byte more splits into two parts. On a fixed disk, a larger
        // file needs a part size: 0 takes the media size (two parts), 500,000 gives ceil(1,439,001
        // / 500,000) = 3 parts, 100 is refused and no answer cancels. An unknown drive kind is
        // refused. A parts value of -1 marks rows that must leave the disk untouched.
        QTest::newRow("removable, 1,439,000 moved") << DriveKind::Removable << kMediaPartSize << none << MediaSaveResult::Saved << 0;
        QTest::newRow("removable, 1,439,001 split")
            << DriveKind::Removable << kMediaPartSize + 1 << none << MediaSaveResult::Saved << 2;
        QTest::newRow("fixed, small replaces") << DriveKind::Fixed << qint64(5000) << none << MediaSaveResult::Saved << 0;
        QTest::newRow("fixed, large, size 0 means the media size")
            << DriveKind::Fixed << kMediaPartSize + 1 << std::optional<qint64>(0) << MediaSaveResult::Saved << 2;
        QTest::newRow("fixed, large, parts of 500,000")
            << DriveKind::Fixed << kMediaPartSize + 1 << std::optional<qint64>(500000) << MediaSaveResult::Saved << 3;
        QTest::newRow("fixed, large, size refused")
            << DriveKind::Fixed << kMediaPartSize + 1 << std::optional<qint64>(100) << MediaSaveResult::Refused << -1;
        QTest::newRow("fixed, large, cancelled") << DriveKind::Fixed << kMediaPartSize + 1 << none << MediaSaveResult::Cancelled << -1;
        QTest::newRow("other drive") << DriveKind::Other << qint64(5000) << none << MediaSaveResult::Refused << -1;
    }
    void placement()
    {
        QFETCH(DriveKind, kind);
        QFETCH(qint64, size);
        QFETCH(std::optional<qint64>, partSize);
        QFETCH(MediaSaveResult, result);
        QFETCH(int, parts);
        m_kind = kind;
        m_prompts.partSize = partSize;
        // The chosen file exists beforehand, so rows that save nothing can show it was left as it
        // was, and rows that save whole can show it was replaced.
        const QByteArray content = randomBytes(size);
        writeFile(path(QStringLiteral("signed.bin")), content);
        const QString chosen = path(QStringLiteral("disk/decl.ovz"));
        writeFile(chosen, "the file the user chose to replace");

        const MediaSaveOutcome outcome = writer().placeSignedFile(path(QStringLiteral("signed.bin")), chosen);
        QCOMPARE(outcome.result, result);
        // Refused or cancelled: the disk holds only the untouched original.
        if (parts < 0) {
            QCOMPARE(filesIn(path(QStringLiteral("disk"))), QStringList { "decl.ovz" });
            QCOMPARE(readFile(chosen), QByteArray("the file the user chose to replace"));
        } else if (parts == 0) {
            QCOMPARE(outcome.files, QStringList { chosen });
            QCOMPARE(readFile(chosen), content);
        } else {
            QCOMPARE(outcome.files.size(), parts);
            // When split, the first part takes the chosen name plus .part1.
            QCOMPARE(QFileInfo(outcome.files.first()).fileName(), QStringLiteral("decl.ovz.part1"));
            // A removable disk is asked for before every part.
            QCOMPARE(m_prompts.shown.filter(QStringLiteral("d:")).size(), kind == DriveKind::Removable ? parts : 0);
            // Reassembling the parts from the disk folder with kOwnPartSignature must give back
            // the original bytes as a single file.
            TDevideFileManager manager(kOwnPartSignature, m_store->TempPath());
            const AssembleOutcome back = manager.Assemble(path(QStringLiteral("disk")));
            QCOMPARE(back.files.size(), 1);
            QCOMPARE(readFile(back.files.first()), content);
            QFile::remove(back.files.first());
        }
        // Only fixed drives with a file above kMediaPartSize reach the part-size question, so only
        // those rows have a prompt to check.
        if (kind == DriveKind::Fixed && size > kMediaPartSize)
            QVERIFY2(m_prompts.sizePrompt.contains(QLatin1String("22")), qPrintable(m_prompts.sizePrompt));
        // Whatever the row, no working file is left in the temporary folder.
        QCOMPARE(filesIn(m_store->TempPath()), QStringList());
    }

    // Nothing unsigned ever reaches the disk.
    void signingFailureSavesNothing()
    {
        TDocumentData document(*m_store, QStringLiteral("d200.00"), QStringLiteral("12"));
        // isLoaded is checked before m_driver is used, since the driver comes from the factory
        // that TDisp runs.
        QVERIFY(m_disp->isLoaded());
        m_driver->failSign = true;
        const MediaSaveOutcome outcome = writer().saveSignedDocument(document, path(QStringLiteral("disk/decl.ovz")));
        QCOMPARE(outcome.result, MediaSaveResult::Refused);
        // Exactly one message is shown, the error text 97, with no retry or further question.
        QCOMPARE(m_prompts.shown, QStringList { QStringLiteral("e:") + TResourceStr::instance().GetString(97) });
        QCOMPARE(filesIn(path(QStringLiteral("disk"))), QStringList());
        // Not even folders may remain in the temporary folder after the failure.
        QCOMPARE(QDir(m_store->TempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

        // With signing restored, the same call on the same path must succeed; the shown messages
        // are printed if it does not.
        m_driver->failSign = false;
        m_prompts.shown.clear();
        const MediaSaveResult again = writer().saveSignedDocument(document, path(QStringLiteral("disk/decl.ovz"))).result;
        QVERIFY2(again == MediaSaveResult::Saved, qPrintable(m_prompts.shown.join(QLatin1Char('\n'))));
        // Only content starting with SIGNED: passes, so a plain copy of the document would fail
        // here.
        QVERIFY(readFile(path(QStringLiteral("disk/decl.ovz"))).startsWith("SIGNED:"));
    }

    // An agency-signed entry goes as the agency's file; without it, text 150923 and nothing.
    void agencySignedFileMissing()
    {
        TDocumentData document(*m_store, QStringLiteral("d200.00"), QStringLiteral("12"));
        // Adds a registry entry with the document's own id, marked AgencySigned, whose agency file
        // path does not exist.
        auto entry = std::make_unique<TDocument>();
        entry->id = document.GetId();
        entry->state = outdocstate::AgencySigned;
        entry->PathOfMessage.authagencydocument = path(QStringLiteral("Repository/AuthAgency/missing"));
        m_registry->Add(std::move(entry));
        const MediaSaveOutcome outcome = writer().saveSignedDocument(document, path(QStringLiteral("disk/decl.ovz")));
        QCOMPARE(outcome.result, MediaSaveResult::Refused);
        // The outcome is a warning, not an error, and it is the only message shown.
        QCOMPARE(m_prompts.shown, QStringList { QStringLiteral("w:") + TResourceStr::instance().GetString(150923) });
        QCOMPARE(filesIn(path(QStringLiteral("disk"))), QStringList());
    }
};

ORVA_REGISTER_TEST(TestSignedMedia)
#include "tst_signedmedia.moc"

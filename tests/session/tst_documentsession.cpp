/*
 * Exercises DocumentSession against a temporary home that holds one form with a name field, an
 * amount field and a "twice" field calculated from the amount. Each test builds a SessionHome and
 * creates or opens a session through the store. It then edits elements found by page and tag, and
 * checks saving, binding to a file, change detection on disk, the close question and document
 * checks. RecordedPrompts plays the user: it returns preset answers and keeps every question text
 * and report it is shown, so tests can count how often each question came.
 */
#include "session/documentsession.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "repository/store.h"

#include "docfixture.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QFile>
#include <QTest>

using namespace orva;
using namespace orva::test;

// Lets CloseAnswer be a column type in closeQuestion_data; QTest::addColumn and QFETCH need the
// type declared to the meta-type system.
Q_DECLARE_METATYPE(orva::CloseAnswer)

namespace {

// Used both when writing the form definition into the home and when creating sessions, so the
// created document matches the written one.
const QString kType = QStringLiteral("t100.00");
const QString kVersion = QStringLiteral("1");

// Answers as told and records what it was asked.
class RecordedPrompts : public SessionPrompts
{
public:
    // Records the question text and returns closeAnswer, which defaults to Cancel, so a test that
    // sets nothing keeps the document open.
    CloseAnswer askSaveChanges(const QString &text) override
    {
        asked.append(text);
        return closeAnswer;
    }
    // Keeps only the report text; goOn defaults to false, so by default a check with errors ends
    // in CheckOutcome::Cancelled, as checkThenActAsksOnlyAboutErrors expects.
    bool confirmErrors(ErrorSaveMode, const QString &, const QString &report) override
    {
        reports.append(report);
        return goOn;
    }
    // An empty saveFile acts as a cancelled save dialog; the "cancelled" row of the save-as test
    // relies on this.
    QString chooseSaveFile(const QString &) override { return saveFile; }

    CloseAnswer closeAnswer = CloseAnswer::Cancel;
    bool goOn = false;
    QString saveFile;
    QStringList asked;
    QStringList reports;
};

// A home with one simple form: a name that is required and an amount doubled into "twice".
class SessionHome
{
public:
    // The bare repository and the document definition are written into the home before the store
    // is made on that path. In use, setting amount to 21 makes twice read 42, and a new document
    // reports name as a missing required value.
    SessionHome()
    {
        FixtureForm form;
        form.id = QStringLiteral("form_s");
        form.pages.append({ QStringLiteral("page_s"),
            element("string", "name", {}, "length=\"20\" is-null=\"true\"")
                + element("currency", "amount", {}, "length=\"15.2\"")
                + calculated("currency", "twice", QStringLiteral("Res=@page.amount * 2")),
            {} });
        writeBareRepository(home.path());
        writeDocument(home.path(), kType, kVersion, { form });
        store = std::make_unique<TStore>(home.path());
    }

    std::unique_ptr<DocumentSession> created()
    {
        // Each call makes a fresh, unsaved document owned by owner-1, with no file path yet.
        return DocumentSession::create(*store, { kType, kVersion, QStringLiteral("owner-1"), {} });
    }

    BaseElement &elementOf(DocumentSession &session, const char *tag)
    {
        // Dereferences the lookup without a check, so tag must name one of the three elements on
        // page_s.
        return *session.document().FindElement(QStringLiteral("page_s"), QString::fromLatin1(tag));
    }

    TempHome home { true };
    std::unique_ptr<TStore> store;
};

} // namespace

class TestDocumentSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newDocumentIsUnmodifiedAndOwned()
    {
        SessionHome h;
        const auto session = h.created();
        QVERIFY(!session->document().isModified());
        QCOMPARE(session->document().fileAttributes().ownerid, QStringLiteral("owner-1"));
        QVERIFY(session->filePath().isEmpty());
        QVERIFY(session->recalculation().error.isEmpty());
    }

    // chosen is the name the save dialog returns (empty means cancelled); written is the name the
    // session ends up bound to. A missing .ovz suffix is appended, so "b" becomes "b.ovz".
    void saveAsAddsTheSuffixAndBindsTheFile_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("written");
        QTest::newRow("suffix given") << "a.ovz"
                                      << "a.ovz";
        QTest::newRow("suffix added") << "b"
                                      << "b.ovz";
        QTest::newRow("cancelled") << ""
                                   << "";
    }
    void saveAsAddsTheSuffixAndBindsTheFile()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, written);
        SessionHome h;
        const auto session = h.created();
        RecordedPrompts prompts;
        // Only an empty chosen name stays a null string; any other name is made absolute inside
        // the temporary home.
        prompts.saveFile = chosen.isEmpty() ? QString() : h.home.filePath(chosen);
        const QString path = session->saveAsChosen(prompts, QStringLiteral("Сохранение"));
        QCOMPARE(path, written.isEmpty() ? QString() : h.home.filePath(written));
        // On cancel, both the returned path and the bound path stay empty, so a cancelled save-as
        // leaves the session unbound.
        QCOMPARE(session->filePath(), path);
        if (!written.isEmpty()) {
            QVERIFY(QFile::exists(path));
            // Reopening with default options and comparing ids shows the written file holds the
            // same document, not merely that a file exists.
            const auto reopened = DocumentSession::open(*h.store, path, {});
            QCOMPARE(reopened->document().GetId(), session->document().GetId());
        }
    }

    void openedFileIsRecalculatedAndSavedBack()
    {
        SessionHome h;
        const QString file = h.home.filePath(QStringLiteral("doc.ovz"));
        {
            // The creating session is destroyed at the end of this block, before the same file is
            // opened again.
            const auto session = h.created();
            // Only amount is set; twice is never given a value by hand.
            h.elementOf(*session, "amount").SetValue(-1, -1, QStringLiteral("21"));
            session->saveAs(file);
        }
        const auto session = DocumentSession::open(*h.store, file, {});
        QCOMPARE(session->filePath(), file);
        // 42 is 21 * 2 from the calculated field, so the value comes from recalculation during
        // open.
        QCOMPARE(h.elementOf(*session, "twice").GetValue(-1, -1), QStringLiteral("42"));
        QVERIFY(!session->fileChangedOnDisk());
        h.elementOf(*session, "name").SetValue(-1, -1, QStringLiteral("Иванов"));
        // save() writes to the file bound by open, with no dialog; reopening proves the name
        // reached it.
        session->save();
        const auto again = DocumentSession::open(*h.store, file, {});
        QCOMPARE(h.elementOf(*again, "name").GetValue(-1, -1), QStringLiteral("Иванов"));
    }

    void fileWrittenByAnotherProgramIsNoticed()
    {
        SessionHome h;
        const QString file = h.home.filePath(QStringLiteral("doc.ovz"));
        // The temporary session lives only for this statement; it exists just to put a file on
        // disk.
        h.created()->saveAs(file);
        const auto session = DocumentSession::open(*h.store, file, {});
        QVERIFY(!session->fileChangedOnDisk());
        // Appending one newline is enough of a change for fileChangedOnDisk to report true.
        writeFile(file, readFile(file) + "\n");
        QVERIFY(session->fileChangedOnDisk());
    }

    void readOnlyDocumentIsNeverBoundToItsFile()
    {
        SessionHome h;
        const QString file = h.home.filePath(QStringLiteral("doc.ovz"));
        h.created()->saveAs(file);
        DocumentSession::OpenOptions options;
        options.readOnly = true;
        // Although opened from a file, a read-only session reports no file path.
        const auto session = DocumentSession::open(*h.store, file, options);
        QVERIFY(session->isReadOnly());
        QVERIFY(session->filePath().isEmpty());
    }

    void closeQuestion_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<CloseAnswer>("answer");
        QTest::addColumn<bool>("saveSucceeds");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("saves");
        QTest::addColumn<bool>("mayClose");
        // Each row gives whether the document is edited, the answer given, and what the save
        // callback returns. It then gives whether the question is expected, how many saves run and
        // whether closing is allowed. An unmodified document closes without asking even though the
        // answer is Cancel. A failed save keeps the document open after one save attempt.
        QTest::newRow("unmodified: nothing asked")
            << false << CloseAnswer::Cancel << true << false << 0 << true;
        QTest::newRow("save") << true << CloseAnswer::Save << true << true << 1 << true;
        QTest::newRow("save fails: stays")
            << true << CloseAnswer::Save << false << true << 1 << false;
        QTest::newRow("discard") << true << CloseAnswer::Discard << true << true << 0 << true;
        QTest::newRow("cancel") << true << CloseAnswer::Cancel << true << true << 0 << false;
    }
    void closeQuestion()
    {
        QFETCH(bool, modified);
        QFETCH(CloseAnswer, answer);
        QFETCH(bool, saveSucceeds);
        QFETCH(bool, asked);
        QFETCH(int, saves);
        QFETCH(bool, mayClose);
        SessionHome h;
        const auto session = h.created();
        if (modified)
            h.elementOf(*session, "amount").SetValue(-1, -1, QStringLiteral("5"));
        RecordedPrompts prompts;
        prompts.closeAnswer = answer;
        int saved = 0;
        // The lambda takes the place of the save step and counts its calls, so the test sees
        // whether readyToClose ran it and how its result decided closing.
        const bool closes = session->readyToClose(prompts, QStringLiteral("Сохранить?"), [&] {
            ++saved;
            return saveSucceeds;
        });
        QCOMPARE(closes, mayClose);
        QCOMPARE(prompts.asked.size(), asked ? 1 : 0);
        QCOMPARE(saved, saves);
    }

    void checkFindsThePlaceOfEachFinding()
    {
        SessionHome h;
        const auto session = h.created();
        // A new document has an empty name, so the check finds errors while the check itself does
        // not fail.
        const DocumentCheckResult result = session->check();
        QVERIFY(result.errors);
        QVERIFY(result.failure.isEmpty());
        bool found = false;
        // Only RequiredMissing lines are compared; lines of any other kind are passed over.
        for (const CheckReportLine &line : result.lines) {
            if (line.kind == CheckLineKind::RequiredMissing) {
                QCOMPARE(line.place.formId, QStringLiteral("form_s"));
                QCOMPARE(line.place.pageCode, QStringLiteral("page_s"));
                QCOMPARE(line.place.tag, QStringLiteral("name"));
                found = true;
            }
        }
        // On failure, the whole report text is printed to show what was found instead.
        QVERIFY2(found, qPrintable(result.text()));
        QCOMPARE(result.text(), renderCheckReport(result.lines));
    }

    void checkThenActAsksOnlyAboutErrors()
    {
        SessionHome h;
        const auto session = h.created();
        RecordedPrompts prompts;
        int acted = 0;
        // With name missing, the check has errors and confirmErrors is asked once. It answers
        // false by default, so the action never runs.
        QCOMPARE(session->checkThenAct(false, ErrorSaveMode::Send, prompts, [&] { ++acted; }),
            CheckOutcome::Cancelled);
        QCOMPARE(acted, 0);
        QCOMPARE(prompts.reports.size(), 1);
        QVERIFY(prompts.reports.first().contains(QStringLiteral("name")));
        // Filling in the required name leaves the next check clean.
        h.elementOf(*session, "name").SetValue(-1, -1, QStringLiteral("Иванов"));
        QCOMPARE(session->checkThenAct(false, ErrorSaveMode::Send, prompts, [&] { ++acted; }),
            CheckOutcome::ActedClean);
        QCOMPARE(acted, 1);
        // Still one report: a clean check runs the action without asking again.
        QCOMPARE(prompts.reports.size(), 1);
    }
};

ORVA_REGISTER_TEST(TestDocumentSession)
#include "tst_documentsession.moc"

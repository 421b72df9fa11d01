/*
 * Tests the appendix chooser at two levels: AppendixChoice on its own, driven by scripted actions,
 * and the TfmChoiceApp dialog, driven by mouse and keyboard. Each dialog test builds a
 * ChooserFixture and a RecordingPrompts. The fixture holds a three-form document with a formula
 * engine, plus a saved source file of the same type. The prompts answer the recalculation question
 * and record every box shown. The dialog reads the source file it is given and, on Add, merges the
 * chosen forms into the fixture's document. The tests then read values back through the fixture to
 * see what the merge and the recalculation did.
 */
#include "ui/docwindow/choiceappdialog.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwriter.h"
#include "formula/documentformulaengine.h"
#include "foundation/texts/resourcestr.h"

#include "docfixture.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace orva;
using namespace orva::test;

namespace {

// The document type shared by the fixture document and the saved source, so both carry the same
// forms.
const QString kType = QStringLiteral("t100.00");
const QString kSimplePage = QStringLiteral("page_a");
const QString kRowPage = QStringLiteral("page_r");

// A simple form with an amount and its calculated double, a multi-row and a multi-sheet form.
QList<FixtureForm> forms()
{
    // In form_a, twice is auto-calculated as sum * 2. Its calc-proc line is spliced in before the
    // closing tag of twice's element text, so the replace only takes effect if element() writes
    // that tag with exactly two spaces of indent.
    FixtureForm simple;
    simple.id = QStringLiteral("form_a");
    simple.pages.append({ kSimplePage,
        element("currency", "sum", {}, "length=\"15.2\"")
            + QByteArray(element("currency", "twice", "auto-calc=\"true\"", "length=\"15.2\""))
                  .replace(
                      "  </element>", "    <calc-proc>Res=@page.sum * 2</calc-proc>\n  </element>"),
        {} });
    return { simple, multiRowForm(QStringLiteral("form_r"), kRowPage, 3, true),
        multiSheetForm(QStringLiteral("form_s"), QStringLiteral("page_s")) };
}

// Answers the questions as told and records every box shown.
class RecordingPrompts : public ChoiceAppPrompts
{
public:
    void information(QWidget *, const QString &text) override { informations << text; }
    bool question(QWidget *, const QString &text) override
    {
        questions << text;
        return answer;
    }
    // The answer to every question; it is false unless a test sets it, so an unset test answers
    // No.
    bool answer = false;
    QStringList informations;
    QStringList questions;
};

// A document with a formula engine, and a saved source document of the same version.
class ChooserFixture
{
public:
    // m_fixture is declared before m_engine, so it is built first and the engine can be bound to
    // its document here.
    ChooserFixture()
        : m_fixture(forms(), kType)
        , m_engine(m_fixture.document())
    {
        m_fixture->setFormulaEngine(&m_engine);
        // The source gets sum 50 and name x in row 1 of the row form, and is then saved to
        // source.ovz.
        TDocumentData source(m_fixture.store(), kType, QStringLiteral("1"));
        source.FindElement(kSimplePage, QStringLiteral("sum"))
            ->SetValue(1, -1, QStringLiteral("50"));
        source.FindElement(kRowPage, QStringLiteral("name"))
            ->SetValue(1, 1, QStringLiteral("x"));
        m_file = m_dir.filePath(QStringLiteral("source.ovz"));
        TDocumentWriter(source, IdRenewal::OnChange).SaveToFile(m_file);
        // Set only after the source is saved, so the source keeps 50 while the open document has
        // 100; addMerges expects 150 after the merge.
        m_fixture.element(kSimplePage, QStringLiteral("sum"))
            .SetValue(1, -1, QStringLiteral("100"));
        // Every test starts unmodified, so isModified later reflects only what the chooser did.
        m_fixture->clearModified();
    }
    // Members are destroyed in reverse order, so m_engine goes before m_fixture; detaching it here
    // keeps the document from pointing at a destroyed engine.
    ~ChooserFixture() { m_fixture->setFormulaEngine(nullptr); }
    TDocumentData &document() { return m_fixture.document(); }
    QString value(const QString &page, const QString &tag, int sheet = 1, int row = -1)
    {
        return m_fixture.element(page, tag).GetValue(sheet, row);
    }
    const QString &file() const { return m_file; }
    QString brokenFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("broken.ovz"));
        // A copy of the source with its last 30 bytes cut off, so reading it fails;
        // failedMergeChangesNothing expects the error text to name this file.
        writeFile(path, readFile(m_file).chopped(30));
        return path;
    }

private:
    FixtureDocument m_fixture;
    DocumentFormulaEngine m_engine;
    QTemporaryDir m_dir;
    QString m_file;
};

// The third field is false only for form_a, and the rules rows show that form_a cannot append
// while form_r and form_s can.
AppendixChoice threeForms()
{
    return AppendixChoice({ { QStringLiteral("form_a"), QStringLiteral("A"), false },
        { QStringLiteral("form_r"), QStringLiteral("R"), true },
        { QStringLiteral("form_s"), QStringLiteral("S"), true } });
}

// Turns the chosen list into id strings, adding ":append" for appended forms; for example, an
// appended form_r gives "form_r:append", so expected results are plain string lists.
QStringList describe(const QList<TMergeForms> &chosen)
{
    QStringList result;
    for (const TMergeForms &entry : chosen)
        result << entry.formId + (entry.append ? QStringLiteral(":append") : QString());
    return result;
}

} // namespace

// The appendix chooser: the rules of its boxes, and what Add and Close do to the document.
class TestChoiceApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Actions: "select N", "unselect N", "append N", "plain N", "all", "none".
    void choiceRules_data()
    {
        // The rows pin down three rules: append needs a prior selection, the append flag survives
        // an unselect, and "all" also ticks the append flag of every form that can append.
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("chosen");
        QTest::newRow("nothing chosen") << QStringList {} << QStringList {};
        QTest::newRow("simple form") << QStringList { "select 0" } << QStringList { "form_a" };
        QTest::newRow("list form replaced")
            << QStringList { "select 1" } << QStringList { "form_r" };
        QTest::newRow("list form appended")
            << QStringList { "select 1", "append 1" } << QStringList { "form_r:append" };
        QTest::newRow("append before the form is chosen is refused")
            << QStringList { "append 1", "select 1" } << QStringList { "form_r" };
        QTest::newRow("simple form cannot append")
            << QStringList { "select 0", "append 0" } << QStringList { "form_a" };
        QTest::newRow("unchosen form leaves the merge")
            << QStringList { "select 1", "append 1", "unselect 1" } << QStringList {};
        QTest::newRow("chosen again it still appends") << QStringList { "select 1", "append 1",
            "unselect 1", "select 1" } << QStringList { "form_r:append" };
        QTest::newRow("all ticks every box")
            << QStringList { "all" } << QStringList { "form_a", "form_r:append", "form_s:append" };
        QTest::newRow("all, then one replaced") << QStringList { "all",
            "plain 2" } << QStringList { "form_a", "form_r:append", "form_s" };
        QTest::newRow("all off clears every box")
            << QStringList { "select 0", "all", "none" } << QStringList {};
    }
    void choiceRules()
    {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, chosen);
        AppendixChoice choice = threeForms();
        for (const QString &action : actions) {
            const QStringList parts = action.split(QLatin1Char(' '));
            // value(1) is an empty string for "all" and "none", so index is 0 there and goes
            // unused.
            const int index = parts.value(1).toInt();
            // Any word other than the four per-index actions goes to setAll, which is true only
            // for "all", so "none" clears every box.
            if (parts.first() == QLatin1String("select"))
                choice.setSelected(index, true);
            else if (parts.first() == QLatin1String("unselect"))
                choice.setSelected(index, false);
            else if (parts.first() == QLatin1String("append"))
                choice.setAppend(index, true);
            else if (parts.first() == QLatin1String("plain"))
                choice.setAppend(index, false);
            else
                choice.setAll(parts.first() == QLatin1String("all"));
        }
        QCOMPARE(describe(choice.chosen()), chosen);
        // anySelected must be true exactly when at least one form is in the merge.
        QCOMPARE(choice.anySelected(), !chosen.isEmpty());
    }

    // The boxes follow the rules, by mouse and by keyboard.
    void boxes()
    {
        ChooserFixture fixture;
        RecordingPrompts prompts;
        TfmChoiceApp dialog(fixture.document(), fixture.file(), prompts);
        dialog.show();
        QCOMPARE(dialog.choice().count(), 3);
        // The simple form has no append box at all, and form_r's box stays disabled until its form
        // box is ticked; Add stays disabled while nothing is chosen.
        QVERIFY(!dialog.appendBox(0));
        QVERIFY(!dialog.appendBox(1)->isEnabled());
        QVERIFY(!dialog.addButton()->isEnabled());
        dialog.formBox(1)->click();
        QVERIFY(dialog.appendBox(1)->isEnabled());
        QVERIFY(dialog.addButton()->isEnabled());
        // Space on a focused box toggles it like a click. Appending form_s but not form_r gives
        // form_r plain and form_s:append.
        dialog.formBox(2)->setFocus();
        QTest::keyClick(dialog.formBox(2), Qt::Key_Space);
        QVERIFY(dialog.appendBox(2)->isEnabled());
        QTest::keyClick(dialog.appendBox(2), Qt::Key_Space);
        QCOMPARE(describe(dialog.choice().chosen()), QStringList({ "form_r", "form_s:append" }));
        // The first click ticks every form box and append box; the second clears them, which also
        // disables the append boxes and Add again.
        dialog.allBox()->click();
        QVERIFY(dialog.formBox(0)->isChecked());
        QVERIFY(dialog.appendBox(1)->isChecked());
        dialog.allBox()->click();
        QVERIFY(!dialog.formBox(1)->isChecked());
        QVERIFY(!dialog.appendBox(1)->isEnabled());
        QVERIFY(!dialog.addButton()->isEnabled());
    }

    // Add merges; Yes to the question recalculates the whole document, No leaves it.
    void addMerges_data()
    {
        QTest::addColumn<bool>("recalculate");
        QTest::addColumn<QString>("twice");
        QTest::newRow("recalculated") << true << "300";
        QTest::newRow("not recalculated") << false << "200"; // as before the merge
    }
    void addMerges()
    {
        QFETCH(bool, recalculate);
        QFETCH(QString, twice);
        ChooserFixture fixture;
        RecordingPrompts prompts;
        // The answer goes to the single recalculation question that Add asks.
        prompts.answer = recalculate;
        TfmChoiceApp dialog(fixture.document(), fixture.file(), prompts);
        dialog.show();
        dialog.formBox(0)->click();
        dialog.formBox(1)->click();
        dialog.addButton()->click();
        QCOMPARE(prompts.questions, QStringList({ TfmChoiceApp::recalcQuestion() }));
        QVERIFY(prompts.informations.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(dialog.changedDocument());
        QVERIFY(fixture.document().isModified());
        // The merge adds the amounts: 100 in the document plus 50 from the source gives 150. The
        // row value x is copied from the source.
        QCOMPARE(fixture.value(kSimplePage, QStringLiteral("sum")), QStringLiteral("150"));
        QCOMPARE(fixture.value(kRowPage, QStringLiteral("name"), 1, 1), QStringLiteral("x"));
        // With recalculation, twice is 150 * 2 = 300; without it, twice keeps 200, the double of
        // the 100 from before the merge.
        QCOMPARE(fixture.value(kSimplePage, QStringLiteral("twice")), twice);
    }

    // A merge that fails shows the error, closes the window and changes nothing.
    void failedMergeChangesNothing()
    {
        ChooserFixture fixture;
        RecordingPrompts prompts;
        prompts.answer = true;
        // The document is serialised before the attempt so the bytes can be compared after the
        // failed merge.
        const QByteArray before = TDocumentWriter(fixture.document(), IdRenewal::OnChange).toBytes();
        fixture.document().clearModified();
        const QString broken = fixture.brokenFile();
        // It starts true, so a false result can only come from the call.
        bool changed = true;
        // Through the modal entry point the window calls.
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<TfmChoiceApp *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->allBox()->click();
            dialog->addButton()->click();
        });
        changed = RunAppendixChooser(nullptr, fixture.document(), broken, prompts);
        QVERIFY(!changed);
        QCOMPARE(prompts.informations.size(), 1);
        QVERIFY2(prompts.informations.first().contains(QLatin1String("broken.ovz")),
            qPrintable(prompts.informations.first()));
        // Even though the answer is set to yes, no recalculation question is asked when the merge
        // fails.
        QVERIFY(prompts.questions.isEmpty());
        QCOMPARE(TDocumentWriter(fixture.document(), IdRenewal::OnChange).toBytes(), before);
        QVERIFY(!fixture.document().isModified());
    }

    // Closing after a selection rejects the dialog, leaves the sum at 100 and keeps the document
    // unmodified.
    void closeChangesNothing()
    {
        ChooserFixture fixture;
        RecordingPrompts prompts;
        TfmChoiceApp dialog(fixture.document(), fixture.file(), prompts);
        dialog.show();
        dialog.formBox(0)->click();
        // The Close button is found by its object name.
        dialog.findChild<QPushButton *>(QStringLiteral("close"))->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.changedDocument());
        QCOMPARE(fixture.value(kSimplePage, QStringLiteral("sum")), QStringLiteral("100"));
        QVERIFY(!fixture.document().isModified());
    }
};

ORVA_REGISTER_TEST(TestChoiceApp)
#include "tst_choiceapp.moc"

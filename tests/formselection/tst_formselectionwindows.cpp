/*
 * Tests the form selection panel and dialog on a catalogue from SelectionHome. It checks how ticks
 * cascade down a group or version and show as full or partial ticks above it, and what Cancel,
 * Escape, OK and Enter do to the catalogue file. It also checks how a failed write is handled.
 * Each test builds a fresh SelectionHome and clicks through toggle, which calls setCheckState on
 * the QTreeWidget. It then reads the result back as text through marks, or as documents through
 * selection().ticked(). The dialog tests compare the file's bytes before and after, count
 * selectionSaved emissions, and read the messages ScriptedPrompts recorded.
 */
#include "ui/formselection/formselectiondialog.h"

#include "formselectionhome.h"
#include "testfiles.h"
#include "testregistry.h"
#include "windowhome.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace orva;
using namespace orva::test;

namespace {

// The check marks of the tree, top to bottom, as "+" ticked, "*" partly ticked, "-" not, per
// node, levels apart by ".".
QString marks(QTreeWidget *tree)
{
    QString result;
    // A std::function is used so the lambda can call itself for each child; a lambda held in auto
    // could not name itself inside its own body.
    std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int level) {
        const Qt::CheckState state = item->checkState(0);
        // Each node adds one line: a partly ticked top item "Группа А" gives "*Группа А", and its
        // unticked child at level 1 gives ".-" followed by its text.
        result += QString(level, QLatin1Char('.'))
            + (state == Qt::Checked            ? QLatin1Char('+')
                    : state == Qt::PartiallyChecked ? QLatin1Char('*')
                                                    : QLatin1Char('-'))
            + item->text(0) + QLatin1Char('\n');
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i), level + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        walk(tree->topLevelItem(i), 0);
    return result;
}

void toggle(QTreeWidgetItem *item)
{
    // A partly ticked item is not Checked, so it becomes Checked. Only a fully ticked item goes
    // back to Unchecked, like a user's click.
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

} // namespace

class TestFormSelectionWindows : public QObject
{
    Q_OBJECT

private slots:
    void panelShowsTreeAndCascades()
    {
        SelectionHome home;
        // The panel reads its tree and initial ticks from the home's store, so the expected marks
        // below depend on that catalogue.
        FormSelectionPanel panel(*home.store);
        QTreeWidget *tree = panel.tree();
        // The version and orders captions come from the standard set and fill %1 and %2, so the
        // expected text follows whatever those captions hold.
        const QString version = FormSelection::Captions::standard().version;
        const QString orders = FormSelection::Captions::standard().registrationOrders;
        // A group or version box shows its documents: all, some or none ticked, whatever
        // flags the catalogue stored for it.
        QCOMPARE(marks(tree),
            QStringLiteral("*Группа А\n.-%1 2019\n..-Декларация А\n.*%1 2020\n..+Декларация А\n"
                           "..-Расчёт А\n*Группа Б\n.+%2\n..+Приказ\n.-%1 2022\n..-Декларация Б\n")
                .arg(version, orders));

        // A click on a partly ticked group ticks everything below it; the next clears it.
        toggle(tree->topLevelItem(0));
        // Only the text before group Б is compared, because that group must stay as it was;
        // indexOf finds where its line starts.
        QCOMPARE(marks(tree).left(marks(tree).indexOf(QStringLiteral("*Группа Б"))),
            QStringLiteral("+Группа А\n.+%1 2019\n..+Декларация А\n.+%1 2020\n..+Декларация А\n"
                           "..+Расчёт А\n")
                .arg(version));
        // Four: the three documents of group А, plus Приказ, which was already ticked in group Б.
        QCOMPARE(panel.selection().ticked().count(), 4);
        toggle(tree->topLevelItem(0));
        QCOMPARE(marks(tree).left(marks(tree).indexOf(QStringLiteral("*Группа Б"))),
            QStringLiteral("-Группа А\n.-%1 2019\n..-Декларация А\n.-%1 2020\n..-Декларация А\n"
                           "..-Расчёт А\n")
                .arg(version));
        // Clearing group А leaves only Приказ ticked.
        QCOMPARE(panel.selection().ticked().count(), 1);

        // Ticking a version ticks its documents; the group shows that all are ticked now.
        toggle(tree->topLevelItem(1)->child(1));
        // The mid starts one character before the name, so the mark of group Б is part of the
        // comparison.
        QCOMPARE(marks(tree).mid(marks(tree).indexOf(QStringLiteral("Группа Б")) - 1),
            QStringLiteral("+Группа Б\n.+%2\n..+Приказ\n.+%1 2022\n..+Декларация Б\n")
                .arg(version, orders));

        // A document alone: its version, whose only document it was, shows unticked.
        toggle(tree->topLevelItem(1)->child(0)->child(0));
        QCOMPARE(marks(tree).mid(marks(tree).indexOf(QStringLiteral("Группа Б")) - 1),
            QStringLiteral("*Группа Б\n.-%2\n..-Приказ\n.+%1 2022\n..+Декларация Б\n")
                .arg(version, orders));
        // Only Декларация Б remains, and the next line checks that its type is b300.00.
        QCOMPARE(panel.selection().ticked().count(), 1);
        QCOMPARE(panel.selection().ticked().at(0).type, QStringLiteral("b300.00"));
    }

    void cancelLeavesCatalogueUntouched_data()
    {
        // Each row runs cancelLeavesCatalogueUntouched once, closing the dialog with the Cancel
        // button or with Escape.
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Escape") << true;
    }
    void cancelLeavesCatalogueUntouched()
    {
        QFETCH(bool, escape);
        SelectionHome home;
        // The file bytes are taken before any click, so the last check proves that nothing was
        // written at all.
        const QByteArray before = readFile(home.docsPath());
        ScriptedPrompts prompts;
        FormSelectionDialog dialog(*home.store, FormSelectionDialog::SaveOnOk, prompts.prompts());
        int saved = 0;
        connect(&dialog, &FormSelectionDialog::selectionSaved, this, [&] { ++saved; });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTreeWidget *tree = dialog.panel()->tree();
        // Seven rounds click groups, versions and documents, with round % 2 switching between
        // indices 0 and 1. This leaves many unsaved edits for the cancel to discard.
        for (int round = 0; round < 7; ++round) {
            toggle(tree->topLevelItem(round % 2));
            toggle(tree->topLevelItem(1)->child(round % 2));
            toggle(tree->topLevelItem(0)->child(1)->child(round % 2));
        }
        if (escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        // Both ways of closing must reject the dialog, hide it and emit no selectionSaved.
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(saved, 0);
        QCOMPARE(readFile(home.docsPath()), before);
    }

    void okSavesAndReportsTicked()
    {
        SelectionHome home;
        ScriptedPrompts prompts;
        FormSelectionDialog dialog(*home.store, FormSelectionDialog::SaveOnOk, prompts.prompts());
        QStringList ticked;
        int saved = 0;
        // Each saved document is recorded as type/version, the same form keysOf builds, so the two
        // lists compare directly and in order.
        connect(&dialog, &FormSelectionDialog::selectionSaved, this, [&](const TDocList &list) {
            ++saved;
            for (const TDocDefs &defs : list)
                ticked << defs.type + QLatin1Char('/') + defs.version;
        });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTreeWidget *tree = dialog.panel()->tree();
        // The partly ticked group: the first click ticks all, the second clears all.
        toggle(tree->topLevelItem(0));
        toggle(tree->topLevelItem(0));
        toggle(tree->topLevelItem(0)->child(0));
        saveScreenshot(dialog, QStringLiteral("formselection"));
        // Enter is OK.
        QTest::keyClick(&dialog, Qt::Key_Return);

        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(saved, 1);
        QCOMPARE(ticked, (QStringList { "a100.00/18", "rn-reg-order/1" }));
        // A successful save must show no message.
        QVERIFY(prompts.shown.isEmpty());
        // A new TStore on the same home rereads the list from disk, so this checks the file and
        // not only what the signal reported.
        QCOMPARE(keysOf(TStore(home.home.path()).ReadDocList(true)), ticked);
    }

    void failedSaveKeepsDialogOpen()
    {
        SelectionHome home;
        const QByteArray before = readFile(home.docsPath());
        ScriptedPrompts prompts;
        FormSelectionDialog dialog(*home.store, FormSelectionDialog::SaveOnOk, prompts.prompts());
        int saved = 0;
        connect(&dialog, &FormSelectionDialog::selectionSaved, this, [&] { ++saved; });
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // A change is made first, so that OK has something to write.
        toggle(dialog.panel()->tree()->topLevelItem(0));
        {
            // The cap lives only inside these braces, so only the first OK click runs under it;
            // after it is destroyed the second click can write.
            FileSizeCap cap;
            QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        }
        QVERIFY(dialog.isVisible());
        QCOMPARE(saved, 0);
        QCOMPARE(prompts.shown.size(), 1);
        // The message must name the catalogue file, and QVERIFY2 prints the message when it does
        // not.
        QVERIFY2(prompts.shown.at(0).contains(home.docsPath()), qPrintable(prompts.shown.at(0)));
        QCOMPARE(readFile(home.docsPath()), before);

        // The ticks are still there; once the disk takes the write, OK saves them.
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(saved, 1);
        QVERIFY(readFile(home.docsPath()) != before);
    }

    void noSaveModeLeavesTicksToCaller()
    {
        SelectionHome home;
        const QByteArray before = readFile(home.docsPath());
        // No prompts are passed, and in NoSave mode accept must not touch the file.
        FormSelectionDialog dialog(*home.store, FormSelectionDialog::NoSave);
        toggle(dialog.panel()->tree()->topLevelItem(1));
        // accept() is called directly, without showing the dialog or clicking a button.
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Three: the two documents of group Б ticked by the click on its partly ticked box, plus
        // the one document of group А that was already ticked.
        QCOMPARE(dialog.panel()->selection().ticked().count(), 3);
        QCOMPARE(readFile(home.docsPath()), before);
    }

private:
    // Builds type/version keys in list order, the same format as the recording lambda in
    // okSavesAndReportsTicked.
    static QStringList keysOf(const TDocList &list)
    {
        QStringList keys;
        for (const TDocDefs &defs : list)
            keys << defs.type + QLatin1Char('/') + defs.version;
        return keys;
    }
};

ORVA_REGISTER_TEST(TestFormSelectionWindows)
#include "tst_formselectionwindows.moc"

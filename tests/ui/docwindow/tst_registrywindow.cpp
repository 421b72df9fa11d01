// The registry window offscreen (its fields, lists, grid date editor, tax offices, keys and
// language) and the document window's personal-accounts command that shows it.

#include "browserfixture.h"
#include "document/baseelement.h"
#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "registry/multireestr.h"
#include "repository/referencebook.h"
#include "temphome.h"
#include "testregistry.h"
#include "ui/registry/registrywindow.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

using namespace orva;
using namespace orva::test;

namespace {

// Builds one amount line with a fixed date, the given amount, office index and tax office code
// (default "0302"); the other constructor arguments are the same for every line.
TReestrAmount line(const QString &amount, OfficeIndex office = OfficeIndex::First,
    const QString &kno = QStringLiteral("0302"))
{
    TReestrAmount result(QStringLiteral("25.05.2008"), kno, true, amount, QStringLiteral("101101"),
        QStringLiteral("e"), {});
    result.officeIndex = office;
    return result;
}

// A registry for the given form code and version with fixed identity, quarter 2 of 2008, and
// office codes "0302" and "0305", the same codes line() uses.
TReestr registry(const QString &form, const QString &version, const QList<TReestrAmount> &lines)
{
    TReestr r;
    r.formCode = form;
    r.version = version;
    r.rnn = QStringLiteral("600400123457");
    r.name = QStringLiteral("ТОО «СЕВЕРНЫЙ ВЕТЕР»");
    r.quarter = 2;
    r.year = 2008;
    r.taxOfficeCode = QStringLiteral("0302");
    r.secondTaxOfficeCode = QStringLiteral("0305");
    r.amounts = lines;
    return r;
}

// Finds a child by object name. qFatal aborts the whole run instead of returning null, so callers
// dereference the result directly.
template <typename T> T *child(QWidget &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

} // namespace

class TestRegistryWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> m_home;
    // Built from files under m_home, so it must be reset before the temporary home goes away, as
    // cleanupTestCase does.
    std::unique_ptr<ReferenceBooks> m_books;

private slots:
    // The resource folder and language are set before ReferenceBooks reads Repository/spr inside
    // the temporary home.
    void initTestCase()
    {
        m_home = std::make_unique<TempHome>();
        TResourceStr::instance().setFolder(m_home->path());
        TResourceStr::instance().SetLanguage(1251);
        m_books
            = std::make_unique<ReferenceBooks>(m_home->filePath(QStringLiteral("Repository/spr")));
    }
    void cleanupTestCase()
    {
        // Restores language 1251 in case languageChangeRetranslates failed while 1252 was active.
        TResourceStr::instance().setFolder(m_home->path());
        TResourceStr::instance().SetLanguage(1251);
        m_books.reset();
        m_home.reset();
    }

    void standardLayoutForReading()
    {
        // This form and version give the plain reading layout: the grid, the tax-code box and the
        // extra fields are hidden.
        TReestr r = registry(
            QStringLiteral("410.00"), QStringLiteral("4"), { line("-250"), line("10.5") });
        TfmData window(r, *m_books);
        // With OK hidden, Cancel is labelled "Ok", as checked below.
        window.hideOk();
        window.show();
        QCOMPARE(window.windowTitle(), GetString(441));
        QCOMPARE(child<QLineEdit>(window, "edRNN")->text(), r.rnn);
        QVERIFY(child<QLineEdit>(window, "edRNN")->isReadOnly());
        QCOMPARE(child<QLineEdit>(window, "edCur")->text(), QStringLiteral("KZT"));
        // Positive amounts go to memSumInc and negative ones to memSumDec without their sign:
        // "-250" shows as "250".
        QCOMPARE(child<QPlainTextEdit>(window, "memSumInc")->toPlainText(), QStringLiteral("10.5"));
        QCOMPARE(child<QPlainTextEdit>(window, "memSumDec")->toPlainText(), QStringLiteral("250"));
        QVERIFY(!child<QLineEdit>(window, "edNtel")->isVisible());
        QVERIFY(!child<QLineEdit>(window, "edOb")->isVisible());
        QVERIFY(!child<QTableWidget>(window, "StringGrid1")->isVisible());
        QVERIFY(!child<QGroupBox>(window, "rgTaxCodes")->isVisible());
        QVERIFY(!child<QPushButton>(window, "btnOK")->isVisible());
        QCOMPARE(child<QPushButton>(window, "btnCancel")->text(), QStringLiteral("Ok"));

        // Enter with OK hidden does nothing; Escape cancels.
        QTest::keyClick(&window, Qt::Key_Return);
        QVERIFY(window.isVisible());
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
        // Escape closes the dialog as rejected.
        QCOMPARE(window.result(), int(QDialog::Rejected));
    }

    void languageChangeRetranslates()
    {
        TReestr r = registry(QStringLiteral("220.00"), QStringLiteral("3"), { line("1") });
        // A resident registry shows edOb. isVisibleTo is used because the window is never shown.
        r.resid = true;
        TfmData window(r, *m_books);
        QCOMPARE(child<QLineEdit>(window, "edOb")->isVisibleTo(&window), true);
        // Once the language is switched, a LanguageChange event makes the window reread its texts.
        // GetString then returns the new language's text, and switching back and resending follows
        // 1251 again.
        TResourceStr::instance().SetLanguage(1252);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&window, &change);
        QCOMPARE(window.windowTitle(), GetString(441));
        QCOMPARE(child<QLabel>(window, "Label10")->text(), GetString(1741));
        TResourceStr::instance().SetLanguage(1251);
        QCoreApplication::sendEvent(&window, &change);
        QCOMPARE(child<QLabel>(window, "Label10")->text(), GetString(1741));
    }

    // Layout E: the third column takes a date through its editor; the others are not edited.
    void layoutEDateColumn()
    {
        TReestr r
            = registry(QStringLiteral("550.00"), QStringLiteral("4"), { line("7"), line("8") });
        TfmData window(r, *m_books);
        window.show();
        auto *grid = child<QTableWidget>(window, "StringGrid1");
        QVERIFY(grid->isVisible());
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("8"));
        // Only the third column is editable; the first is checked as read-only.
        QVERIFY(!(grid->item(0, 0)->flags() & Qt::ItemIsEditable));
        grid->setCurrentCell(0, 2);
        grid->editItem(grid->item(0, 2));
        // The date editor exists as a grid child named "payDateEditor" only while editItem has the
        // cell open.
        auto *editor = grid->findChild<QDateEdit *>(QStringLiteral("payDateEditor"));
        QVERIFY(editor);
        editor->setDate(QDate(2008, 6, 25));
        grid->setCurrentCell(1, 2); // leaving the cell writes the date
        // The date is written back as dd.MM.yyyy, and the registry still holds two lines, so
        // editing neither adds nor drops any.
        QCOMPARE(grid->item(0, 2)->text(), QStringLiteral("25.06.2008"));
        QCOMPARE(r.amounts.size(), 2);
    }

    void taxOfficeChoice()
    {
        // Lines for two offices make the window show the tax-code radio group, one button per
        // office code.
        TMultiReestr r(registry(QStringLiteral("200.00"), QStringLiteral("12"),
            { line("1"), line("2", OfficeIndex::Second, "0305") }));
        TfmData window(r, *m_books);
        auto *box = child<QGroupBox>(window, "rgTaxCodes");
        QVERIFY(box->isVisibleTo(&window));
        const QList<QRadioButton *> items = box->findChildren<QRadioButton *>();
        QCOMPARE(items.size(), 2);
        QCOMPARE(items.at(1)->text(), QStringLiteral("0305"));
        // The first office starts checked; clicking the second switches memSumInc to that office's
        // amount, "2".
        QVERIFY(items.at(0)->isChecked());
        QCOMPARE(child<QPlainTextEdit>(window, "memSumInc")->toPlainText(), QStringLiteral("1"));
        items.at(1)->click();
        QCOMPARE(child<QPlainTextEdit>(window, "memSumInc")->toPlainText(), QStringLiteral("2"));
    }

    // A preparation that fails makes no window and leaves the registry as it was.
    void failedPreparationMakesNoWindow()
    {
        // A "group" line with an unparseable pay date makes construction throw OrvaError; the copy
        // in before shows the lines were left untouched.
        TReestrAmount group = line("5");
        group.amountType = QStringLiteral("group");
        group.payDate = QStringLiteral("not a date");
        TReestr r = registry(QStringLiteral("300.00"), QStringLiteral("5"), { line("1"), group });
        const TReestr before = r;
        QVERIFY_THROWS_EXCEPTION(OrvaError, TfmData(r, *m_books));
        QCOMPARE(r.amounts, before.amounts);
    }

    // The command shows the window for reading, only after the check before sending.
    void personalAccounts_data()
    {
        // The two rows set the host's answer to the check before sending.
        QTest::addColumn<bool>("checkPasses");
        QTest::newRow("check passes") << true;
        QTest::newRow("check refuses") << false;
    }
    void personalAccounts()
    {
        QFETCH(bool, checkPasses);
        BrowserScreen screen(QStringLiteral("d200.00"), QStringLiteral("12"));
        screen.host->preSendAnswer = checkPasses;
        QString shownRnn;
        bool okHidden = false;
        QStringList offices;
        // Runs while the dialog is modal, so its widgets are read there. The results are captured
        // by reference for the checks after the click.
        screen.prompts.onModal = [&](QDialog &dialog) {
            shownRnn = child<QLineEdit>(dialog, "edRNN")->text();
            okHidden = !child<QPushButton>(dialog, "btnOK")->isVisibleTo(&dialog);
            for (const QRadioButton *item : dialog.findChildren<QRadioButton *>())
                offices << item->text();
        };
        // Fills the RNN and both office codes on the first page and two totals on the second
        // before the command is used.
        screen.document()
            .FindElement(QStringLiteral("page_200_00_01"), QStringLiteral("rnn"))
            ->SetValue(1, -1, QStringLiteral("581011005124"));
        screen.document()
            .FindElement(QStringLiteral("page_200_00_01"), QStringLiteral("nc_code"))
            ->SetValue(1, -1, QStringLiteral("0302"));
        screen.document()
            .FindElement(QStringLiteral("page_200_00_01"), QStringLiteral("nc_code1"))
            ->SetValue(1, -1, QStringLiteral("0305"));
        for (const auto &[tag, value] :
            { std::pair { "ipn_total", "10000" }, std::pair { "sn_total", "6000" } })
            screen.document()
                .FindElement(QStringLiteral("page_200_00_02"), QLatin1String(tag))
                ->SetValue(1, -1, QLatin1String(value));
        // The check before sending is called in both rows; only a passing check goes on to the
        // dialog.
        screen.window().findChild<QToolButton *>(QStringLiteral("SpeedButton1"))->click();
        QVERIFY(screen.host->calls.contains(QStringLiteral("BasedCheckedDocument")));
        if (!checkPasses) {
            // A refused check shows no modal at all.
            QVERIFY(screen.prompts.modals.isEmpty());
            return;
        }
        // Exactly one modal, fmData, showing the document's RNN with OK hidden and both offices in
        // order.
        QCOMPARE(screen.prompts.modals, QStringList { "fmData" });
        QCOMPARE(shownRnn, QStringLiteral("581011005124"));
        QVERIFY(okHidden);
        QCOMPARE(offices, QStringList({ "0302", "0305" }));
    }
};

ORVA_REGISTER_TEST(TestRegistryWindow)

#include "tst_registrywindow.moc"

/*
 * Tests the taxpayer-data windows: the registration panel's input filters and its dependence on
 * the taxpayer kind, the tax-committee list, the passport dialog, the two-page wizard and the
 * authorised-agency chooser. Tests that need data build a WindowHome and select a user by login
 * before opening a window, and the saving tests install a fixed clock through ScopedClock. Each
 * window is shown and activated first, because the focus checks and key clicks rely on it being
 * the active window. Results are read back from the window, the user list, profile.xml or the
 * store's document list.
 */
#include "foundation/textnum.h"
#include "repository/referencebook.h"
#include "ui/formselection/formselectionpanel.h"
#include "ui/users/agencywindow.h"
#include "ui/users/passportwindow.h"
#include "users/passport.h"

#include "testfiles.h"
#include "testregistry.h"
#include "windowhome.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>

using namespace orva;
using namespace orva::test;

namespace {

// Waits until the window is exposed, then activates it so that QApplication::focusWidget() and key
// clicks refer to it. A failed wait ends only this helper, with the failure already recorded.
void show(QWidget &window)
{
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
}

} // namespace

class TestPassportWindows : public QObject
{
    Q_OBJECT

private:
    // One fixed moment for the tests that install it with ScopedClock, so those tests see the same
    // current time on every run.
    FixedClock m_clock { QDateTime(QDate(2026, 1, 1), QTime(12, 0)) };

private Q_SLOTS:
    // Pasting goes through the same filter as typing. A paste with any disallowed character is
    // dropped whole, not stripped. A comma decimal passes in a share. An over-long VAT number is
    // cut to its first seven digits.
    void pasteIsFilteredLikeTyping_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("kept");
        using F = RegistrationField;
        QTest::newRow("letter in an activity code") << int(F::Oked2) << "12A45"
                                                    << "";
        QTest::newRow("activity code") << int(F::Oked2) << "12345"
                                       << "12345";
        QTest::newRow("share not a number") << int(F::Share1) << "abc"
                                            << "";
        QTest::newRow("share with decimals") << int(F::Share1) << "12,5"
                                             << "12,5";
        QTest::newRow("letter in the rnn") << int(F::Rnn) << "30192021001O"
                                           << "";
        QTest::newRow("long vat number cut") << int(F::VatNumber) << "12345678"
                                             << "1234567";
    }

    void pasteIsFilteredLikeTyping()
    {
        QFETCH(int, field);
        QFETCH(QString, pasted);
        QFETCH(QString, kept);
        TUserInfo user;
        RegistrationPanel panel(user);
        QLineEdit *edit = panel.field(RegistrationField(field));
        // Clears any text the panel filled in from the user, so the compared text is the paste
        // alone.
        edit->clear();
        QApplication::clipboard()->setText(pasted);
        edit->paste();
        QCOMPARE(edit->text(), kept);
    }

    void lettersTurnUpperCaseAsTyped()
    {
        TUserInfo user;
        RegistrationPanel panel(user);
        QLineEdit *name = panel.field(RegistrationField::Name);
        name->clear();
        // Lower-case letters typed into the name come out upper case, and the space is kept.
        QTest::keyClicks(name, "too abc");
        QCOMPARE(name->text(), QStringLiteral("TOO ABC"));
    }

    void panelFollowsTheKind()
    {
        WindowHome h;
        // User "ip" is loaded from the home, so the panel starts on that user's kind and name.
        RegistrationPanel panel(h.users->at(h.users->IndexOfLogin("ip")));
        show(panel);
        QCOMPARE(panel.kindBox()->currentText(), QStringLiteral("Индивидуальный предприниматель"));
        QCOMPARE(panel.field(RegistrationField::Name)->text(), QStringLiteral("ИП КИМ О.В."));
        QVERIFY(!panel.legalEntityGroup()->isVisible());
        // Index 1 shows the legal-entity group and clears the name. Going on to index 2 brings the
        // user's name back, so looking at another kind does not lose it.
        panel.kindBox()->setCurrentIndex(1);
        QVERIFY(panel.legalEntityGroup()->isVisible());
        QVERIFY(panel.field(RegistrationField::Name)->text().isEmpty());
        panel.kindBox()->setCurrentIndex(2);
        QCOMPARE(panel.field(RegistrationField::Name)->text(), QStringLiteral("ИП КИМ О.В."));
    }

    void leavingABadRnnWarns()
    {
        TUserInfo user;
        RegistrationPanel panel(user);
        show(panel);
        QLineEdit *rnn = panel.field(RegistrationField::Rnn);
        rnn->setFocus();
        // Leaving the field with Tab raises the warning, whose text ends with the value. The value
        // itself is kept for the user to correct.
        QTest::keyClicks(rnn, "600410112345");
        QTest::keyClick(rnn, Qt::Key_Tab);
        QVERIFY(panel.rnnWarning()->isVisible());
        QVERIFY(panel.rnnWarning()->text().endsWith("600410112345"));
        QCOMPARE(rnn->text(), QStringLiteral("600410112345")); // the value stays
    }

    void committeeListChoosesByKeyboard()
    {
        WindowHome h;
        TfmTaxCommittees list(LoadTaxCommittees(*h.store));
        show(list);
        QCOMPARE(QApplication::focusWidget(), list.searchEdit());
        // Typing a code into the search edit selects the matching committee, and Return from the
        // search edit accepts the dialog.
        QTest::keyClicks(list.searchEdit(), "0311");
        QCOMPARE(list.chosenCode(), QStringLiteral("0311"));
        saveScreenshot(list, "tax-committees");
        QTest::keyClick(list.searchEdit(), Qt::Key_Return);
        QCOMPARE(list.result(), int(QDialog::Accepted));
    }

    void passportWindowSavesAndRefreshes()
    {
        ScopedClock clock(m_clock);
        WindowHome h;
        h.users->setCurrentIndex(h.users->IndexOfLogin("buh"));
        int refreshed = 0;
        // The callback counts refreshes, so the test can check that a refresh happens only after a
        // successful save.
        TfmPassport window(*h.users, *h.store, [&] { ++refreshed; });
        show(window);
        QCOMPARE(window.panel()->kindBox()->currentText(), QStringLiteral("Юридическое лицо"));
        QCOMPARE(
            window.panel()->branchBox()->currentText(), QStringLiteral("Головное предприятие"));
        saveScreenshot(window, "taxpayer-data");

        // The shares add to 21 + 30 + 50 = 101. Return therefore keeps the window open, shows the
        // sum-of-shares message, focuses Share1 and does not refresh.
        window.panel()->field(RegistrationField::Share3)->setText("21");
        window.panel()->field(RegistrationField::Oked3)->setText("11111");
        window.panel()->field(RegistrationField::Share2)->setText("30");
        window.panel()->field(RegistrationField::Share1)->setText("50");
        QTest::keyClick(window.panel()->field(RegistrationField::Share1), Qt::Key_Return);
        QVERIFY(window.isVisible());
        QVERIFY(window.panel()->messageLabel()->text().startsWith("Сумма долей"));
        QCOMPARE(QApplication::focusWidget(), window.panel()->field(RegistrationField::Share1));
        QCOMPARE(refreshed, 0);

        // With 20 the shares add to 100. The dialog accepts, refreshes once and writes uves3 as 20
        // into profile.xml.
        window.panel()->field(RegistrationField::Share3)->setText("20");
        QTest::keyClick(window.panel()->field(RegistrationField::Share1), Qt::Key_Return);
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QCOMPARE(refreshed, 1);
        QVERIFY(readFile(h.home.filePath("profile.xml")).contains("<uves3>20</uves3>"));
    }

    void wizardWalksBothPages()
    {
        ScopedClock clock(m_clock);
        WindowHome h;
        h.users->setCurrentIndex(h.users->IndexOfLogin("ivanov"));
        TfmWisard wizard(*h.users, *h.store);
        show(wizard);
        QCOMPARE(wizard.page(), 0);
        QVERIFY(!wizard.backButton()->isEnabled());
        RegistrationPanel *panel = wizard.panel();
        // The code and date are filled but the certificate number is empty, so Return stays on
        // page 0 and moves focus to the Number field.
        panel->field(RegistrationField::NcCode)->setText("0305");
        panel->field(RegistrationField::Date)->setText("01.02.2015");
        QTest::keyClick(panel->field(RegistrationField::NcCode), Qt::Key_Return);
        QCOMPARE(wizard.page(), 0); // the certificate number is missing
        QCOMPARE(QApplication::focusWidget(), panel->field(RegistrationField::Number));
        saveScreenshot(wizard, "requisites-wizard-1");
        QTest::keyClicks(panel->field(RegistrationField::Number), "777");
        QTest::keyClick(panel->field(RegistrationField::Number), Qt::Key_Return);
        // A complete first page moves on to page 1, enables Back and gives the form tree focus.
        QCOMPARE(wizard.page(), 1);
        QVERIFY(wizard.backButton()->isEnabled());
        // The form selection tree: groups, version years, documents, as in its own window.
        QTreeWidget *tree = wizard.formPanel()->tree();
        QCOMPARE(QApplication::focusWidget(), tree);
        const FormSelection &selection = wizard.formPanel()->selection();
        // The tree has one top-level item per group, with version items below each group and
        // document items below each version.
        QCOMPARE(tree->topLevelItemCount(), selection.groups().size());
        QTreeWidgetItem *version = tree->topLevelItem(0)->child(0);
        QTreeWidgetItem *document = version->child(0);
        QVERIFY(document);
        // The group entries hold keys into the catalogue. The first document's definition comes
        // from catalogue().at() of that key, and its display name must match the tree text.
        const TDocDefs first = selection.catalogue().at(selection.groups().at(0).versions.at(0).entries.at(0));
        QCOMPARE(document->text(0), first.displayName);
        document->setCheckState(0, Qt::Checked);
        // Checking one document makes its version fully checked only when that document is the
        // version's sole child; otherwise the version is partially checked.
        QCOMPARE(version->checkState(0),
            version->childCount() == 1 ? Qt::Checked : Qt::PartiallyChecked);
        saveScreenshot(wizard, "requisites-wizard-2");
        // Going back and forward again must keep both pages' input, and Return on the tree then
        // accepts.
        wizard.back();
        QCOMPARE(wizard.page(), 0);
        QTest::keyClick(panel->field(RegistrationField::Number), Qt::Key_Return);
        QTest::keyClick(tree, Qt::Key_Return);
        QCOMPARE(wizard.result(), int(QDialog::Accepted));
        const TUserInfo &user = *h.users->CurrentUser();
        // The accepted wizard stores the code on the current user and sets autoCalc to "1". It
        // also writes the number into profile.xml and marks the checked document in the store's
        // list.
        QCOMPARE(user.ncCode, QStringLiteral("0305"));
        QCOMPARE(user.autoCalc, QStringLiteral("1"));
        QVERIFY(readFile(h.home.filePath("profile.xml")).contains("<fnumber>777</fnumber>"));
        QVERIFY(h.store->ReadDocList().FindByTypeVersion(first.type, first.version)->checked);
    }

    void agencyWindowChoosesByKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        QTest::newRow("enter chooses") << int(Qt::Key_Return) << "ag-client-3"
                                       << "";
        QTest::newRow("escape cancels") << int(Qt::Key_Escape) << ""
                                        << "Передача документа в уполномоченный орган прервана "
                                           "пользователем!";
    }

    void agencyWindowChoosesByKeyboard()
    {
        QFETCH(int, key);
        QFETCH(QString, address);
        QFETCH(QString, error);
        WindowHome h;
        const QString docs = h.home.filePath("Repository/docs.xml");
        // Points the document list at an "agencies" reference book and writes its items and field
        // definitions. The two address columns are hidden, so only the code and the name are
        // shown.
        writeFile(docs, readFile(docs).replace("authagency=\"\"", "authagency=\"agencies\""));
        writeFile(h.home.filePath("Repository/spr/agencies.xml"),
            "<agencies><item numericcode=\"1\"><client>ag-client-2</client>"
            "<client_kort3>ag-client-3</client_kort3><name>Агентство «Север»</name></item>"
            "<item numericcode=\"2\"><client>ag-b-2</client><client_kort3>ag-b-3</client_kort3>"
            "<name>Агентство «Юг»</name></item></agencies>");
        writeFile(h.home.filePath("Repository/spr/agencies.def"),
            "<def><numericcode fieldwidth=\"3\" displayfieldname=\"Код\" visible=\"1\"/>"
            "<client fieldwidth=\"20\" displayfieldname=\"Адрес\" visible=\"0\"/>"
            "<client_kort3 fieldwidth=\"20\" displayfieldname=\"Адрес 3\" visible=\"0\"/>"
            "<name fieldwidth=\"40\" displayfieldname=\"Наименование\" visible=\"1\"/></def>");
        std::optional<int> preselected;
        bool focused = false;
        // The callback stands in for running the dialog. It records the preselected row and
        // whether the table has focus, presses the row's key, and returns the chosen row only if
        // the window accepted.
        const AuthAgencyChoice choice = SelectAuthAgency(*h.store, "d110.00", "18", 3,
            [&](const ReferenceTable &agencies) -> std::optional<int> {
                TfmAuthAgency window(agencies);
                window.show();
                // If the window never appears, nothing is chosen, and the preselection and focus
                // checks below fail.
                if (!QTest::qWaitForWindowExposed(&window))
                    return std::nullopt;
                window.activateWindow();
                preselected = window.chosenRow();
                focused = QApplication::focusWidget() == window.view();
                saveScreenshot(window, "auth-agency");
                QTest::keyClick(window.view(), Qt::Key(key));
                if (window.result() != QDialog::Accepted)
                    return std::nullopt;
                return window.chosenRow();
            });
        // The first row is preselected and the table focused, so Return alone chooses it. Its
        // client_kort3 value, not client, becomes the address. Escape leaves the address empty and
        // gives the interruption message as the error.
        QCOMPARE(preselected, std::optional<int>(0));
        QVERIFY(focused);
        QCOMPARE(choice.address, address);
        QCOMPARE(choice.error, error);
    }

    void wizardEscapeCancels()
    {
        WindowHome h;
        h.users->setCurrentIndex(h.users->IndexOfLogin("ivanov"));
        TfmWisard wizard(*h.users, *h.store);
        show(wizard);
        // Escape goes to the focused widget, or to the wizard itself if nothing has focus, and
        // must reject the wizard.
        QTest::keyClick(
            QApplication::focusWidget() ? QApplication::focusWidget() : &wizard, Qt::Key_Escape);
        QCOMPARE(wizard.result(), int(QDialog::Rejected));
    }
};

// Registers the class. The .moc include is needed because this Q_OBJECT class is declared in a
// .cpp file.
ORVA_REGISTER_TEST(TestPassportWindows)
#include "tst_passportwindows.moc"

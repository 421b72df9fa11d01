/*
 * Drives the user administration window TfUsers and the user window TfUser through widgets and
 * keys, with ScriptedPrompts answering message boxes and folder questions and recording their
 * texts. Each test uses a WindowHome whose users list the windows edit; setEditUser replaces how
 * the administration window opens the user window, so the callback can work the dialog before the
 * outer call returns. The profile changes only through apply or a Yes on close, and the tests
 * compare profile.xml bytes to show that nothing else writes it.
 */
#include "ui/users/adminwindow.h"
#include "ui/users/userwindow.h"
#include "users/password.h"

#include "testfiles.h"
#include "testregistry.h"
#include "windowhome.h"
#include "windowtest.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Selects each row whose first column equals login; with no match the selection stays as it was.
void selectLogin(TfUsers &window, const QString &login)
{
    for (int row = 0; row < window.grid()->rowCount(); ++row) {
        if (window.grid()->item(row, 0)->text() == login)
            window.grid()->selectRow(row);
    }
}

} // namespace

class TestAdminWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The admin row disables edit and delete, apply stays disabled until a change, and no column
    // header mentions a password.
    void adminRowCannotBeEditedOrDeleted()
    {
        WindowHome h;
        ScriptedPrompts prompts;
        TfUsers window(*h.users, "admin", prompts.prompts());
        show(window);
        QCOMPARE(window.grid()->rowCount(), 4);
        selectLogin(window, "admin");
        QVERIFY(!window.button("Изменить")->isEnabled());
        QVERIFY(!window.button("Удалить")->isEnabled());
        selectLogin(window, "buh");
        QVERIFY(window.button("Изменить")->isEnabled());
        QVERIFY(window.button("Удалить")->isEnabled());
        QVERIFY(!window.button("Применить")->isEnabled());
        for (int column = 0; column < window.grid()->columnCount(); ++column) {
            const QString header = window.grid()->horizontalHeaderItem(column)->text();
            QVERIFY(!header.contains("Пароль", Qt::CaseInsensitive));
        }
        saveScreenshot(window, "user-administration");
    }

    void deleteThenNoOnCloseLeavesTheFile()
    {
        WindowHome h;
        ScriptedPrompts prompts;
        TfUsers window(*h.users, "admin", prompts.prompts());
        show(window);
        const QByteArray before = readFile(h.home.filePath("profile.xml"));
        selectLogin(window, "ip");
        // No to the delete question keeps the row; Yes then removes it and enables apply.
        prompts.answer = QMessageBox::No;
        window.deleteUser();
        QCOMPARE(window.grid()->rowCount(), 4); // "No" to the delete question
        prompts.answer = QMessageBox::Yes;
        window.deleteUser();
        QCOMPARE(window.grid()->rowCount(), 3);
        QVERIFY(prompts.shown.last().endsWith("с логином ip?"));
        QVERIFY(window.button("Применить")->isEnabled());

        prompts.answer = QMessageBox::Cancel; // stays open
        // Escape closes the window, which asks whether to save; Cancel keeps it open and No closes
        // it without writing.
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(window.isVisible());
        QCOMPARE(prompts.shown.last(), QStringLiteral("Сохранить внесенные изменения?"));
        prompts.answer = QMessageBox::No;
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
        QCOMPARE(readFile(h.home.filePath("profile.xml")), before);
    }

    void deleteThenYesOnCloseSaves()
    {
        WindowHome h;
        ScriptedPrompts prompts;
        // Yes answers both the delete question and the save question on close.
        prompts.answer = QMessageBox::Yes;
        TfUsers window(*h.users, "admin", prompts.prompts());
        show(window);
        selectLogin(window, "ip");
        window.deleteUser();
        window.close();
        QVERIFY(!window.isVisible());
        QVERIFY(!readFile(h.home.filePath("profile.xml")).contains("<ip>"));
        QCOMPARE(h.users->IndexOfLogin("ip"), -1);
    }

    void newUserThroughTheUserWindow()
    {
        WindowHome h;
        ScriptedPrompts prompts;
        // The folder prompt answers with the home, where the new profile is exported.
        prompts.folder = h.home.path();
        TfUsers window(*h.users, "admin", prompts.prompts());
        window.setEditUser([&](QWidget *parent, TUserEditor &editor) {
            TfUser user(editor, prompts.prompts(), parent);
            show(user);
            QCOMPARE(QApplication::focusWidget(), user.rnnEdit());
            // The RNN field refuses the letter, so only the twelve digits stay.
            QTest::keyClicks(user.rnnEdit(), "58101100512A4"); // the letter is refused
            QCOMPARE(user.rnnEdit()->text(), QStringLiteral("581011005124"));
            QTest::keyClick(user.rnnEdit(), Qt::Key_Tab);
            user.fullNameEdit()->setText("Сейтказиева Гульнар");
            QTest::keyClick(user.fullNameEdit(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), user.loginEdit());
            QTest::keyClicks(user.loginEdit(), "buh");
            QTest::keyClick(user.loginEdit(), Qt::Key_Tab);
            QTest::keyClicks(user.passwordEdit(), "kassa-1");
            user.rightBox(0)->setChecked(true);
            user.rightBox(2)->setChecked(true);
            QTest::keyClick(user.passwordEdit(), Qt::Key_Return);
            // Return with a taken login keeps the dialog open, shows the message and moves focus
            // to the login field.
            QVERIFY(user.isVisible()); // "buh" is taken
            QCOMPARE(user.messageLabel()->text(),
                QStringLiteral("Пользователь с логином «buh» уже есть."));
            QCOMPARE(QApplication::focusWidget(), user.loginEdit());
            saveScreenshot(user, "user-window");
            user.loginEdit()->setText("kassir");
            QTest::keyClick(user.loginEdit(), Qt::Key_Return);
            QCOMPARE(user.result(), int(QDialog::Accepted));
        });
        show(window);
        window.newUser();
        QCOMPARE(window.grid()->rowCount(), 5);
        QVERIFY(prompts.shown.last().startsWith("Профайл пользователя сохранен в файл "));
        QVERIFY(prompts.shown.last().endsWith("kassir_profile.xml"));
        const QByteArray exported = readFile(h.home.filePath("kassir_profile.xml"));
        QVERIFY(exported.contains("<right>|I|E|</right>"));
        // The exported file must not hold the typed password in plain text.
        QVERIFY(!exported.contains("kassa-1"));
        window.apply();
        QVERIFY(h.users->IndexOfLogin("kassir") >= 0);
    }

    void editingShowsNoPassword()
    {
        WindowHome h;
        ScriptedPrompts prompts;
        TfUsers window(*h.users, "admin", prompts.prompts());
        window.setEditUser([&](QWidget *parent, TUserEditor &editor) {
            TfUser user(editor, prompts.prompts(), parent);
            show(user);
            // Editing buh shows its login, an empty password and box 1 checked; Escape rejects, so
            // apply stays disabled.
            QCOMPARE(user.loginEdit()->text(), QStringLiteral("buh"));
            QVERIFY(user.passwordEdit()->text().isEmpty());
            QVERIFY(user.rightBox(1)->isChecked());
            QTest::keyClick(&user, Qt::Key_Escape);
            QCOMPARE(user.result(), int(QDialog::Rejected));
        });
        show(window);
        selectLogin(window, "buh");
        window.editUser();
        QVERIFY(!window.button("Применить")->isEnabled());
    }

    void noFolderChosenDropsTheNewUser()
    {
        WindowHome h;
        // With no folder from the prompts, accepting shows a message, keeps the dialog open and
        // leaves kassir out of the list.
        ScriptedPrompts prompts; // no folder
        TUserAdministration admin(*h.users);
        TUserEditor editor(admin, -1, "admin");
        TfUser user(editor, prompts.prompts());
        show(user);
        user.rnnEdit()->setText("581011005124");
        user.fullNameEdit()->setText("Кассир");
        user.loginEdit()->setText("kassir");
        user.passwordEdit()->setText("p");
        QTest::keyClick(user.passwordEdit(), Qt::Key_Return);
        QVERIFY(user.isVisible());
        QCOMPARE(prompts.shown.last(), QStringLiteral("Папка для сохранения профайла не выбрана."));
        QCOMPARE(admin.list().IndexOfLogin("kassir"), -1);
    }
};

ORVA_REGISTER_TEST(TestAdminWindows)
#include "tst_adminwindows.moc"

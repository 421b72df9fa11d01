/*
 * Drives the login, password-change and file-path dialogs from the keyboard as a user would. Each
 * test checks where focus lands, which texts appear and what result the dialog ends with. The
 * dialogs that touch users run against a WindowHome. The password-change tests first log "buh" in
 * through TUserLogin, so TPasswordChange has a current user. Message boxes and file choosers go
 * through ScriptedPrompts, which records the texts and returns a scripted file, so no real box
 * blocks the run.
 */
#include "ui/users/askfilepath.h"
#include "ui/users/loginwindow.h"
#include "ui/users/passwordwindow.h"
#include "users/password.h"
#include "users/userlogin.h"

#include "testfiles.h"
#include "testregistry.h"
#include "windowhome.h"
#include "windowtest.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

// Sends a key to whichever widget has focus, so each step tests the focus chain left by the step
// before. If nothing has focus, QVERIFY records the failure and returns from this helper only, and
// the calling test is already marked failed.
void press(Qt::Key key)
{
    QWidget *target = QApplication::focusWidget();
    QVERIFY(target);
    QTest::keyClick(target, key);
}

} // namespace

class TestLoginWindows : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The keys and the expected dialog results are stored as int, then cast back to Qt::Key and
    // compared with result() in the test.
    void loginWindowKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("enter is OK") << int(Qt::Key_Return) << int(QDialog::Accepted);
        QTest::newRow("escape is Cancel") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }

    void loginWindowKeyboard()
    {
        QFETCH(int, key);
        QFETCH(int, result);
        // Two logins, "buh" preset, and an error text. A preset login puts the first focus on the
        // password edit and shows the error label.
        TfmLogin window({ "admin", "buh" }, "buh", "Неверный пароль.");
        show(window);
        QCOMPARE(window.loginBox()->count(), 2);
        QCOMPARE(window.login(), QStringLiteral("buh"));
        QVERIFY(window.errorLabel()->isVisible());
        QCOMPARE(QApplication::focusWidget(), window.passwordEdit());
        QTest::keyClicks(window.passwordEdit(), "buh123");
        QCOMPARE(window.passwordEdit()->echoMode(), QLineEdit::Password);
        saveScreenshot(window, "login");
        // Shift+Tab goes back to the login, Tab forward to the password.
        QTest::keyClick(window.passwordEdit(), Qt::Key_Backtab);
        // The login box may hold focus itself or through a child editor, so either counts as being
        // on the login.
        QVERIFY(window.loginBox()->isAncestorOf(QApplication::focusWidget())
            || QApplication::focusWidget() == window.loginBox());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window.passwordEdit());
        // Return must accept and Escape must reject from the password edit. In both cases the
        // typed password stays readable through password().
        press(Qt::Key(key));
        QCOMPARE(window.result(), result);
        QCOMPARE(window.password(), QStringLiteral("buh123"));
    }

    void loginWindowWithoutPresetStartsOnTheLogin()
    {
        // With no logins, no preset and no error, the label stays hidden and focus starts on the
        // login.
        TfmLogin window({}, {}, {});
        show(window);
        QVERIFY(!window.errorLabel()->isVisible());
        QVERIFY(window.loginBox()->isAncestorOf(QApplication::focusWidget())
            || QApplication::focusWidget() == window.loginBox());
        // The text goes into the focused editor, and login() returns it as typed, '=' included,
        // even though it is not an entry of the list.
        QTest::keyClicks(QApplication::focusWidget(), "b=uh");
        QCOMPARE(window.login(), QStringLiteral("b=uh"));
    }

    void passwordChangeWindow()
    {
        WindowHome h;
        TUserLogin login(*h.users, *h.settings);
        // Logging in first makes "buh" the current user, whose password TPasswordChange checks and
        // replaces.
        QCOMPARE(login.tryLogin("buh", "buh123").outcome, TUserLogin::Outcome::LoggedIn);
        TPasswordChange change(*h.users, *h.settings);
        ScriptedPrompts prompts;
        Tf_Change_pwd window(change, prompts.prompts());
        show(window);
        QCOMPARE(window.loginEdit()->text(), QStringLiteral("buh"));
        QVERIFY(window.loginEdit()->isReadOnly());
        QCOMPARE(QApplication::focusWidget(), window.currentEdit());

        QTest::keyClicks(window.currentEdit(), "wrong");
        press(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), window.newEdit());
        QTest::keyClicks(window.newEdit(), "novyi-2");
        press(Qt::Key_Tab);
        QTest::keyClicks(window.confirmationEdit(), "novyi-2");
        // A wrong current password keeps the window open and shows the message. It clears and
        // focuses only the current edit, while the new password and its confirmation keep their
        // text, so retyping the current one is enough for the second Return.
        press(Qt::Key_Return);
        QVERIFY(window.isVisible());
        QCOMPARE(window.messageLabel()->text(), QStringLiteral("Текущий пароль указан неверно."));
        QCOMPARE(QApplication::focusWidget(), window.currentEdit());
        QVERIFY(window.currentEdit()->text().isEmpty());
        saveScreenshot(window, "password-change");

        QTest::keyClicks(window.currentEdit(), "buh123");
        press(Qt::Key_Return);
        QCOMPARE(window.result(), int(QDialog::Accepted));
        // The success message goes through the scripted inform callback instead of a box, and the
        // stored password now verifies against the new one.
        QCOMPARE(prompts.shown, QStringList({ "Пароль успешно изменен." }));
        QCOMPARE(Password::verify(h.users->CurrentUser()->password, "novyi-2"),
            Password::Verdict::Correct);
    }

    void passwordChangeEscape()
    {
        WindowHome h;
        TUserLogin login(*h.users, *h.settings);
        login.tryLogin("buh", "buh123");
        TPasswordChange change(*h.users, *h.settings);
        // No prompts are given here, and Escape rejects before any prompt is needed.
        Tf_Change_pwd window(change);
        show(window);
        press(Qt::Key_Escape);
        QCOMPARE(window.result(), int(QDialog::Rejected));
    }

    void filePathMustNameAFile()
    {
        WindowHome h;
        ScriptedPrompts prompts;
        prompts.file = h.home.filePath("profile.xml");
        // The dialog starts on a file that does not exist, while the scripted open-file answer
        // points at the profile that WindowHome uses.
        TfmAskFilePath window(TfmAskFilePath::Kind::Profile, h.home.filePath("nothing.xml"),
            h.home.path(), prompts.prompts());
        show(window);
        QCOMPARE(QApplication::focusWidget(), window.pathEdit());
        press(Qt::Key_Return);
        QVERIFY(window.isVisible());
        QCOMPARE(window.messageLabel()->text(), QStringLiteral("Файл профайла не найден."));
        saveScreenshot(window, "ask-file-path");
        // browse() takes its path from prompts.openFile, so no real file dialog opens and the path
        // becomes the scripted file.
        window.browse();
        QCOMPARE(window.path(), h.home.filePath("profile.xml"));
        press(Qt::Key_Return);
        QCOMPARE(window.result(), int(QDialog::Accepted));
    }

    void keyFileQuestionNamesTheKey()
    {
        // The Keys kind changes the not-found message, and Escape still rejects after a failed
        // Return.
        TfmAskFilePath window(TfmAskFilePath::Kind::Keys, "/nowhere/key.bin", "/");
        show(window);
        press(Qt::Key_Return);
        QCOMPARE(window.messageLabel()->text(), QStringLiteral("Файл ключа не найден."));
        press(Qt::Key_Escape);
        QCOMPARE(window.result(), int(QDialog::Rejected));
    }
};

// Registers the class with the test registry. The .moc include below is needed because this
// Q_OBJECT class is declared in a .cpp file.
ORVA_REGISTER_TEST(TestLoginWindows)
#include "tst_loginwindows.moc"

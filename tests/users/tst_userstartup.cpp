/*
 * Drives RunUserStartup through a scripted UI that gives canned answers and records every message,
 * then checks the result flags and the log. init starts logging into a fresh home before each test
 * and cleanup stops it before the home is deleted; log() reads the log file the tests check. run
 * builds a store, settings and user list over the home on each call, so every run reads the files
 * as the test left them.
 */
#include "foundation/inifile.h"
#include "foundation/logging/logging.h"
#include "foundation/settings/ini.h"
#include "repository/store.h"
#include "users/manageruser.h"
#include "users/userstartup.h"

#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QFile>
#include <QTest>

#include <deque>

using namespace orva;
using orva::test::readFile;
using orva::test::TempHome;
using orva::test::writeFile;

namespace {

// Answers the start-up's questions from a script and records what it was shown.
class ScriptedUi : public UserStartupUi
{
public:
    // An empty path stands for no profile chosen.
    QString profilePath;
    // Each askLogin takes the front answer; a nullopt entry or an empty queue is a cancel.
    std::deque<std::optional<Credentials>> logins;
    bool wizardAccepts = true;

    QStringList shown; // "error: ...", "warning: ...", "login: <preset> <error>", "wizard: <login>"
    // The logins passed to the last askLogin call.
    QStringList offered;

    QString askProfilePath() override { return profilePath; }
    std::optional<Credentials> askLogin(
        const QStringList &logins_, const QString &preset, const QString &error) override
    {
        offered = logins_;
        // The preset and the error are joined by a space; an empty error adds nothing, giving e.g.
        // "login: admin".
        shown << "login: " + preset + (error.isEmpty() ? QString() : " " + error);
        if (logins.empty())
            return std::nullopt;
        auto next = logins.front();
        logins.pop_front();
        return next;
    }
    void showError(const QString &text) override { shown << "error: " + text; }
    void showWarning(const QString &text, const QString &caption) override
    {
        shown << "warning: " + caption + " " + text;
    }
    // The wizard's outcome is only wizardAccepts; the user is not changed.
    bool runRequisitesWizard(TUserInfo &user) override
    {
        shown << "wizard: " + user.login;
        return wizardAccepts;
    }
};

} // namespace

class TestUserStartup : public QObject
{
    Q_OBJECT

private:
    // Created in init and deleted in cleanup, so each test has its own home.
    TempHome *m_home = nullptr;

    UserStartupResult run(ScriptedUi &ui, const UserStartupHooks &hooks = {})
    {
        TStore store(m_home->path());
        // The settings read the ini under the store's root, which lastWorkedUserIsPreset writes
        // beforehand.
        TINI settings(store.RootPath(), m_home->path());
        TManagerUser users = TManagerUser::forStore(store);
        return RunUserStartup(users, settings, store, ui, hooks);
    }

    QString log() const { return QString::fromUtf8(readFile(m_home->filePath("Log/orva.log"))); }

private Q_SLOTS:
    void init()
    {
        m_home = new TempHome;
        // An empty return is required, or no log file is written for the tests to read.
        QVERIFY(StartLogging(m_home->path()).isEmpty());
    }

    void cleanup()
    {
        // Logging stops before the home is deleted, since the log file lives under it.
        StopLogging();
        delete m_home;
        m_home = nullptr;
    }

    void noProfileChosenEnds()
    {
        // With no profile path the start-up ends without logging in and shows nothing.
        ScriptedUi ui;
        QVERIFY(!run(ui).loggedIn);
        QVERIFY(ui.shown.isEmpty());
    }

    void profileWithoutPasswordEnds()
    {
        ScriptedUi ui;
        ui.profilePath = m_home->filePath("other.xml");
        // A profile without pwd at a chosen path: one error is shown and the same text is logged
        // with that path.
        writeFile(ui.profilePath, readFile(QStringLiteral(ORVA_TEST_FIXTURES "/missing_pwd.xml")));
        QVERIFY(!run(ui).loggedIn);
        QCOMPARE(ui.shown.size(), 1);
        QVERIFY(ui.shown[0].startsWith("error: В профайле нет элемента pwd"));
        QVERIFY(log().contains("Ошибка при загрузке профайла пользователя (" + ui.profilePath
            + "): В профайле нет элемента pwd"));
    }

    void adminGetsTheAdministrationMenus()
    {
        ScriptedUi ui;
        ui.profilePath = m_home->filePath("profile.xml");
        // The first password is wrong, so the login is asked again with the same preset and the
        // error; the second is right.
        ui.logins = { UserStartupUi::Credentials { "admin", "x" },
            UserStartupUi::Credentials { "admin", "admin123" } };
        const UserStartupResult result = run(ui);
        QVERIFY(result.loggedIn);
        QVERIFY(result.showAdministration);
        // admin gets the administration menus but not taxpayer data.
        QVERIFY(!result.enableTaxpayerData);
        QCOMPARE(ui.offered, QStringList({ "admin", "buh", "ip", "ivanov" }));
        QCOMPARE(ui.shown, QStringList({ "login: admin", "login: admin Неверный пароль." }));
        QVERIFY(log().contains("Login: admin; RNN: 600410112346"));
    }

    void lastWorkedUserIsPreset()
    {
        // LastWorkedUser in the servis section of the Repository ini becomes the preset login.
        IniFile(TINI::fileNameIn(m_home->filePath("Repository")))
            .writeString("servis", "LastWorkedUser", "ip");
        ScriptedUi ui;
        ui.profilePath = m_home->filePath("profile.xml");
        QVERIFY(!run(ui).loggedIn); // cancelled
        QCOMPARE(ui.shown, QStringList({ "login: ip" }));
    }

    void taxpayerWithoutCommitteeCodeGetsTheWizard_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("wizardAccepts");
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<bool>("wizardShown");
        QTest::newRow("wizard accepted") << "ivanov"
                                         << "ivanov123" << true << true << true;
        QTest::newRow("wizard cancelled ends") << "ivanov"
                                               << "ivanov123" << false << false << true;
        QTest::newRow("code present, no wizard") << "buh"
                                                 << "buh123" << false << true << false;
    }

    void taxpayerWithoutCommitteeCodeGetsTheWizard()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, wizardAccepts);
        QFETCH(bool, loggedIn);
        QFETCH(bool, wizardShown);
        // passport.xml is written before each run, and the start-up must have removed it in every
        // row.
        writeFile(m_home->filePath("Repository/passport.xml"), "<passport/>");
        ScriptedUi ui;
        ui.profilePath = m_home->filePath("profile.xml");
        ui.logins = { UserStartupUi::Credentials { login, password } };
        ui.wizardAccepts = wizardAccepts;
        const UserStartupResult result = run(ui);
        QCOMPARE(result.loggedIn, loggedIn);
        QCOMPARE(ui.shown.contains("wizard: " + login), wizardShown);
        QVERIFY(!QFile::exists(m_home->filePath("Repository/passport.xml")));
        if (loggedIn) {
            QVERIFY(!result.showAdministration);
            QVERIFY(result.enableTaxpayerData);
            // Of these two users only buh has autoCalculation set.
            QCOMPARE(result.autoCalculation, login == "buh");
        }
    }

    void threeWrongPasswordsEnd()
    {
        ScriptedUi ui;
        ui.profilePath = m_home->filePath("profile.xml");
        // Four wrong answers are scripted; the start-up ends after the third failure.
        for (int i = 0; i < 4; ++i)
            ui.logins.push_back(UserStartupUi::Credentials { "buh", "wrong" });
        QVERIFY(!run(ui).loggedIn);
        QCOMPARE(ui.logins.size(), size_t(1)); // the fourth was never asked for
        QCOMPARE(ui.shown.last(), QStringLiteral("error: Неверный пароль."));
    }

    void keyOfAnotherTaxpayerWarns_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<bool>("warned");
        // The subject's CN number is compared with buh's; the log shows buh's number as expected
        // and the key's as written.
        QTest::newRow("same number") << "CN=301900210015, O=Test" << false;
        QTest::newRow("another number") << "CN=600410112346, O=Test" << true;
    }

    void keyOfAnotherTaxpayerWarns()
    {
        QFETCH(QString, subject);
        QFETCH(bool, warned);
        ScriptedUi ui;
        ui.profilePath = m_home->filePath("profile.xml");
        ui.logins = { UserStartupUi::Credentials { "buh", "buh123" } };
        UserStartupHooks hooks;
        hooks.signingKeySubject = [&] { return std::optional<QString>(subject); };
        // A mismatching key only warns; the login still succeeds.
        QVERIFY(run(ui, hooks).loggedIn); // a warning only
        QCOMPARE(ui.shown.last().startsWith("warning: Предупреждение! "), warned);
        QCOMPARE(log().contains("(Ожидался: 301900210015; Записан: 600410112346)"), warned);
    }
};

ORVA_REGISTER_TEST(TestUserStartup)
#include "tst_userstartup.moc"

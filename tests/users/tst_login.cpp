/*
 * Tests password hashing and checking, the login flow and password change in a temporary home
 * whose user profile may come from a fixture. Each test builds a LoginHome, which loads the
 * profile through TManagerUser as start-up does. The test then drives TUserLogin or
 * TPasswordChange over the same users and TINI settings and inspects profile.xml and client.ini on
 * disk. pwdInFile reloads the profile with a second manager, so assertions see what was saved
 * rather than the in-memory users. Data-driven slots pair each *_data method with its body through
 * named QTest columns.
 */
#include "foundation/settings/ini.h"
#include "repository/codetables.h"
#include "repository/store.h"
#include "users/manageruser.h"
#include "users/password.h"
#include "users/userlogin.h"

#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <memory>

using namespace orva;
using orva::test::readFile;
using orva::test::TempHome;
using orva::test::writeFile;

// Registers the enums used as QTest columns, so QFETCH and QCOMPARE can carry them through
// QVariant.
Q_DECLARE_METATYPE(orva::TUserLogin::Outcome)
Q_DECLARE_METATYPE(orva::TPasswordChange::Field)
Q_DECLARE_METATYPE(orva::Password::Verdict)

namespace {

// A home whose profile is a fixture, loaded and merged as start-up does, with its settings.
struct LoginHome
{
    // With no fixture name, profile.xml stays as the temporary home provides it; otherwise the
    // fixture replaces it before anything reads it. The order of steps matters: the store needs
    // the home path, the settings need the store's root path, the manager needs the store, and the
    // profile path must be set before Load.
    explicit LoginHome(const QString &profileFixture = {})
    {
        if (!profileFixture.isEmpty()) {
            writeFile(home.filePath("profile.xml"),
                readFile(QStringLiteral(ORVA_TEST_FIXTURES "/") + profileFixture));
        }
        store = std::make_unique<TStore>(home.path());
        settings = std::make_unique<TINI>(store->RootPath(), home.path());
        users = std::make_unique<TManagerUser>(TManagerUser::forStore(*store));
        users->setProfilePath(home.filePath("profile.xml"));
        users->Load();
        // Load followed by the merge mirrors start-up, so every test begins with users in the
        // state a real login would see.
        users->MergeAndMarkAvailable();
    }

    // The login must exist in the file, because the result of IndexOfLogin is passed to at()
    // without a check.
    QString pwdInFile(const QString &login) const
    {
        TManagerUser again = TManagerUser::forStore(*store);
        again.setProfilePath(home.filePath("profile.xml"));
        again.Load();
        return again.at(again.IndexOfLogin(login)).password;
    }

    // Declared first, so it is constructed before the objects that use its path and destroyed
    // after them.
    TempHome home;
    // Held by pointer so these objects are built in the constructor body, after the fixture file
    // has been written.
    std::unique_ptr<TStore> store;
    std::unique_ptr<TINI> settings;
    std::unique_ptr<TManagerUser> users;
};

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Covers ASCII text, non-ASCII letters and the empty password, so hashing must accept any
    // input, including none.
    void hashesVerify_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("latin") << "admin123";
        QTest::newRow("cyrillic and kazakh") << "Құпия-сөз";
        QTest::newRow("empty") << "";
    }

    void hashesVerify()
    {
        QFETCH(QString, password);
        // A count of 1000 keeps the test fast, and the count is written into the stored value
        // after the algorithm tag.
        const QString stored = Password::hash(password, 1000);
        QVERIFY(stored.startsWith("$pbkdf2-sha256$1000$"));
        QCOMPARE(Password::verify(stored, password), Password::Verdict::Correct);
        // One extra character is enough to turn the verdict from Correct into Wrong.
        QCOMPARE(Password::verify(stored, password + "x"), Password::Verdict::Wrong);
        // A fresh salt each time: equal passwords do not give equal values.
        QVERIFY(Password::hash(password, 1000) != stored);
    }

    void malformedHashesNeverMatch_data()
    {
        // Each malformed value is built from a real hash, so it differs from a valid one in a
        // single part.
        const QString good = Password::hash("pass1", 1000);
        const QStringList parts = good.split('$'); // "", "pbkdf2-sha256", count, salt, hash
        QTest::addColumn<QString>("stored");
        // Only the algorithm tag changes; the count, salt and hash stay valid.
        QTest::newRow("other algorithm") << QString(good).replace("sha256", "sha1");
        QTest::newRow("missing part") << "$pbkdf2-sha256$1000$" + parts[3];
        QTest::newRow("count not a number") << "$pbkdf2-sha256$x$" + parts[3] + "$" + parts[4];
        // Counts that are too small or too large must be refused while parsing, before any hashing
        // is done with them.
        QTest::newRow("count too small") << "$pbkdf2-sha256$1$" + parts[3] + "$" + parts[4];
        QTest::newRow("count too large (a hang)")
            << "$pbkdf2-sha256$2000000000$" + parts[3] + "$" + parts[4];
        QTest::newRow("salt not base64") << "$pbkdf2-sha256$1000$@@@$" + parts[4];
        // The salt and count are valid here, so the rejection has to come from the length of the
        // hash part.
        QTest::newRow("hash too short") << "$pbkdf2-sha256$1000$" + parts[3] + "$AAAA";
    }

    // Every malformed value gives Wrong both for the right password and for the empty one, so a
    // failed parse never turns into a match.
    void malformedHashesNeverMatch()
    {
        QFETCH(QString, stored);
        QCOMPARE(Password::verify(stored, "pass1"), Password::Verdict::Wrong);
        QCOMPARE(Password::verify(stored, ""), Password::Verdict::Wrong);
    }

    // Values without the pbkdf2 prefix are legacy values; a match gives CorrectLegacy instead of
    // Correct, and the login test below shows such a value being replaced.
    void legacyValues_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Password::Verdict>("verdict");
        QTest::newRow("windows-1251 bytes") << "8eXq8OXy"
                                            << "секрет" << Password::Verdict::CorrectLegacy;
        // This row differs from the matching row only in the case of the last letter, so the
        // legacy comparison is case-sensitive.
        QTest::newRow("wrong") << "8eXq8OXy"
                               << "секреТ" << Password::Verdict::Wrong;
        // An empty stored value accepts the empty password and nothing else.
        QTest::newRow("empty matches empty") << ""
                                             << "" << Password::Verdict::CorrectLegacy;
        QTest::newRow("empty matches nothing else") << ""
                                                    << "x" << Password::Verdict::Wrong;
        // Typing the stored legacy text itself does not count as the password.
        QTest::newRow("base64 is not the password") << "cGFzczE="
                                                    << "cGFzczE=" << Password::Verdict::Wrong;
    }

    void legacyValues()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(Password::Verdict, verdict);
        QCOMPARE(Password::verify(stored, typed), verdict);
    }

    // After a legacy match, the login rewrites only this user's stored value as a pbkdf2 hash, and
    // it records the user name, but no password, in the settings.
    void legacyPasswordIsReplacedAtLogin()
    {
        LoginHome h("legacy.xml");
        TUserLogin login(*h.users, *h.settings);
        QCOMPARE(login.tryLogin("admin", "секрет").outcome, TUserLogin::Outcome::LoggedIn);
        const QString stored = h.pwdInFile("admin");
        QVERIFY(stored.startsWith("$pbkdf2-sha256$"));
        QCOMPARE(Password::verify(stored, "секрет"), Password::Verdict::Correct);
        QCOMPARE(h.settings->GetUserName(), QStringLiteral("admin"));
        QVERIFY(h.settings->GetUserPassword().isEmpty());
        QCOMPARE(h.pwdInFile("buh"), QStringLiteral("cGFzczE=")); // only the one who logged in

        // The next start logs in against the hash.
        LoginHome next;
        // The profile is copied into a second home and then reloaded and merged, because that
        // home's constructor already loaded its own default profile.
        writeFile(next.home.filePath("profile.xml"), readFile(h.home.filePath("profile.xml")));
        next.users->Load();
        next.users->MergeAndMarkAvailable();
        TUserLogin again(*next.users, *next.settings);
        QCOMPARE(again.tryLogin("admin", "секрет").outcome, TUserLogin::Outcome::LoggedIn);
        // The old stored legacy text is refused as a password once the hash has replaced it.
        QCOMPARE(again.tryLogin("admin", "8eXq8OXy").outcome, TUserLogin::Outcome::WrongPassword);
    }

    // An empty legacy value accepts only the empty password, and that login also upgrades the
    // value to a hash.
    void emptyLegacyPassword()
    {
        LoginHome h("legacy.xml");
        TUserLogin login(*h.users, *h.settings);
        QCOMPARE(login.tryLogin("kassir", "x").outcome, TUserLogin::Outcome::WrongPassword);
        QCOMPARE(login.tryLogin("kassir", "").outcome, TUserLogin::Outcome::LoggedIn);
        QVERIFY(h.pwdInFile("kassir").startsWith("$pbkdf2-sha256$"));
    }

    // Each row gives the typed passwords in order and the outcome expected for each; the third
    // wrong try is reported as TooManyAttempts instead of WrongPassword.
    void threeAttempts_data()
    {
        QTest::addColumn<QStringList>("passwords");
        QTest::addColumn<QList<TUserLogin::Outcome>>("outcomes");
        using O = TUserLogin::Outcome;
        QTest::newRow("three wrong end it") << QStringList { "a", "b",
            "c" } << QList<O> { O::WrongPassword, O::WrongPassword, O::TooManyAttempts };
        QTest::newRow("right at the third") << QStringList { "a", "b",
            "admin123" } << QList<O> { O::WrongPassword, O::WrongPassword, O::LoggedIn };
        QTest::newRow("right at once") << QStringList { "admin123" } << QList<O> { O::LoggedIn };
    }

    void threeAttempts()
    {
        QFETCH(QStringList, passwords);
        QFETCH(QList<TUserLogin::Outcome>, outcomes);
        // No fixture: the default profile of the home, where admin123 opens admin as the rows
        // show.
        LoginHome h;
        TUserLogin login(*h.users, *h.settings);
        // A fresh home presets the admin login.
        QCOMPARE(login.presetLogin(), QStringLiteral("admin"));
        for (int i = 0; i < passwords.size(); ++i) {
            const TUserLogin::Result result = login.tryLogin("admin", passwords[i]);
            QCOMPARE(result.outcome, outcomes[i]);
            // Every failed try, including the lockout, carries the same message.
            if (result.outcome != TUserLogin::Outcome::LoggedIn)
                QCOMPARE(result.message, QStringLiteral("Неверный пароль."));
        }
        // The final outcome decides the state: after a success the current user and the settings
        // name are set, and after a lockout both stay empty.
        const bool loggedIn = outcomes.last() == TUserLogin::Outcome::LoggedIn;
        QCOMPARE(h.users->CurrentUser() != nullptr, loggedIn);
        QCOMPARE(h.settings->GetUserName(), loggedIn ? QStringLiteral("admin") : QString());
    }

    // The typed login has '=' and ';' removed before the lookup, and the stripped text also names
    // the settings section; for example "b=uh" becomes "buh". When nothing is left, the section is
    // empty.
    void loginNamesTheSection_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<TUserLogin::Outcome>("outcome");
        QTest::addColumn<QString>("section");
        QTest::newRow("equals sign removed") << "b=uh" << TUserLogin::Outcome::LoggedIn << "buh";
        QTest::newRow("semicolon removed") << "buh;" << TUserLogin::Outcome::LoggedIn << "buh";
        QTest::newRow("unknown login") << "nobody" << TUserLogin::Outcome::NotInProfile << "nobody";
        QTest::newRow("nothing left") << "=;" << TUserLogin::Outcome::NotInProfile << "";
    }

    void loginNamesTheSection()
    {
        QFETCH(QString, typed);
        QFETCH(TUserLogin::Outcome, outcome);
        QFETCH(QString, section);
        LoginHome h;
        TUserLogin login(*h.users, *h.settings);
        // buh123 is the right password only for buh, so the unknown logins fail on the profile
        // lookup.
        const TUserLogin::Result result = login.tryLogin(typed, "buh123");
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(h.settings->currentUserSection(), section);
        if (outcome == TUserLogin::Outcome::NotInProfile) {
            // The not-found message names the stripped login and contains a CRLF line break.
            QVERIFY(result.message.startsWith("Пользователь " + section + " не найден"));
            QVERIFY(result.message.contains("\r\n"));
        } else {
            QCOMPARE(h.users->CurrentUser()->login, section);
        }
    }

    // A user with a non-Latin login is added, saved and reloaded, so the login goes through
    // profile.xml and back before it is used.
    void cyrillicLoginLogsIn()
    {
        LoginHome h;
        TUserInfo user;
        user.id = "{11111111-2222-3333-4444-555555555555}";
        user.login = "Кассир";
        user.fullName = "Сейтказиева Гульнар";
        user.password = Password::hash("kassa", 1000);
        h.users->addUser(user);
        h.users->Save();
        h.users->Load();
        // The merge must follow the reload, as at start-up, before TUserLogin lists the logins.
        h.users->MergeAndMarkAvailable();
        TUserLogin login(*h.users, *h.settings);
        QVERIFY(login.logins().contains("Кассир"));
        QCOMPARE(login.tryLogin("Кассир", "kassa").outcome, TUserLogin::Outcome::LoggedIn);
        QCOMPARE(h.users->CurrentUser()->login, QStringLiteral("Кассир"));
        QCOMPARE(h.settings->GetUserName(), QStringLiteral("Кассир"));
        // A successful login writes a section named after the login into client.ini.
        QVERIFY(readFile(h.home.filePath("Repository/client.ini")).contains("[Кассир]"));
    }

    // In the damaged_values fixture buh is left out of the login list, and logging in as buh
    // reports NotInProfile, while ip logs in normally.
    void damagedUserCannotLogIn()
    {
        LoginHome h("damaged_values.xml");
        TUserLogin login(*h.users, *h.settings);
        QCOMPARE(login.logins(), QStringList({ "admin", "ip" }));
        QCOMPARE(login.tryLogin("buh", "pass1").outcome, TUserLogin::Outcome::NotInProfile);
        QCOMPARE(login.tryLogin("ip", "pass1").outcome, TUserLogin::Outcome::LoggedIn);
    }

    // The profile is overwritten after the manager has loaded it; tryLogin then reports
    // ProfileDamaged, which shows the login checks the file on disk and not only the loaded users.
    void profileDamagedAfterLoad()
    {
        LoginHome h;
        writeFile(h.home.filePath("profile.xml"), "<users/>");
        TUserLogin login(*h.users, *h.settings);
        const TUserLogin::Result result = login.tryLogin("admin", "admin123");
        QCOMPARE(result.outcome, TUserLogin::Outcome::ProfileDamaged);
        QCOMPARE(result.message, QStringLiteral("Данные о налогоплательщике повреждены!"));
    }

    // Each row breaks one rule and keeps the other inputs acceptable; it gives the expected
    // message number and the field to focus. The body treats 348 alone as a completed change.
    void passwordChange_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("fresh");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<int>("text");
        QTest::addColumn<TPasswordChange::Field>("focus");
        using F = TPasswordChange::Field;
        QTest::newRow("current empty") << ""
                                       << "n"
                                       << "n" << 343 << F::Current;
        QTest::newRow("current wrong") << "buh12"
                                       << "n"
                                       << "n" << 344 << F::Current;
        QTest::newRow("new empty") << "buh123"
                                   << ""
                                   << "n" << 345 << F::New;
        QTest::newRow("confirmation empty") << "buh123"
                                            << "n"
                                            << "" << 346 << F::Confirmation;
        QTest::newRow("mismatch") << "buh123"
                                  << "n"
                                  << "m" << 347 << F::Confirmation;
        // The new password is non-ASCII, so the change must hash arbitrary text.
        QTest::newRow("changed") << "buh123"
                                 << "новый"
                                 << "новый" << 348 << F::None;
    }

    void passwordChange()
    {
        QFETCH(QString, current);
        QFETCH(QString, fresh);
        QFETCH(QString, confirmation);
        QFETCH(int, text);
        QFETCH(TPasswordChange::Field, focus);
        LoginHome h;
        TUserLogin login(*h.users, *h.settings);
        // The change works on the current user, so a login must come first.
        QCOMPARE(login.tryLogin("buh", "buh123").outcome, TUserLogin::Outcome::LoggedIn);
        // A snapshot of the profile bytes, used to prove that a refused change writes nothing.
        const QByteArray before = readFile(h.home.filePath("profile.xml"));
        TPasswordChange change(*h.users, *h.settings);
        QCOMPARE(change.login(), QStringLiteral("buh"));
        const TPasswordChange::Result result = change.apply(current, fresh, confirmation);
        QCOMPARE(result.text, text);
        QCOMPARE(result.focus, focus);
        QCOMPARE(result.changed, text == 348);
        if (result.changed) {
            QCOMPARE(Password::verify(h.pwdInFile("buh"), fresh), Password::Verdict::Correct);
        } else {
            QCOMPARE(readFile(h.home.filePath("profile.xml")), before);
        }
    }

    // No file of the home holds the password, or its reversible encodings, after a login that
    // upgrades a legacy password, a password change and an export.
    void noReversiblePasswordIsWritten()
    {
        LoginHome h("legacy.xml");
        const QString oldPassword = QStringLiteral("секрет");
        const QString newPassword = QStringLiteral("Жаңа-пароль-42");
        TUserLogin login(*h.users, *h.settings);
        QCOMPARE(login.tryLogin("admin", oldPassword).outcome, TUserLogin::Outcome::LoggedIn);
        TPasswordChange change(*h.users, *h.settings);
        QVERIFY(change.apply(oldPassword, newPassword, newPassword).changed);
        // The export adds one more file, which must also be free of the secrets.
        ExportUserProfile(*h.users->CurrentUser(), h.home.filePath("admin_profile.xml"));
        QVERIFY(QFile::exists(h.home.filePath("admin_profile.xml")));
        QVERIFY(QFile::exists(h.home.filePath("Repository/client.ini")));

        // Each password is searched in three forms: its UTF-8 bytes, MimeEncode output and base64
        // of the UTF-8 bytes.
        QList<QByteArray> secrets;
        for (const QString &password : { oldPassword, newPassword }) {
            secrets << password.toUtf8() << MimeEncode(password).toLatin1()
                    << password.toUtf8().toBase64();
        }
        // Walks every file in all subfolders of the home, hidden files included.
        QDirIterator it(h.home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        int files = 0;
        const QDir home(h.home.path());
        while (it.hasNext()) {
            const QString path = it.next();
            const QByteArray content = readFile(path);
            ++files;
            // Files the program shipped and never wrote may hold any word ("Секретно" is an
            // interface text).
            const QString shipped = TempHome::bundledHome() + QLatin1Char('/') + home.relativeFilePath(path);
            // A file identical to its bundled copy is skipped; every file this run created or
            // changed is searched.
            if (QFile::exists(shipped) && readFile(shipped) == content)
                continue;
            for (const QByteArray &secret : secrets)
                QVERIFY2(!content.contains(secret), qPrintable(path + ": " + secret));
        }
        // Guards against a walk that found too few files for the check to mean anything.
        QVERIFY(files > 10);
    }

    // After a login, which writes both profile.xml and client.ini, neither file may be readable or
    // writable by the group or by others.
    void settingsAndProfileAreOwnerOnly()
    {
        LoginHome h;
        TUserLogin login(*h.users, *h.settings);
        QCOMPARE(login.tryLogin("buh", "buh123").outcome, TUserLogin::Outcome::LoggedIn);
        const QFileDevice::Permissions others
            = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        for (const char *file : { "profile.xml", "Repository/client.ini" })
            QCOMPARE(
                QFile::permissions(h.home.filePath(file)) & others, QFileDevice::Permissions());
    }
};

// Adds the class to the registry that runTests executes. The moc include is needed because a
// Q_OBJECT class is declared in this .cpp file.
ORVA_REGISTER_TEST(TestLogin)
#include "tst_login.moc"

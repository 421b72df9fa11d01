/*
 * Tests loading, saving and checking the user profile through TManagerUser, ProfileFile,
 * ExportUserProfile and IsValidTaxpayerNumber. Each test builds a fresh TempHome, can overwrite
 * its profile.xml with a fixture, and gets a user list over that home's store from usersOf. Load
 * only reads the file; MergeAndMarkAvailable is a separate later step that fills availableLogins
 * and issues, so tests that check those call both, in that order. Round-trip tests save, read back
 * through a second list over the same home, and compare fields and raw bytes.
 */
#include "foundation/logging/logging.h"
#include "foundation/xml/xmldocument.h"
#include "repository/store.h"
#include "users/manageruser.h"
#include "foundation/taxpayernumber.h"
#include "users/usererror.h"

#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QFile>
#include <QTest>

using namespace orva;
using orva::test::readFile;
using orva::test::TempHome;
using orva::test::writeFile;

Q_DECLARE_METATYPE(orva::LoginProblem)

namespace {

// ORVA_TEST_FIXTURES is a string literal joined to "/" at compile time, so the result is that
// folder plus name, with no check that the file exists.
QString fixture(const QString &name)
{
    return QStringLiteral(ORVA_TEST_FIXTURES "/") + name;
}

} // namespace

class TestProfile : public QObject
{
    Q_OBJECT

private:
    // A user list over a fresh home whose profile.xml is `profileFixture` (the demo one when
    // empty).
    TManagerUser usersOf(const TempHome &home, const QString &profileFixture = {})
    {
        // With an empty name the profile.xml that TempHome set up is kept; otherwise the fixture's
        // bytes replace it before the store is opened, so the list reads the fixture.
        if (!profileFixture.isEmpty())
            writeFile(
                home.filePath(QStringLiteral("profile.xml")), readFile(fixture(profileFixture)));
        TStore store(home.path());
        return TManagerUser::forStore(store);
    }

private Q_SLOTS:
    void demoProfileLoadsEveryUser()
    {
        TempHome home;
        TManagerUser users = usersOf(home);
        users.Load();
        // After Load alone availableLogins is still empty (see mergeMarksTheFileUsersAvailable);
        // the merge fills it and also builds the issues list checked next.
        users.MergeAndMarkAvailable();
        QCOMPARE(users.availableLogins(), QStringList({ "admin", "buh", "ip", "ivanov" }));
        QVERIFY(users.issues().isEmpty());
        // Every user of the demo profile must carry a number that passes the taxpayer check; the
        // failure message names the login and the number.
        for (const TUserInfo &user : users.users())
            QVERIFY2(IsValidTaxpayerNumber(user.rnn), qPrintable(user.login + " " + user.rnn));
        // IndexOfLogin gives the position used by at(); it returns -1 for an absent login (as
        // noFolderChosenRemovesTheNewUser expects), so this relies on "buh" being in the demo
        // profile.
        const TUserInfo &buh = users.at(users.IndexOfLogin("buh"));
        QCOMPARE(buh.ptype, QStringLiteral("UF"));
        QCOMPARE(buh.date, QDate(2011, 3, 14));
        QCOMPARE(buh.rights.size(), 3);
        QCOMPARE(buh.rights[2].description, QStringLiteral("Отправка ФНО"));
        // The demo user ivanov has an empty ncCode; the start-up tests rely on that to bring up
        // the requisites wizard.
        QVERIFY(users.at(users.IndexOfLogin("ivanov")).ncCode.isEmpty());
    }

    void writeThenReadGivesTheSameUser()
    {
        TempHome home;
        TManagerUser users = usersOf(home);
        users.Load();
        // A reference into the list, so the edits below change the entry that Save writes.
        TUserInfo &buh = users.at(users.IndexOfLogin("buh"));
        buh.delegatedUsers = QStringList { "ip", "ivanov" };
        buh.kv = "7";
        buh.status = "2";
        buh.razd = 1;
        // The name holds guillemets and an ampersand, so the write must escape markup characters
        // in an attribute and the read must restore them; the last member is taxpayertype, read
        // back as 3.
        buh.regnds = { "600410112346", "ТОО «Ромашка» & Ко", "0302", 3 };
        buh.keysPath = "/keys/buh.bin";
        users.Save();
        const QByteArray first = readFile(users.profilePath());
        QVERIFY(first.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>"));
        QVERIFY(!first.contains("\n    <")); // written without indentation

        // A second list over the same home sees only what Save put on disk, not the first list's
        // memory.
        TManagerUser again = usersOf(home);
        again.Load();
        const TUserInfo &read = again.at(again.IndexOfLogin("buh"));
        QCOMPARE(read.delegatedUsers, buh.delegatedUsers);
        QCOMPARE(read.regnds.name, buh.regnds.name);
        QCOMPARE(read.regnds.taxpayertype, 3);
        QCOMPARE(read.razd, 1);
        // sdate is not touched here; the value comes from the demo profile and must survive the
        // write.
        QCOMPARE(read.sdate, QDate(2011, 4, 1));
        QVERIFY(first.contains("<KeysPath>/keys/buh.bin</KeysPath>"));
        QCOMPARE(read.keysPath, buh.keysPath); // the send asks for it only once
        again.Save();
        // Equal bytes after a read and a second save show the writer is deterministic: the same
        // order, escaping and declaration each time.
        QCOMPARE(readFile(again.profilePath()), first); // a second write gives the same bytes
    }

    void elementsAreWrittenInTheirOrder()
    {
        // A default user with only a login and two rights; every other element must still be
        // written, with its empty or zero value.
        TUserInfo user;
        user.login = "kassir";
        user.rights = { { "I", {}, false }, { "E", {}, false } };
        const QByteArray bytes = ProfileFile::write({ user });
        const QList<QByteArray> order = { "<id", "<fullname", "<pwd", "<right>|I|E|</right>",
            "<delegateduser>|</delegateduser>", "<KeysPath", "<ProfilePath", "<rnn", "<nc-code",
            "<uname", "<date", "<fnumber", "<sdate", "<kv", "<prop>0</prop>", "<razd", "<auto>0",
            "<status", "<regnds_properties rnn=\"\" name=\"\" taxcode=\"\" taxpayertype=\"0\"/>" };
        qsizetype from = 0;
        for (const QByteArray &piece : order) {
            // Each search starts where the previous piece was found, so a piece that appears only
            // earlier in the bytes fails the order check.
            const qsizetype at = bytes.indexOf(piece, from);
            QVERIFY2(at >= 0, piece.constData());
            from = at;
        }
    }

    // Each row names a fixture and a fragment the UserError message must contain; the test also
    // requires every message to name profile.xml.
    void structuralFaultsStopTheLoad_data()
    {
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("expected");
        QTest::newRow("user without pwd") << "missing_pwd.xml"
                                          << "pwd пользователя kassir";
        QTest::newRow("user without fullname") << "missing_fullname.xml"
                                               << "fullname";
        QTest::newRow("root other than profile") << "wrong_root.xml"
                                                 << "Нарушена структура";
        QTest::newRow("element where a value belongs")
            << "nested_value.xml"
            << "Нарушена структура записи пользователя admin";
    }

    void structuralFaultsStopTheLoad()
    {
        QFETCH(QString, profile);
        QFETCH(QString, expected);
        TempHome home;
        TManagerUser users = usersOf(home, profile);
        try {
            users.Load();
            // Reaching this line means the faulty profile loaded without an exception.
            QFAIL("loaded");
        } catch (const UserError &error) {
            QVERIFY2(error.message().contains(expected), qPrintable(error.message()));
            QVERIFY2(error.message().contains("profile.xml"), qPrintable(error.message()));
        }
    }

    void rightsWithoutCatalogueEntryAreDropped()
    {
        TempHome home;
        TManagerUser users = usersOf(home, "unknown_right.xml");
        users.Load();
        const TUserInfo &buh = users.at(0);
        QCOMPARE(buh.rights.size(), 2);
        QCOMPARE(buh.rights[0].type, QStringLiteral("I"));
        QCOMPARE(buh.rights[0].description, QStringLiteral("Ввод ФНО"));
        QCOMPARE(buh.rights[1].type, QStringLiteral("E"));
        QCOMPARE(buh.delegatedUsers, QStringList({ "ip", "ivanov" }));
    }

    void missingRightsCatalogueIsAnError()
    {
        // Loading without it would strip every right at the next save.
        TempHome home;
        // TempHome places a rights catalogue under Repository/spr; removing it must succeed, or
        // the test would prove nothing.
        QVERIFY(QFile::remove(home.filePath("Repository/spr/rights.xml")));
        TManagerUser users = usersOf(home);
        QVERIFY_THROWS_EXCEPTION(UserError, users.Load());
    }

    // The fixture holds three users, two with bad values: a date of 31.02.2020 that cannot be a
    // real date, and a prop of x; all three load, the two damaged ones are not offered, and one
    // issue per bad value is reported in order.
    void oneDamagedUserDoesNotStopTheOthers()
    {
        TempHome home;
        TManagerUser users = usersOf(home, "damaged_values.xml");
        // Taken after the fixture is written but before Load, so any rewrite during loading shows
        // up below.
        const QByteArray before = readFile(home.filePath("profile.xml"));
        users.Load();
        users.MergeAndMarkAvailable();
        QCOMPARE(users.count(), 3);
        QCOMPARE(users.availableLogins(), QStringList({ "admin", "ip" }));
        QCOMPARE(users.issues().size(), 2);
        QCOMPARE(users.issues()[0].element, QStringLiteral("date"));
        QCOMPARE(users.issues()[0].value, QStringLiteral("31.02.2020"));
        QVERIFY(users.issues()[0].text.contains("buh"));
        QCOMPARE(users.issues()[1].element, QStringLiteral("prop"));
        // The damaged entry at index 2 still loads, with prop equal to 1.
        QCOMPARE(users.at(2).prop, 1);

        // The damaged values are written back as they were, for a repair by hand.
        const QByteArray after = readFile(home.filePath("profile.xml"));
        // No Save is called here, so the change comes from Load or MergeAndMarkAvailable.
        QVERIFY(after != before);
        QVERIFY(after.contains("<date>31.02.2020</date>"));
        QVERIFY(after.contains("<prop>x</prop>"));
    }

    void secondEntryOfALoginIsNotOffered()
    {
        TempHome home;
        // The fixture's two entries yield only one offered login; the second entry stays in the
        // list, so count is 2, and gives one issue.
        TManagerUser users = usersOf(home, "duplicate_login.xml");
        users.Load();
        users.MergeAndMarkAvailable();
        QCOMPARE(users.count(), 2);
        QCOMPARE(users.availableLogins(), QStringList({ "admin" }));
        QCOMPARE(users.issues().size(), 1);
        QVERIFY(users.issues()[0].text.contains("второй раз"));
    }

    void mergeMarksTheFileUsersAvailable()
    {
        TempHome home;
        TManagerUser users = usersOf(home, "legacy.xml"); // entries without ids
        users.Load();
        // Load alone offers nobody, even for a file whose users have no ids.
        QVERIFY(users.availableLogins().isEmpty());
        users.MergeAndMarkAvailable();
        // After the merge all three users are offered in file order.
        QCOMPARE(users.availableLogins(), QStringList({ "admin", "kassir", "buh" }));
        QCOMPARE(users.count(), 3); // the same file adds nobody
    }

    void cyrillicLoginRoundTrip()
    {
        TempHome home;
        // Adds a user with a Cyrillic login and name to the four demo users, so after the round
        // trip it sits at index 4.
        TManagerUser users = usersOf(home);
        users.Load();
        TUserInfo user;
        user.login = "Бухгалтер_2";
        user.fullName = "Ахметова Сауле";
        user.password = "$pbkdf2-sha256$1000$AAAA$AAAA";
        users.addUser(user);
        users.Save();
        TManagerUser again = usersOf(home);
        again.Load();
        QCOMPARE(again.IndexOfLogin("Бухгалтер_2"), 4);
        QCOMPARE(again.at(4).fullName, user.fullName);
    }

    void loginRules_data()
    {
        QTest::addColumn<QString>("login");
        // except is the index of the user being edited, whose own login does not count as taken;
        // -1 means a new user.
        QTest::addColumn<int>("except");
        QTest::addColumn<LoginProblem>("problem");
        QTest::newRow("cyrillic") << "Иванов" << -1 << LoginProblem::None;
        QTest::newRow("signs") << "kassir_2.b-c" << -1 << LoginProblem::None;
        QTest::newRow("empty") << "" << -1 << LoginProblem::Empty;
        QTest::newRow("digit first") << "1kassir" << -1 << LoginProblem::StartsWithDigit;
        QTest::newRow("blank") << "a b" << -1 << LoginProblem::NotAName;
        QTest::newRow("equals") << "a=b" << -1 << LoginProblem::NotAName;
        QTest::newRow("semicolon") << "a;b" << -1 << LoginProblem::NotAName;
        QTest::newRow("colon") << "a:b" << -1 << LoginProblem::NotAName;
        QTest::newRow("bracket") << "a]" << -1 << LoginProblem::NotAName;
        // A login of 51 characters is refused as not a name, while 50 in the next row passes.
        QTest::newRow("too long") << QString(51, 'a') << -1 << LoginProblem::NotAName;
        QTest::newRow("longest") << QString(50, 'a') << -1 << LoginProblem::None;
        QTest::newRow("taken") << "buh" << -1 << LoginProblem::Taken;
        // Logins compare without case, so BUH and Admin collide with existing users.
        QTest::newRow("taken ignoring case") << "BUH" << -1 << LoginProblem::Taken;
        QTest::newRow("second admin") << "Admin" << -1 << LoginProblem::Taken;
        // Index 1 is buh in the demo profile, so keeping its own login is fine while taking ip's
        // is not.
        QTest::newRow("own login kept") << "buh" << 1 << LoginProblem::None;
        QTest::newRow("another's login") << "ip" << 1 << LoginProblem::Taken;
    }

    void loginRules()
    {
        QFETCH(QString, login);
        QFETCH(int, except);
        QFETCH(LoginProblem, problem);
        TempHome home;
        TManagerUser users = usersOf(home);
        users.Load();
        QCOMPARE(users.checkLogin(login, except), problem);
        // For a new user with a bad login, addUser must throw as well and leave the four demo
        // users.
        if (problem != LoginProblem::None && except < 0) {
            TUserInfo user;
            user.login = login;
            QVERIFY_THROWS_EXCEPTION(UserError, users.addUser(user));
            QCOMPARE(users.count(), 4);
        }
    }

    void profileIsReadableByItsOwnerOnly()
    {
        TempHome home;
        // Group and others get read access first, so the test sees Load take it away.
        QFile::setPermissions(home.filePath("profile.xml"),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        TManagerUser users = usersOf(home);
        // Only ReadOwner is asserted to be set; every group and others right must be cleared, and
        // stay cleared after Save and on an exported profile.
        users.Load(); // a fresh home's profile is tightened at once
        const QFileDevice::Permissions others
            = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther;
        QVERIFY(QFile::permissions(users.profilePath()) & QFile::ReadOwner);
        QCOMPARE(QFile::permissions(users.profilePath()) & others, QFileDevice::Permissions());
        users.Save();
        QCOMPARE(QFile::permissions(users.profilePath()) & others, QFileDevice::Permissions());
        const QString exported = home.filePath("buh_profile.xml");
        ExportUserProfile(users.at(1), exported);
        QCOMPARE(QFile::permissions(exported) & others, QFileDevice::Permissions());
    }

    void failedSaveKeepsTheFile()
    {
        TempHome home;
        TManagerUser users = usersOf(home);
        users.Load();
        // The folder "gone" does not exist under the home, so Save must fail there with UserError
        // and leave no file at that path.
        const QString missingFolder = home.filePath("gone/profile.xml");
        users.setProfilePath(missingFolder);
        QVERIFY_THROWS_EXCEPTION(UserError, users.Save());
        QVERIFY(!QFile::exists(missingFolder));
    }

    // Rows cover a number valid by the first pass, one that needs a second pass, each with a wrong
    // last digit, all equal digits, all zeros, eleven digits, a letter and the empty string.
    void taxpayerNumberRule_data()
    {
        QTest::addColumn<QString>("rnn");
        QTest::addColumn<bool>("valid");
        QTest::newRow("first pass") << "600410112346" << true;
        QTest::newRow("wrong check digit") << "600410112345" << false;
        QTest::newRow("needs second pass") << "600410112604" << true;
        QTest::newRow("second pass, first-pass digit") << "600410112600" << false;
        QTest::newRow("all equal") << "111111111111" << false;
        QTest::newRow("zeros") << "000000000000" << false;
        QTest::newRow("eleven digits") << "60041011234" << false;
        QTest::newRow("letter") << "60041011234A" << false;
        QTest::newRow("empty") << "" << false;
    }

    void taxpayerNumberRule()
    {
        QFETCH(QString, rnn);
        QFETCH(bool, valid);
        QCOMPARE(IsValidTaxpayerNumber(rnn), valid);
    }
};

// Registers the class with the test registry; the moc include is needed because a Q_OBJECT class
// is defined in this .cpp.
ORVA_REGISTER_TEST(TestProfile)
#include "tst_profile.moc"

/*
 * Tests TUserAdministration and TUserEditor, which edit a working copy of the user list in use and
 * write it only on apply. init runs before every test and gives a fresh home with the list in use
 * loaded, merged and with user 0, admin, current, so each test starts from the four demo users. An
 * editor is built over an administration with the index of the user to edit (-1 for a new one) and
 * the acting login; validate checks a form and store puts it into the administration's list.
 * Changes reach profile.xml and the list in use only via apply; cancel drops them.
 */
#include "repository/store.h"
#include "users/manageruser.h"
#include "users/password.h"
#include "users/useradmin.h"

#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QFile>
#include <QTest>

#include <memory>

using namespace orva;
using orva::test::readFile;
using orva::test::TempHome;

// Registers Field as a metatype so it can be a QTest data column.
Q_DECLARE_METATYPE(orva::TUserEditor::Field)

class TestUserAdmin : public QObject
{
    Q_OBJECT

private:
    // Both pointers are replaced in each init, so the previous test's home and list are destroyed
    // when the next test starts.
    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<TManagerUser> m_inUse;

    QByteArray profileBytes() const { return readFile(m_home->filePath("profile.xml")); }

private Q_SLOTS:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        TStore store(m_home->path());
        m_inUse = std::make_unique<TManagerUser>(TManagerUser::forStore(store));
        // The profile path is set to the home's profile.xml, so saves and the byte checks of
        // profileBytes use the same file.
        m_inUse->setProfilePath(m_home->filePath("profile.xml"));
        m_inUse->Load();
        m_inUse->MergeAndMarkAvailable();
        // admin is current; deleteThenApplySavesAndReloads checks it stays current after the
        // reload.
        m_inUse->setCurrentIndex(0);
    }

    void rowsShowNoPassword()
    {
        TUserAdministration admin(*m_inUse);
        const QList<TUserAdministration::Row> rows = admin.rows();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0].login, QStringLiteral("admin"));
        // Row 0 is admin, which is not editable, and removeUser refuses it by returning false.
        QVERIFY(!rows[0].editable);
        QVERIFY(rows[1].editable);
        // Row 2 is ip, which may enter forms and send but not delete the archive.
        QVERIFY(rows[2].enterForms && !rows[2].deleteArchive && rows[2].send);
        QVERIFY(!admin.removeUser(rows[0].id)); // "admin" stays
    }

    void deleteThenDiscardLeavesTheFile()
    {
        TUserAdministration admin(*m_inUse);
        const QByteArray before = profileBytes();
        // Rows are addressed by id, not by index; row 1 is buh in the demo profile.
        const QString id = admin.rows()[1].id;
        // The question joins its parts with CRLF and names the user's full name and login.
        QCOMPARE(admin.deleteQuestion(id),
            QStringLiteral("Удалить пользователя\r\nСмагулова Айгерим Бековна с логином buh?"));
        QVERIFY(admin.removeUser(id));
        QVERIFY(admin.isModified());
        QCOMPARE(admin.rows().size(), 3);
        admin.cancel(); // "No" to the question on close
        // cancel drops the pending removal: the file is not written and all four rows are back.
        QVERIFY(!admin.isModified());
        QCOMPARE(profileBytes(), before);
        QCOMPARE(admin.rows().size(), 4);
    }

    void deleteThenApplySavesAndReloads()
    {
        TUserAdministration admin(*m_inUse);
        // Row 3 is ivanov; apply saves the file and reloads the list in use, which then has three
        // users.
        QVERIFY(admin.removeUser(admin.rows()[3].id));
        admin.apply();
        QCOMPARE(m_inUse->count(), 3);
        QCOMPARE(m_inUse->availableLogins(), QStringList({ "admin", "buh", "ip" }));
        QCOMPARE(m_inUse->CurrentUser()->login, QStringLiteral("admin"));
        QVERIFY(!profileBytes().contains("<ivanov>"));
    }

    void userWindowChecks_data()
    {
        QTest::addColumn<QString>("rnn");
        QTest::addColumn<QString>("fullName");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // Messages are compared by prefix, so text after the quoted login, as for "a b", is not
        // checked; field names the input the check points at.
        QTest::addColumn<TUserEditor::Field>("field");
        using F = TUserEditor::Field;
        QTest::newRow("rnn empty") << ""
                                   << "Ф"
                                   << "k"
                                   << "p"
                                   << "Не указан РНН." << F::Rnn;
        QTest::newRow("rnn check digit") << "600410112345"
                                         << "Ф"
                                         << "k"
                                         << "p"
                                         << "Неверный РНН: 600410112345" << F::Rnn;
        QTest::newRow("login empty") << "600410112346"
                                     << "Ф"
                                     << ""
                                     << "p"
                                     << "Не указан логин." << F::Login;
        // A full name of one blank counts as not given.
        QTest::newRow("full name empty") << "600410112346"
                                         << " "
                                         << "k"
                                         << "p"
                                         << "Не указаны фамилия, имя, отчество." << F::FullName;
        QTest::newRow("password empty") << "600410112346"
                                        << "Ф"
                                        << "k"
                                        << ""
                                        << "Не указан пароль." << F::Password;
        QTest::newRow("digit first") << "600410112346"
                                     << "Ф"
                                     << "1k"
                                     << "p"
                                     << "Логин не может начинаться с цифры." << F::Login;
        QTest::newRow("blank") << "600410112346"
                               << "Ф"
                               << "a b"
                               << "p"
                               << "Логин «a b» не подходит" << F::Login;
        QTest::newRow("second buh") << "600410112346"
                                    << "Ф"
                                    << "Buh"
                                    << "p"
                                    << "Пользователь с логином «Buh» уже есть." << F::Login;
        QTest::newRow("second admin") << "600410112346"
                                      << "Ф"
                                      << "admin"
                                      << "p"
                                      << "Пользователь с логином «admin» уже есть." << F::Login;
        QTest::newRow("cyrillic accepted") << "600410112346"
                                           << "Ф"
                                           << "Кассир"
                                           << "p"
                                           << "" << F::None;
    }

    void userWindowChecks()
    {
        QFETCH(QString, rnn);
        QFETCH(QString, fullName);
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(TUserEditor::Field, field);
        TUserAdministration admin(*m_inUse);
        // An editor for a new user (-1), acting as admin.
        TUserEditor editor(admin, -1, "admin");
        // The four strings fill rnn, full name, login and password; the right flags keep their
        // defaults.
        const TUserEditor::Check check = editor.validate({ rnn, fullName, login, password });
        QVERIFY2(message.isEmpty() ? check.ok() : check.message.startsWith(message),
            qPrintable(check.message));
        QCOMPARE(check.field, field);
    }

    void editingKeepsThePasswordWhenLeftEmpty()
    {
        TUserAdministration admin(*m_inUse);
        // The editor works on the administration's list, not directly on the list in use.
        const int index = admin.list().IndexOfLogin("buh");
        const QString stored = admin.list().at(index).password;
        TUserEditor editor(admin, index, "admin");
        TUserEditor::Form form = editor.initial();
        // The existing comment holds: the stored password is never put into the form.
        QVERIFY(form.password.isEmpty()); // never shown
        QCOMPARE(form.login, QStringLiteral("buh"));
        QVERIFY(form.deleteArchive);
        form.deleteArchive = false;
        QVERIFY(editor.validate(form).ok());
        // Storing with an empty password keeps the stored hash instead of replacing it.
        editor.store(form);
        QCOMPARE(admin.list().at(index).password, stored);
        // Clearing deleteArchive removed right S, so that flag maps to S.
        QVERIFY(!admin.list().at(index).hasRight("S"));
        QVERIFY(admin.isModified());
    }

    void newUserIsExportedAndOfferedFromThatFile()
    {
        TUserAdministration admin(*m_inUse);
        TUserEditor editor(admin, -1, "admin");
        const TUserEditor::Form form { "581011005124", "Сейтказиева Гульнар", "kassir", "касса-1",
            true, false, true };
        QVERIFY(editor.validate(form).ok());
        editor.store(form);
        // exportTo writes <login>_profile.xml into the given folder and returns its path, here
        // before apply.
        const QString exported = editor.exportTo(m_home->path());
        QCOMPARE(exported, m_home->filePath("kassir_profile.xml"));
        admin.apply();

        TStore store(m_home->path());
        TManagerUser fromExport = TManagerUser::forStore(store);
        // A list over the exported file alone must offer only the new user.
        fromExport.setProfilePath(exported);
        fromExport.Load();
        fromExport.MergeAndMarkAvailable();
        QCOMPARE(fromExport.availableLogins(), QStringList({ "kassir" }));
        const TUserInfo &kassir = fromExport.at(0);
        // The new id has 38 characters and starts with a brace.
        QVERIFY(kassir.id.startsWith('{') && kassir.id.size() == 38);
        QVERIFY(kassir.hasRight("I") && !kassir.hasRight("S") && kassir.hasRight("E"));
        // The file holds a hash, which Password::verify must accept for the typed password.
        QCOMPARE(Password::verify(kassir.password, "касса-1"), Password::Verdict::Correct);
    }

    void noFolderChosenRemovesTheNewUser()
    {
        TUserAdministration admin(*m_inUse);
        TUserEditor editor(admin, -1, "admin");
        editor.store({ "581011005124", "Сейтказиева Гульнар", "kassir", "p", true, false, false });
        QCOMPARE(admin.list().count(), 5);
        // abandon takes back the user added by store, so the list returns to four and kassir is
        // gone.
        editor.abandon();
        QCOMPARE(admin.list().count(), 4);
        QCOMPARE(admin.list().IndexOfLogin("kassir"), -1);
    }

    void nonAdminMustMatchTheSigningKey()
    {
        TUserAdministration admin(*m_inUse);
        // An editor acting as buh, not admin, on ip, whose hook gives the signing key's subject;
        // for a non-admin the form's number must match the number in the subject.
        TUserEditor editor(admin, admin.list().IndexOfLogin("ip"), "buh",
            [] { return std::optional<QString>("CN=301900210015"); });
        TUserEditor::Form form = editor.initial();
        const TUserEditor::Check check = editor.validate(form);
        QCOMPARE(check.field, TUserEditor::Field::Rnn);
        QVERIFY(check.message.startsWith("Указанный РНН не совпадает"));
        // With the subject's number in the form, validate passes.
        form.rnn = "301900210015";
        QVERIFY(editor.validate(form).ok());
    }
};

ORVA_REGISTER_TEST(TestUserAdmin)
#include "tst_useradmin.moc"

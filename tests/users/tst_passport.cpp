/*
 * Tests the passport data of a user. It covers reading "@passport." keys, building a registration
 * form from a user, validating and storing that form, the tax committee list and the choice of an
 * authorised agency. demoUser takes a user from the default profile of a throwaway home;
 * legalEntity builds a form that passes validation, and checks breaks one field of it per row.
 * Validation takes its reference date as an argument, so no result depends on the current day.
 */
#include "foundation/textnum.h"
#include "repository/referencebook.h"
#include "repository/store.h"
#include "users/manageruser.h"
#include "users/passport.h"

#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QTest>

using namespace orva;
using orva::test::readFile;
using orva::test::TempHome;
using orva::test::writeFile;

// Registers RegistrationField as a QTest column type.
Q_DECLARE_METATYPE(orva::RegistrationField)

namespace {

// Returns a copy of the named user; the home, store and manager are destroyed on return. The login
// must exist, because its index is used without a check.
TUserInfo demoUser(const QString &login)
{
    TempHome home;
    TStore store(home.path());
    TManagerUser users = TManagerUser::forStore(store);
    users.Load();
    return users.at(users.IndexOfLogin(login));
}

// A legal entity that passes every check.
RegistrationForm legalEntity()
{
    // Only the first activity code and share are filled, and a single share of 100 passes the sum
    // check.
    RegistrationForm form;
    form.kind = "UF";
    form.rnn = "301900210015";
    form.ncCode = "0302";
    form.name = "ТОО «СЕВЕРНЫЙ ВЕТЕР»";
    form.date = "14.03.2011";
    form.number = "12345";
    form.okpo = "40123456";
    form.oked[0] = "46900";
    form.shares[0] = "100";
    return form;
}

} // namespace

class TestPassport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Values are read from users of the default profile: buh is a legal entity and ip an
    // entrepreneur, as the panel rows show by their kinds.
    void keys_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("rnn") << "buh"
                             << "@passport.rnn"
                             << "301900210015";
        // Blanks around the key are trimmed before the lookup.
        QTest::newRow("blanks around the key") << "buh"
                                               << " @passport.rnn "
                                               << "301900210015";
        QTest::newRow("name of a legal entity") << "buh"
                                                << "@passport.name"
                                                << "ТОО «СЕВЕРНЫЙ ВЕТЕР»";
        QTest::newRow("name of an entrepreneur") << "ip"
                                                 << "@passport.name"
                                                 << "ИП КИМ О.В.";
        QTest::newRow("head") << "ip"
                              << "@passport.fiohead"
                              << "КИМ ОЛЬГА ВИКТОРОВНА";
        QTest::newRow("code") << "buh"
                              << "@passport.code"
                              << "0302";
        QTest::newRow("regno") << "buh"
                               << "@passport.regno"
                               << "12345-1910-ТОО";
        QTest::newRow("regdate") << "buh"
                                 << "@passport.regdate"
                                 << "14.03.2011";
        QTest::newRow("sdate") << "buh"
                               << "@passport.sdate"
                               << "01.04.2011";
        // For an entrepreneur with no certificate, the value is empty rather than a default date.
        QTest::newRow("sdate without certificate") << "ip"
                                                   << "@passport.sdate"
                                                   << "";
        QTest::newRow("share") << "buh"
                               << "@passport.uves2"
                               << "30";
        // The prop key is read as a flag and gives "0" here.
        QTest::newRow("prop as flag") << "buh"
                                      << "@passport.prop"
                                      << "0";
        // An unknown passport key and a key without the prefix both give an empty string, so the
        // password is not reachable through this lookup.
        QTest::newRow("unknown key") << "buh"
                                     << "@passport.password"
                                     << "";
        QTest::newRow("not a passport key") << "buh"
                                            << "rnn"
                                            << "";
    }

    void keys()
    {
        QFETCH(QString, login);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(GetPassportValue(demoUser(login), key), value);
    }

    // PassportLookup keeps the manager and reads whichever user is current at each call. It gives
    // an empty value before any user is selected and ip's value after setCurrentIndex.
    void lookupFollowsTheCurrentUser()
    {
        TempHome home;
        TStore store(home.path());
        TManagerUser users = TManagerUser::forStore(store);
        users.Load();
        PassportLookup lookup(users);
        QVERIFY(lookup.value("@passport.rnn").isEmpty());
        users.setCurrentIndex(users.IndexOfLogin("ip"));
        QCOMPARE(lookup.value("@passport.rnn"), QStringLiteral("581011005124"));
        // isPassportKey checks against the known key names, not just the prefix.
        QVERIFY(PassportLookup::isPassportKey("@passport.fioface"));
        QVERIFY(!PassportLookup::isPassportKey("@passport.nothing"));
    }

    void panelOpensOnTheUsersKind_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::newRow("entrepreneur") << "ip"
                                      << "IP"
                                      << "ИП КИМ О.В.";
        QTest::newRow("legal entity") << "buh"
                                      << "UF"
                                      << "ТОО «СЕВЕРНЫЙ ВЕТЕР»";
        QTest::newRow("physical person") << "ivanov"
                                         << "FF"
                                         << "ИВАНОВ СЕРГЕЙ ПЕТРОВИЧ";
        // A user with no stored kind opens as a legal entity with an empty name.
        QTest::newRow("no kind: legal entity") << "admin"
                                               << "UF"
                                               << "";
    }

    void panelOpensOnTheUsersKind()
    {
        QFETCH(QString, login);
        QFETCH(QString, kind);
        QFETCH(QString, name);
        const RegistrationForm form = registrationFormOf(demoUser(login));
        QCOMPARE(form.kind, kind);
        QCOMPARE(form.name, name);
    }

    // Each row changes one field of legalEntity, written as "field=value", and expects the start
    // of the first error message and the field it marks. An empty message means the form is
    // accepted and the field is None.
    void checks_data()
    {
        QTest::addColumn<QString>("change"); // field=value
        QTest::addColumn<QString>("message");
        QTest::addColumn<RegistrationField>("field");
        using F = RegistrationField;
        QTest::newRow("valid") << ""
                               << "" << F::None;
        QTest::newRow("rnn empty") << "rnn="
                                   << "Не указан РНН." << F::Rnn;
        QTest::newRow("rnn short") << "rnn=30192021001"
                                   << "РНН должен состоять из 12 цифр." << F::Rnn;
        QTest::newRow("rnn pasted letter") << "rnn=30192021001A"
                                           << "РНН должен состоять из 12 цифр." << F::Rnn;
        QTest::newRow("code empty") << "nc="
                                    << "Не указан код налогового органа." << F::NcCode;
        QTest::newRow("code short") << "nc=302"
                                    << "Код налогового органа должен состоять из 4" << F::NcCode;
        QTest::newRow("name empty") << "name="
                                    << "Не указано наименование" << F::Name;
        QTest::newRow("date empty") << "date="
                                    << "Не указана дата регистрации." << F::Date;
        // The date has a valid format but names a day that does not exist.
        QTest::newRow("date impossible") << "date=31.02.2011"
                                         << "Неверная дата регистрации" << F::Date;
        // This date is one day after the reference date that the body passes in.
        QTest::newRow("date in the future") << "date=02.01.2026"
                                            << "Дата регистрации не может быть позже" << F::Date;
        QTest::newRow("okpo letters") << "okpo=40A23456"
                                      << "Код ОКПО должен состоять из цифр" << F::Okpo;
        QTest::newRow("code A empty") << "oked0="
                                      << "Не указан код основного вида" << F::Oked1;
        // A second share without its code marks the code field, and a second code without its
        // share marks the share field.
        QTest::newRow("share B without code") << "share1=10"
                                              << "Указана доля второго" << F::Oked2;
        QTest::newRow("code B without share") << "oked1=12345"
                                              << "Не указана доля" << F::Share2;
        QTest::newRow("code B pasted letter") << "oked1=12A45"
                                              << "Код второго вида" << F::Oked2;
        QTest::newRow("share not a number")
            << "share0=abc"
            << "Доля вида деятельности должна быть числом" << F::Share1;
        // split fills three codes with shares of 50, 30 and the row's value. A total of 101 is
        // refused on the first share, while 100 and 99.5 are accepted, the latter showing that a
        // decimal comma is parsed.
        QTest::newRow("shares 50 30 21") << "split=21"
                                         << "Сумма долей" << F::Share1;
        QTest::newRow("shares 50 30 20") << "split=20"
                                         << "" << F::None;
        QTest::newRow("shares with decimal comma") << "split=19,5"
                                                   << "" << F::None;
        QTest::newRow("vat series too long") << "ser=123456"
                                             << "Серия свидетельства НДС" << F::VatSeries;
    }

    void checks()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        QFETCH(RegistrationField, field);
        RegistrationForm form = legalEntity();
        // section('=', 0, 0) takes the text before the first '=' and section('=', 1) takes
        // everything after it. The empty "valid" row gives an empty name and leaves the form
        // unchanged.
        const QString name = change.section('=', 0, 0);
        const QString value = change.section('=', 1);
        if (name == "rnn")
            form.rnn = value;
        else if (name == "nc")
            form.ncCode = value;
        else if (name == "name")
            form.name = value;
        else if (name == "date")
            form.date = value;
        else if (name == "okpo")
            form.okpo = value;
        else if (name == "oked0")
            form.oked[0] = value;
        else if (name == "oked1")
            form.oked[1] = value;
        else if (name == "share0")
            form.shares[0] = value;
        else if (name == "share1")
            form.shares[1] = value;
        else if (name == "ser")
            form.vatSeries = value;
        else if (name == "split") {
            form.oked[1] = "12345";
            form.oked[2] = "54321";
            form.shares[0] = "50";
            form.shares[1] = "30";
            form.shares[2] = value;
        }
        // A fixed reference date keeps the future-date check deterministic.
        const RegistrationCheck check = validateRegistration(form, QDate(2026, 1, 1));
        QVERIFY2(message.isEmpty() ? check.ok() : check.message.startsWith(message),
            qPrintable(check.message));
        QCOMPARE(check.field, field);
    }

    // A physical person with no OKPO, activity codes or shares still passes validation.
    void personKindsNeedNoActivityCodes()
    {
        RegistrationForm form;
        form.kind = "FF";
        form.rnn = "451010200300";
        form.ncCode = "0305";
        form.name = "ИВАНОВ";
        form.date = "01.02.2030"; // the future is refused for legal entities only
        form.number = "1";
        QVERIFY(validateRegistration(form, QDate(2026, 1, 1)).ok());
    }

    // Switching to UF clears the person's name. Storing then sets ptype, empties fname, copies the
    // head and branch, and turns the form's date text into a QDate.
    void storingALegalEntityClearsThePerson()
    {
        TUserInfo user = demoUser("ivanov");
        QCOMPARE(
            GetPassportValue(user, "@passport.name"), QStringLiteral("ИВАНОВ СЕРГЕЙ ПЕТРОВИЧ"));
        // switchKind starts from the form built from the user, so the other fields carry over.
        RegistrationForm form = switchKind(registrationFormOf(user), user, "UF");
        QVERIFY(form.name.isEmpty());
        const RegistrationForm entity = legalEntity();
        form.name = entity.name;
        form.ncCode = entity.ncCode;
        form.date = entity.date;
        form.number = entity.number;
        form.okpo = entity.okpo;
        form.oked[0] = entity.oked[0];
        form.shares[0] = entity.shares[0];
        form.head = "ИВАНОВ С.П.";
        form.branch = "FL";
        QVERIFY(validateRegistration(form, QDate(2026, 1, 1)).ok());
        // storeRegistration writes into the copy of the user held by the test, not into a profile
        // file.
        storeRegistration(user, form);
        QCOMPARE(user.ptype, QStringLiteral("UF"));
        QVERIFY(user.fname.isEmpty());
        QCOMPARE(GetPassportValue(user, "@passport.name"), entity.name);
        QCOMPARE(GetPassportValue(user, "@passport.fiohead"), QStringLiteral("ИВАНОВ С.П."));
        QCOMPARE(user.fil, QStringLiteral("FL"));
        QCOMPARE(user.date, QDate(2011, 3, 14));

        // Back to a person: the activity codes go, the branch kind stays.
        form = switchKind(registrationFormOf(user), user, "IP");
        form.name = "ИП ИВАНОВ";
        storeRegistration(user, form);
        // Storing a person kind empties uname, oked and uves, while fil keeps the branch kind.
        QVERIFY(user.uname.isEmpty() && user.oked.isEmpty() && user.uves.isEmpty());
        QCOMPARE(GetPassportValue(user, "@passport.name"), QStringLiteral("ИП ИВАНОВ"));
    }

    // Upper-cases Cyrillic, Kazakh and Latin letters and leaves digits, spaces and punctuation as
    // they are.
    void lettersTurnUpperCase()
    {
        QCOMPARE(upperCaseLetters("ип Ким o.v., ә 5"), QStringLiteral("ИП КИМ O.V., Ә 5"));
    }

    // Loads the committees from the reference data of the home. Code 0101 must not appear in the
    // list. findTaxCommittee searches column 0 by code or column 1 by a partial name and returns
    // the matching index, or -1 when there is no match.
    void committeeList()
    {
        TempHome home;
        TStore store(home.path());
        const QList<TaxCommittee> list = LoadTaxCommittees(store);
        QVERIFY(list.size() >= 3);
        for (const TaxCommittee &committee : list)
            QVERIFY(committee.code != "0101");
        QCOMPARE(findTaxCommittee(list, 0, "0305"), 1);
        QCOMPARE(findTaxCommittee(list, 1, "управление государственных доходов по з"), 1);
        QCOMPARE(findTaxCommittee(list, 1, "нет такого"), -1);
    }

    // book is the reference book named in the authagency attribute of the catalogue, and an empty
    // book means the form has no agency. The kort version chooses the address column: 2 gives
    // client, 3 gives client_kort3, and 0 gives no address.
    void agencyChoice_data()
    {
        QTest::addColumn<QString>("book");
        QTest::addColumn<int>("kortVersion");
        QTest::addColumn<bool>("choose");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        QTest::newRow("no agency for the form") << "" << 3 << true << ""
                                                << "Для данного документа";
        QTest::newRow("version 2") << "agencies" << 2 << true << "ag-client-2"
                                   << "";
        QTest::newRow("version 3") << "agencies" << 3 << true << "ag-client-3"
                                   << "";
        QTest::newRow("version 0") << "agencies" << 0 << true << ""
                                   << "Не указан адрес";
        // The chooser returning nothing is reported as cancellation by the user.
        QTest::newRow("cancelled") << "agencies" << 3 << false << ""
                                   << "Передача документа в уполномоченный орган прервана "
                                      "пользователем!";
    }

    void agencyChoice()
    {
        QFETCH(QString, book);
        QFETCH(int, kortVersion);
        QFETCH(bool, choose);
        QFETCH(QString, address);
        QFETCH(QString, error);
        TempHome home;
        const QString docs = home.filePath("Repository/docs.xml");
        QByteArray catalogue = readFile(docs);
        // Fills the empty authagency attribute in the home's docs.xml, so the catalogue names the
        // test's book, or still names none for the empty row.
        catalogue.replace("authagency=\"\"", "authagency=\"" + book.toUtf8() + "\"");
        writeFile(docs, catalogue);
        // Writes a table with one agency and two address columns, and then its definition, which
        // marks the address columns as hidden.
        writeFile(home.filePath("Repository/spr/agencies.xml"),
            "<agencies><item numericcode=\"1\"><client>ag-client-2</client>"
            "<client_kort3>ag-client-3</client_kort3><name>Агентство</name></item></agencies>");
        writeFile(home.filePath("Repository/spr/agencies.def"),
            "<def><numericcode fieldwidth=\"3\" displayfieldname=\"Код\" visible=\"1\"/>"
            "<client fieldwidth=\"20\" displayfieldname=\"Адрес\" visible=\"0\"/>"
            "<client_kort3 fieldwidth=\"20\" displayfieldname=\"Адрес 3\" visible=\"0\"/>"
            "<name fieldwidth=\"40\" displayfieldname=\"Наименование\" visible=\"1\"/></def>");
        TStore store(home.path());
        // The callback plays the user's choice: it returns the row of agency code 1, or nullopt
        // for a cancel.
        const AuthAgencyChoice result = SelectAuthAgency(store, "d110.00", "18", kortVersion,
            [&](const ReferenceTable &agencies) -> std::optional<int> {
                if (!choose)
                    return std::nullopt;
                return agencies.locate("numericcode", "1");
            });
        QCOMPARE(result.address, address);
        QVERIFY2(error.isEmpty() ? result.error.isEmpty() : result.error.startsWith(error),
            qPrintable(result.error));
    }
};

ORVA_REGISTER_TEST(TestPassport)
#include "tst_passport.moc"

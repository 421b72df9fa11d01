#include "document/baseelement.h"
#include "document/checkelements.h"
#include "document/currencyelement.h"
#include "document/dateelement.h"
#include "document/docerror.h"
#include "document/documentdata.h"
#include "document/elementview.h"
#include "document/numericelement.h"
#include "document/page.h"
#include "document/textelements.h"
#include "foundation/texts/resourcestr.h"
#include "repository/referencebook.h"

#include "docfixture.h"
#include "testregistry.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

namespace {

const QString kPage = QStringLiteral("page_e");
const QString kZav = QStringLiteral("page_zav_1");

const QByteArray kItems = "<valuelist><item>A</item><item>B</item></valuelist>";

// One simple form with an element of every type, and a page whose combo boxes read indexes.
FixtureDocument elementDocument()
{
    FixtureForm form;
    form.id = QStringLiteral("form_e");
    form.pages.append({ kPage,
        element("numeric", "num5", {}, "length=\"5\" is-length-fixed=\"true\"")
            + element(
                "numeric", "num5na", {}, "length=\"5\" is-length-fixed=\"true\" not-addition=\"1\"")
            + element("numeric", "num32", {}, "length=\"32\"")
            + element("numeric", "numchk", {}, "length=\"4\" check-length=\"true\"")
            + element("numeric", "numrange", {},
                "length=\"32\" min=\"10\" max=\"99999999999999999999999999999998\"")
            + element("currency", "cur", {}, "length=\"15.2\"")
            + element("currency", "cur0", {}, "length=\"15\"")
            + element("currency", "curmax", {}, "length=\"15.2\" max=\"1000\"")
            + element("currency", "curbig", {}, "length=\"17.2\" max=\"999999999999999.99\"")
            + element("date", "dt", {}, "length=\"10\"")
            + element("check", "chk", {}, "length=\"1\"")
            + element("app-check", "app", {}, "length=\"1\" value=\"1\"")
            + element("app-check", "appdef", {}, "length=\"1\" def_value=\"1\"")
            + element("radio", "r31", "ind=\"3\"", "length=\"1\"")
            + element("radio", "r32", "ind=\"3\" value=\"1\"", "length=\"1\"")
            + element("radio", "r41", "ind=\"4\"", "length=\"1\"")
            + element("string", "str3", "value=\"abcdef\"", "length=\"3\"")
            + element("string", "strfix", {}, "length=\"4\" is-length-fixed=\"true\"")
            + element("string", "rnnpass", "value=\"@passport.rnn\"", "length=\"12\"")
            + withChildXml(element("combobox", "cb", {}, "length=\"5\""), kItems)
            + element("combobox", "cbnone", {}, "") + element("comboedit", "ce", {}, "")
            + element(
                "lookupcombobox", "curcode", "source=\"currency\" keyfield=\"literarycode\"", "")
            + element("label", "lbl", {}, "") + element("memo", "memo", {}, "")
            + element("check", "vd_u", {}, "length=\"1\"")
            + element("check", "vd_d", {}, "length=\"1\"")
            + element("check", "contract", "reestr=\"po_kontraktu\"", "length=\"1\"")
            + element("check", "nocontract", "reestr=\"vne_kontrakta\"", "length=\"1\"")
            + element("string", "contract_no", "reestr=\"nomer_kontrakta\"", "length=\"20\"")
            + element("string", "kbk_name",
                "setsprvalue=\"page_e.part1;page_e.part2\" sprfilename=\"kbk.xml\"", "length=\"6\"")
            + element("string", "part1", {}, "length=\"12\"")
            + element("string", "part2", {}, "length=\"200\""),
        {} });
    form.pages.append({ kZav,
        withChildXml(element("combobox", "kind", {}, "length=\"5\""),
            "<valuelist><item>X0</item><item>X1</item><item>X2</item><item>X3</item></valuelist>"),
        {} });
    return FixtureDocument({ form });
}

// The stored-form test of the element's kind, as the document reader asks it.
bool loadsAsStored(const BaseElement &element, const QString &text)
{
    switch (element.elementType()) {
    case ElementType::Numeric:
        return static_cast<const NumericElement &>(element).loadsAsStored(text);
    case ElementType::Currency:
        return CurrencyElement::loadsAsStored(text);
    case ElementType::Date:
        return DateElement::loadsAsStored(text);
    default:
        return false;
    }
}

// Records what an element tells its view.
class RecordingView : public ElementView
{
public:
    void refresh() override { ++refreshes; }
    void deleteRow(int row) override { deletedRows.append(row); }
    void setEnableState(ViewEnableState state) override { states.append(int(state)); }
    int refreshes = 0;
    QList<int> deletedRows;
    QList<int> states;
};

} // namespace

// Elements of every type: what they read, how they validate, normalise values from files and
// store values, and what a new value sets off.
class TestElements : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        TResourceStr::instance().setFolder(TempHome::bundledHome());
        TResourceStr::instance().SetLanguage(1251);
        m_shared = std::make_unique<FixtureDocument>(elementDocument());
    }
    void cleanupTestCase() { m_shared.reset(); }

    void columnWidths_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<int>("width");
        QTest::newRow("numeric") << "num32" << 32;
        QTest::newRow("currency 15.2") << "cur" << 17;
        QTest::newRow("currency 15") << "cur0" << 15;
        QTest::newRow("date") << "dt" << 10;
        QTest::newRow("check") << "chk" << 1;
        QTest::newRow("radio") << "r31" << 1;
        QTest::newRow("string") << "str3" << 3;
        QTest::newRow("combobox with length") << "cb" << 5;
        QTest::newRow("combobox without length") << "cbnone" << 50;
        QTest::newRow("lookup") << "curcode" << 50;
        QTest::newRow("label") << "lbl" << 100;
        QTest::newRow("memo: none") << "memo" << -1;
    }
    void columnWidths()
    {
        QFETCH(QString, tag);
        QFETCH(int, width);
        FixtureDocument &fixture = *m_shared;
        QCOMPARE(fixture.element(kPage, tag).columnWidth(), width);
    }

    void initialValues_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("value");
        QTest::newRow("check starts unticked") << "chk"
                                               << "0";
        QTest::newRow("app-check without def_value") << "app"
                                                     << "0";
        QTest::newRow("app-check def_value") << "appdef"
                                             << "1";
        QTest::newRow("radio default") << "r32"
                                       << "1";
        QTest::newRow("string cut to its length") << "str3"
                                                  << "abc";
        QTest::newRow("combobox first item") << "cb"
                                             << "A";
        QTest::newRow("taxpayer-data default cleared") << "rnnpass"
                                                       << "";
    }
    void initialValues()
    {
        QFETCH(QString, tag);
        QFETCH(QString, value);
        FixtureDocument &fixture = *m_shared;
        QCOMPARE(fixture.element(kPage, tag).GetValue(1, -1), value);
    }

    void passportDefaults()
    {
        FixtureDocument fixture = elementDocument();
        const Page &page = *fixture->FindPage(kPage);
        QCOMPARE(page.passportDefaults().size(), 1);
        QCOMPARE(page.passportDefaults().first().first, QStringLiteral("@passport.rnn"));
        QCOMPARE(page.passportDefaults().first().second,
            &fixture.element(kPage, QStringLiteral("rnnpass")));
        QVERIFY(fixture.element(kPage, QStringLiteral("memo")).isWork());
    }

    void validate_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("numeric empty") << "num5"
                                       << ""
                                       << "";
        QTest::newRow("numeric letter") << "num5"
                                        << "12a45"
                                        << "Допускаются только цифры.";
        QTest::newRow("numeric short of fixed length") << "num5"
                                                       << "123"
                                                       << "Значение должно содержать 5 символов.";
        QTest::newRow("numeric check-length") << "numchk"
                                              << "123"
                                              << "Длина значения не соответствует заданной.";
        QTest::newRow("numeric below min") << "numrange"
                                           << "9"
                                           << "Значение не может быть меньше 10.";
        QTest::newRow("numeric 32 digits above max")
            << "numrange"
            << "99999999999999999999999999999999"
            << "Значение не может быть больше 99999999999999999999999999999998.";
        QTest::newRow("numeric 32 digits at max") << "numrange"
                                                  << "99999999999999999999999999999998"
                                                  << "";
        QTest::newRow("currency not a number") << "cur"
                                               << "1.2.3"
                                               << "Значение не является числом.";
        QTest::newRow("currency comma") << "cur"
                                        << "1,5"
                                        << "";
        QTest::newRow("currency above max") << "curmax"
                                            << "1000.01"
                                            << "Значение не может быть больше 1000.";
        QTest::newRow("currency at max") << "curmax"
                                         << "1000.000001"
                                         << "";
        QTest::newRow("currency 16 digits above max")
            << "curbig"
            << "1000000000000000"
            << "Значение не может быть больше 999999999999999.99.";
        QTest::newRow("date 31 February") << "dt"
                                          << "31.02.2009"
                                          << "Неверный формат даты (дд.мм.гггг).";
        QTest::newRow("date without year") << "dt"
                                           << "1.2"
                                           << "Неверный формат даты (дд.мм.гггг).";
        QTest::newRow("date short") << "dt"
                                    << "1.2.2009"
                                    << "";
        QTest::newRow("check 2") << "chk"
                                 << "2"
                                 << "Допустимые значения: 0 или 1.";
        QTest::newRow("app-check x") << "app"
                                     << "x"
                                     << "Допустимые значения: 0 или 1.";
        QTest::newRow("radio 1") << "r31"
                                 << "1"
                                 << "";
        QTest::newRow("string of fixed length") << "strfix"
                                                << "abc"
                                                << "Значение должно содержать 4 символов.";
        QTest::newRow("string within its length") << "str3"
                                                  << "abc"
                                                  << "";
        QTest::newRow("string longer than its field")
            << "str3"
            << "abcdef"
            << "Длина значения не соответствует заданной. (6 > 3)";
        QTest::newRow("string over two lines") << "part1"
                                               << "a\nb"
                                               << "Значение должно умещаться в одну строку.";
        QTest::newRow("numeric longer than its field")
            << "num32" << QString(33, QLatin1Char('1'))
            << "Длина значения не соответствует заданной.";
        QTest::newRow("currency integer part beyond the field")
            << "cur"
            << "1234567890123"
            << "слишком длинная целая часть числа";
    }
    void validate()
    {
        QFETCH(QString, tag);
        QFETCH(QString, text);
        QFETCH(QString, message);
        FixtureDocument &fixture = *m_shared;
        QCOMPARE(fixture.element(kPage, tag).Validate(text), message);
    }

    void loadNormalize_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored"); // "!" : the type-mismatch error
        QTest::newRow("fixed length padded") << kPage << "num5"
                                             << "42"
                                             << "00042";
        QTest::newRow("not-addition unpadded") << kPage << "num5na"
                                               << "42"
                                               << "42";
        QTest::newRow("leading zeros") << kPage << "num32"
                                       << "007"
                                       << "7";
        QTest::newRow("25 digits kept") << kPage << "num32"
                                        << "0001234567890123456789012345"
                                        << "1234567890123456789012345";
        QTest::newRow("numeric blanks") << kPage << "num32"
                                        << " 12 "
                                        << "12";
        QTest::newRow("fixed length full") << kPage << "num5"
                                           << "12345"
                                           << "12345";
        QTest::newRow("numeric zero") << kPage << "num32"
                                      << "0"
                                      << "0";
        QTest::newRow("numeric fraction") << kPage << "num32"
                                          << "1.5"
                                          << "!";
        QTest::newRow("numeric letters") << kPage << "num32"
                                         << "12a"
                                         << "!";
        QTest::newRow("numeric empty") << kPage << "num32"
                                       << ""
                                       << "";
        QTest::newRow("currency comma") << kPage << "cur"
                                        << "1,5"
                                        << "1.5";
        QTest::newRow("currency zeros") << kPage << "cur"
                                        << "0012.50"
                                        << "12.5";
        // Values already in their stored form are taken as they are; the rows around that
        // form must still be normalised or refused.
        QTest::newRow("currency stored form") << kPage << "cur"
                                              << "-12.05"
                                              << "-12.05";
        QTest::newRow("currency minus zero") << kPage << "cur"
                                             << "-0"
                                             << "0";
        QTest::newRow("currency minus zero fraction") << kPage << "cur"
                                                      << "-0.50"
                                                      << "-0.5";
        QTest::newRow("currency zero fraction") << kPage << "cur"
                                                << "0.0"
                                                << "0";
        QTest::newRow("currency bare point") << kPage << "cur"
                                             << "1."
                                             << "1";
        QTest::newRow("currency two points") << kPage << "cur"
                                             << "1.2.3"
                                             << "!";
        QTest::newRow("currency 30 digits") << kPage << "cur"
                                            << "123456789012345678901234567890"
                                            << "123456789012345678901234567890";
        QTest::newRow("currency letters") << kPage << "cur"
                                          << "abc"
                                          << "!";
        QTest::newRow("date stored form") << kPage << "dt"
                                          << "29.02.2008"
                                          << "29.02.2008";
        QTest::newRow("date stored form, no such day") << kPage << "dt"
                                                       << "29.02.2009"
                                                       << "!";
        QTest::newRow("date 29 February 2000") << kPage << "dt"
                                               << "29.02.2000"
                                               << "29.02.2000";
        QTest::newRow("date 29 February 1900") << kPage << "dt"
                                               << "29.02.1900"
                                               << "!";
        QTest::newRow("date 31 April") << kPage << "dt"
                                       << "31.04.2020"
                                       << "!";
        QTest::newRow("date day 0") << kPage << "dt"
                                    << "00.01.2020"
                                    << "!";
        QTest::newRow("date year 0") << kPage << "dt"
                                     << "01.01.0000"
                                     << "!";
        QTest::newRow("date month 13") << kPage << "dt"
                                       << "01.13.2009"
                                       << "!";
        QTest::newRow("date blanks around") << kPage << "dt"
                                            << " 01.02.2009 "
                                            << "01.02.2009";
        QTest::newRow("date short") << kPage << "dt"
                                    << "1.2.2009"
                                    << "01.02.2009";
        QTest::newRow("date 31 February") << kPage << "dt"
                                          << "31.02.2009"
                                          << "!";
        QTest::newRow("date mask") << kPage << "dt"
                                   << "  .  .    "
                                   << "";
        QTest::newRow("date without year") << kPage << "dt"
                                           << "1.2"
                                           << "!";
        QTest::newRow("check empty") << kPage << "chk"
                                     << ""
                                     << "0";
        QTest::newRow("check letters") << kPage << "chk"
                                       << "yes"
                                       << "0";
        QTest::newRow("radio blank one") << kPage << "r31"
                                         << " 1"
                                         << "1";
        QTest::newRow("comboedit unchanged") << kPage << "ce"
                                             << "free text"
                                             << "free text";
        QTest::newRow("string unchanged") << kPage << "str3"
                                          << "abcdef"
                                          << "abcdef";
        QTest::newRow("combobox unknown item") << kPage << "cb"
                                               << "C"
                                               << "A";
        QTest::newRow("combobox item") << kPage << "cb"
                                       << "B"
                                       << "B";
        QTest::newRow("combobox without items") << kPage << "cbnone"
                                                << "Z"
                                                << "Z";
        QTest::newRow("combobox index") << kZav << "kind"
                                        << "2"
                                        << "X2";
        QTest::newRow("combobox index out of range") << kZav << "kind"
                                                     << "4"
                                                     << "!";
    }
    void loadNormalize()
    {
        QFETCH(QString, page);
        QFETCH(QString, tag);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        FixtureDocument &fixture = *m_shared;
        BaseElement &element = fixture.element(page, tag);
        // A text the document reader takes over without LoadNormalize must be what it gives.
        if (loadsAsStored(element, text))
            QCOMPARE(stored, text);
        if (stored != QLatin1String("!")) {
            QCOMPARE(element.LoadNormalize(text), stored);
            return;
        }
        try {
            element.LoadNormalize(text);
            QFAIL("a value of the wrong type was accepted");
        } catch (const TDocError &error) {
            QCOMPARE(error.docCode(), DocErrorCode::ValueTypeMismatch);
            QCOMPARE(error.message(),
                QStringLiteral(
                    "Значение \"%1\" элемента не соответствует типу \"%2\" (form_e.%3.%4)!")
                    .arg(text, element.type(), page, tag));
        }
    }

    void currencyStored_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::newRow("trailing zero dropped") << "cur"
                                               << "12.50"
                                               << "12.5";
        QTest::newRow("integer") << "cur"
                                 << "3"
                                 << "3";
        QTest::newRow("rounded at 2") << "cur"
                                      << "1.236"
                                      << "1.24";
        QTest::newRow("half to even, 2.5") << "cur0"
                                           << "2.5"
                                           << "2";
        QTest::newRow("half to even, 3.5") << "cur0"
                                           << "3.5"
                                           << "4";
        QTest::newRow("half to even, 1.005") << "cur"
                                             << "1.005"
                                             << "1";
        QTest::newRow("comma") << "cur"
                               << "7,25"
                               << "7.25";
        QTest::newRow("tiny negative is zero") << "cur"
                                               << "-0.001"
                                               << "0";
        // A formula's text is nothing an amount can hold: the old value stays.
        QTest::newRow("not a number not stored") << "cur"
                                                 << "н/д"
                                                 << "";
        QTest::newRow("exponent notation") << "cur"
                                           << "1.5E3"
                                           << "1500";
        QTest::newRow("beyond the field not stored") << "cur"
                                                     << "1E18"
                                                     << "";
    }
    void currencyStored()
    {
        QFETCH(QString, tag);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        FixtureDocument fixture = elementDocument();
        BaseElement &element = fixture.element(kPage, tag);
        element.SetValue(1, -1, text);
        QCOMPARE(element.GetValue(1, -1), stored);
    }

    void stringCutInMemory()
    {
        FixtureDocument fixture = elementDocument();
        BaseElement &element = fixture.element(kPage, QStringLiteral("str3"));
        element.SetValue(1, -1, QStringLiteral("uvwxyz"));
        QCOMPARE(element.GetValue(1, -1), QStringLiteral("uvw"));
    }

    void radioGroups()
    {
        FixtureDocument fixture = elementDocument();
        BaseElement &r31 = fixture.element(kPage, QStringLiteral("r31"));
        BaseElement &r32 = fixture.element(kPage, QStringLiteral("r32"));
        BaseElement &r41 = fixture.element(kPage, QStringLiteral("r41"));
        r41.SetValue(1, -1, QStringLiteral("1"));
        r31.SetValue(1, -1, QStringLiteral("1"));
        QCOMPARE(r31.GetValue(1, -1), QStringLiteral("1"));
        QCOMPARE(r32.GetValue(1, -1), QStringLiteral("0"));
        QCOMPARE(r41.GetValue(1, -1), QStringLiteral("1"));
        r32.SetValue(1, -1, QStringLiteral("1"));
        QCOMPARE(r31.GetValue(1, -1), QStringLiteral("0"));
        QCOMPARE(r41.GetValue(1, -1), QStringLiteral("1"));
    }

    void ticks()
    {
        FixtureDocument fixture = elementDocument();
        fixture.element(kPage, QStringLiteral("vd_u")).SetValue(1, -1, QStringLiteral("1"));
        QCOMPARE(
            fixture.element(kPage, QStringLiteral("vd_d")).GetValue(1, -1), QStringLiteral("1"));

        BaseElement &contract = fixture.element(kPage, QStringLiteral("contract"));
        BaseElement &noContract = fixture.element(kPage, QStringLiteral("nocontract"));
        BaseElement &number = fixture.element(kPage, QStringLiteral("contract_no"));
        RecordingView view;
        number.AddView(&view);
        noContract.SetValue(1, -1, QStringLiteral("1"));
        contract.SetValue(1, -1, QStringLiteral("1"));
        QCOMPARE(noContract.GetValue(1, -1), QStringLiteral("0"));
        QVERIFY(fixture->contractFlag());
        QCOMPARE(view.states.last(), int(ViewEnableState::Enabled));
        noContract.SetValue(1, -1, QStringLiteral("1"));
        QCOMPARE(contract.GetValue(1, -1), QStringLiteral("0"));
        QVERIFY(!fixture->contractFlag());
        QCOMPARE(view.states.last(), int(ViewEnableState::Disabled));
        number.RemoveView(&view);
    }

    void views()
    {
        FixtureDocument fixture = elementDocument();
        BaseElement &element = fixture.element(kPage, QStringLiteral("cur"));
        RecordingView first;
        RecordingView second;
        element.AddView(&first);
        element.AddView(&second);
        element.SetValue(1, -1, QStringLiteral("5"));
        element.SetValue(1, -1, QStringLiteral("5"));
        QCOMPARE(first.refreshes, 1);
        // Differing only in its formatting, the value is not stored again but shown stored.
        element.SetValue(1, -1, QStringLiteral("5.00"));
        QCOMPARE(second.refreshes, 2);
        element.EnableView(2, true);
        element.EnableView(3, false);
        QVERIFY(first.states.isEmpty());
        QCOMPARE(second.states, QList<int>({ int(ViewEnableState::Enabled) }));
        QVERIFY(!element.isReadOnly());
        element.RemoveView(&first);
        element.RemoveView(&second);
        QCOMPARE(element.viewCount(), 0);
    }

    void lookupBook()
    {
        FixtureDocument fixture = elementDocument();
        auto &lookup = dynamic_cast<LookupComboBoxElement &>(
            fixture.element(kPage, QStringLiteral("curcode")));
        QVERIFY(lookup.book().rowCount() > 0);
        const int row = lookup.rowOf(QStringLiteral("KZT"));
        QVERIFY(row >= 0);
        QCOMPARE(lookup.book().value(row, QStringLiteral("numericcode")), QStringLiteral("398"));
        QCOMPARE(lookup.rowOf(QStringLiteral("XXX")), -1);
    }

    // The name of a code fills the targets in slices of their lengths; the last takes the rest.
    void fillFromReference()
    {
        FixtureDocument fixture = elementDocument();
        fixture.element(kPage, QStringLiteral("kbk_name"))
            .FillFromReference(1, -1, QStringLiteral("101202"));
        const QString name = fixture->referenceBooks().GetElValueByCode(
            QStringLiteral("101202"), QStringLiteral("kbk.xml"));
        QVERIFY(name.size() > 12);
        QCOMPARE(fixture.element(kPage, QStringLiteral("part1")).GetValue(1, -1), name.left(12));
        QCOMPARE(fixture.element(kPage, QStringLiteral("part2")).GetValue(1, -1), name.mid(12));
    }

    void valueEmptiness_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("compare");
        QTest::addColumn<bool>("empty");
        QTest::newRow("currency zero") << "cur"
                                       << "0" << false << true;
        QTest::newRow("string zero") << "str3"
                                     << "0" << false << false;
        QTest::newRow("date mask") << "dt"
                                   << "  .  .    " << false << true;
        QTest::newRow("combobox default, compared") << "cb"
                                                    << "A" << true << false;
        QTest::newRow("taxpayer default, compared") << "rnnpass"
                                                    << "600100000017" << true << true;
        QTest::newRow("taxpayer default, not compared") << "rnnpass"
                                                        << "600100000017" << false << false;
    }
    void valueEmptiness()
    {
        QFETCH(QString, tag);
        QFETCH(QString, text);
        QFETCH(bool, compare);
        QFETCH(bool, empty);
        FixtureDocument &fixture = *m_shared;
        QCOMPARE(fixture.element(kPage, tag).IsValueEmpty(text, compare), empty);
    }

private:
    // For the cases that change nothing.
    std::unique_ptr<FixtureDocument> m_shared;
};

ORVA_REGISTER_TEST(TestElements)
#include "tst_elements.moc"

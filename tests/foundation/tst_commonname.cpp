#include "foundation/commonname.h"

#include "testregistry.h"

#include <QTest>

using namespace orva;

class TestCommonName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commonName_data()
    {
        QTest::addColumn<QString>("dn");
        QTest::addColumn<QString>("cn");
        QTest::newRow("first, commas") << QString::fromUtf8("CN=Иванов Иван, O=ТОО Ромашка, C=KZ")
                                       << QString::fromUtf8("Иванов Иван");
        QTest::newRow("last, semicolons") << "C=KZ; O=Org; CN=is-orva-server"
                                          << "is-orva-server";
        QTest::newRow("blanks around equals") << "O=x ,  CN  =  spaced name  , C=KZ"
                                              << "spaced name";
        QTest::newRow("lower-case type") << "cn=lower"
                                         << "lower";
        QTest::newRow("CN inside another value") << "O=ACN=fake, CN=real"
                                                 << "real";
        QTest::newRow("CN word inside a value") << "OU=CN Department, CN=real"
                                                << "real";
        QTest::newRow("longer type name") << "CNX=bad, SERIALNUMBER=IIN1, CN=good"
                                          << "good";
        QTest::newRow("quoted value") << "CN=\"Smith, John\", O=x"
                                      << "Smith, John";
        QTest::newRow("quoted semicolon") << "CN=\"a;b\";O=x"
                                          << "a;b";
        QTest::newRow("escaped comma") << "CN=Smith\\, John;O=x"
                                       << "Smith, John";
        QTest::newRow("escaped quote and backslash") << "CN=a\\\"b\\\\c"
                                                     << "a\"b\\c";
        QTest::newRow("hex escapes as UTF-8")
            << "CN=\\D0\\98\\D0\\B2\\D0\\B0\\D0\\BD, C=KZ" << QString::fromUtf8("Иван");
        QTest::newRow("escaped trailing blank") << "CN=x\\ , O=y"
                                                << "x ";
        QTest::newRow("object identifier") << "2.5.4.3=by oid, O=x"
                                           << "by oid";
        QTest::newRow("first of two") << "CN=first, CN=second"
                                      << "first";
        QTest::newRow("long value kept whole")
            << "CN=" + QString(70, QLatin1Char('x')) + ", O=y" << QString(70, QLatin1Char('x'));
        QTest::newRow("part without equals skipped") << "junk, CN=ok"
                                                     << "ok";
        QTest::newRow("no CN") << "O=no common name, C=KZ"
                               << "";
        QTest::newRow("empty value") << "CN=, O=x"
                                     << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void commonName()
    {
        QFETCH(QString, dn);
        QFETCH(QString, cn);
        QCOMPARE(CommonNameOf(dn), cn);
    }
};

ORVA_REGISTER_TEST(TestCommonName)
#include "tst_commonname.moc"

// The open document after the taxpayer's data were saved: every "@passport" field on every
// sheet takes the new value, row cells stay the user's, and only a real change marks the
// document modified.

#include "docfixture.h"
#include "testregistry.h"

#include "document/baseelement.h"
#include "document/multirowform.h"
#include "ui/mainwindow/mainwindowrules.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

class TestPassportRefresh : public QObject
{
    Q_OBJECT

private slots:
    void refresh_data()
    {
        QTest::addColumn<QString>("name"); // the saved taxpayer name
        QTest::addColumn<int>("changed");
        QTest::addColumn<QString>("shown"); // what every passport field then holds
        QTest::newRow("new name on every sheet") << "ТОО НОВОЕ" << 3 << "ТОО НОВОЕ";
        QTest::newRow("same name changes nothing") << "ТОО СТАРОЕ" << 0 << "ТОО СТАРОЕ";
        QTest::newRow("no name keeps the fields") << "" << 0 << "ТОО СТАРОЕ";
    }
    void refresh()
    {
        QFETCH(QString, name);
        QFETCH(int, changed);
        QFETCH(QString, shown);
        FixtureForm title;
        title.id = QStringLiteral("f0");
        title.pages.append({ QStringLiteral("p0"),
            element("string", "taxpayer", "value=\"@passport.name\"", "length=\"100\""), {} });
        FixtureForm sheets;
        sheets.id = QStringLiteral("f1");
        sheets.type = "list";
        sheets.servertype = "list";
        sheets.pages.append({ QStringLiteral("p1"),
            element("numeric", "sheet_no", "page=\"1\"", "length=\"3\"")
                + element("string", "head", "value=\"@passport.name\"", "length=\"100\"")
                + rowset(
                    { element("string", "cell", "value=\"@passport.name\"", "length=\"100\"") }, 1),
            {} });
        FixtureDocument doc({ title, sheets });
        static_cast<MultiRowForm &>(doc.form(QStringLiteral("f1"))).AddSheet(true);
        BaseElement &taxpayer = doc.element(QStringLiteral("p0"), QStringLiteral("taxpayer"));
        BaseElement &head = doc.element(QStringLiteral("p1"), QStringLiteral("head"));
        BaseElement &cell = doc.element(QStringLiteral("p1"), QStringLiteral("cell"));
        const QString old = QStringLiteral("ТОО СТАРОЕ");
        taxpayer.SetValue(1, -1, old);
        head.SetValue(1, -1, old);
        head.SetValue(2, -1, old);
        cell.SetValue(1, 1, QStringLiteral("СВОЁ"));
        doc->clearModified();

        const int count = refreshPassportFields(doc.document(), [&](const QString &key) {
            return key.endsWith(QLatin1String("passport.name")) ? name : QString();
        });
        QCOMPARE(count, changed);
        QCOMPARE(doc->isModified(), changed > 0);
        QCOMPARE(taxpayer.GetValue(1, -1), shown);
        QCOMPARE(head.GetValue(1, -1), shown);
        QCOMPARE(head.GetValue(2, -1), shown);
        QCOMPARE(cell.GetValue(1, 1), QStringLiteral("СВОЁ"));
    }
};

ORVA_REGISTER_TEST(TestPassportRefresh)
#include "tst_passportrefresh.moc"

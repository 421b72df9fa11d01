#include "repository/codetables.h"
#include "repository/referencebook.h"
#include "repository/store.h"

#include "foundation/logging/logging.h"

#include "temphome.h"
#include "testregistry.h"

#include <QFile>
#include <QTest>

using namespace orva;

// The look-ups by their plain names, over the process-wide repository of a demo home.
class TestReferenceBookStore : public QObject
{
    Q_OBJECT

    test::TempHome m_home;

private Q_SLOTS:
    void cleanup() { TStore::destroyInstance(); }

    // Before the repository is open the look-ups answer empty instead of failing.
    void withoutRepository()
    {
        TStore::destroyInstance();
        QCOMPARE(GetCommitiNameByCode("0302"), QString());
        QCOMPARE(isRnnSr("600100000017"), false);
        QCOMPARE(FindbyKBKRnn(true, "600100000017", "d110.00", "19").result, 1);
        QCOMPARE(FindAuthority("ECO_NORTH"), Authority());
        ReferenceTable table;
        QVERIFY(!LoadReferenceBook(table, "ecology").isEmpty());
        QVERIFY(!table.isOpen());
        QCOMPARE(ToProgramDirToken("/opt/orva/x"), "/opt/orva/x");
        QCOMPARE(FromProgramDirToken("{PROGRAM_DIR}/x"), "{PROGRAM_DIR}/x");
    }

    void overTheDemoHome()
    {
        QVERIFY(m_home.isValid());
        TStore::createInstance(m_home.path());
        QCOMPARE(GetElValueByCode("D110.00.19", "fnoname"),
            "Декларация по индивидуальному подоходному налогу");
        QCOMPARE(GetElValueByCode("d700.00-15", "fnoname"), "Декларация по налогу на имущество");
        QCOMPARE(GetElValueByCode("d700.00-16", "fnoname"), QString());
        QVERIFY(!GetCommitiNameByCode("0302").isEmpty());
        QCOMPARE(FindbyKBKRnn(false, "600100000017", "d110.00", "19").kbk, "101202");
        QVERIFY(IsRegForm("200.00", "12", "regoncontract"));
        QVERIFY(isRnnSr("600100000028"));
        QCOMPARE(FindAuthority("WATER_NORTH").waterbasin, "Северный бассейн");
        ReferenceTable table;
        QCOMPARE(LoadReferenceBook(table, "currency", true), QString());
        QCOMPARE(table.value(table.locate("literarycode", "EUR"), "numericcode"), "978");

        const QString inside = m_home.path() + "/Repository/Out/a.xml";
        QCOMPARE(ToProgramDirToken(inside), "{PROGRAM_DIR}/Repository/Out/a.xml");
        QCOMPARE(FromProgramDirToken(ToProgramDirToken(inside)), inside);
    }
};

ORVA_REGISTER_TEST(TestReferenceBookStore)
#include "tst_referencebookstore.moc"

// What a run asks of its host, and a parsed script run again: the callbacks get the names
// and calls the script makes, in the order it makes them, and a kept program behaves as a
// fresh run each time.

#include "scriptrun.h"
#include "testregistry.h"

#include "formula/calcparser.h"
#include "formula/ecalcexcept.h"

#include <QTest>

using namespace orva;
using namespace orva::test;

class TestCalcHost : public QObject
{
    Q_OBJECT

private slots:
    void callbacksGetNamesAndCalls()
    {
        RecordingHost host;
        host.variables.setValue("a[2,x]", "7");
        TCalcParser parser;
        parser.setHost(&host);
        QCOMPARE(parser.Run({ "Res = max(a[1 + 1, 'x'] * 2, 'b', ) & f() & g[1](2)" }), QString());
        QCOMPARE(host.reads, QStringList { "a[2,x]" });
        QCOMPARE(host.calls, (QStringList { "max(14,b,)", "f()", "g[1](2)" }));
        QCOMPARE(host.variables.value("res"), QStringLiteral("Функция была вызвана").repeated(3));
    }

    void withoutHostEverythingReadsZero()
    {
        TCalcParser parser;
        QCOMPARE(parser.Run({ "a = 5; (a) & f(1)" }), QStringLiteral("00"));
    }

    void emptyScriptDoesNothing()
    {
        RecordingHost host;
        TCalcParser parser;
        parser.setHost(&host);
        QCOMPARE(parser.execute(QStringList()), std::nullopt);
        QCOMPARE(parser.execute(QStringList { "a = 1" }), std::nullopt);
        QCOMPARE(parser.Run({ "" }), QString());
    }

    // The one-pass order: everything left of a syntax error runs before the error is raised.
    void callsBeforeSyntaxErrorHappen()
    {
        RecordingHost host;
        TCalcParser parser;
        parser.setHost(&host);
        try {
            parser.Run({ "a = 1; Res = f(1) + )" });
            QFAIL("no error");
        } catch (const ECalcExcept &error) {
            QCOMPARE(error.reason(), QStringLiteral("Message: script error"));
            QCOMPARE(error.line(), 0);
            QCOMPARE(error.position(), 21);
        }
        QCOMPARE(host.calls, QStringList { "f(1)" });
        QCOMPARE(host.variables.value("a"), QStringLiteral("1"));
        QVERIFY(!host.variables.contains("Res"));
    }

    // Where a statement ends depends on the branch taken; the kept program must follow it.
    void keptProgramFollowsEachRun()
    {
        TCalcParser parser;
        const auto program = parser.program({ "IF c THEN a = 1 b = 2", "d = 3" });
        QCOMPARE(parser.program({ "IF c THEN a = 1 b = 2", "d = 3" }), program);
        for (const char *condition : { "1", "0", "1" }) {
            RecordingHost host;
            host.variables.setValue("c", condition);
            parser.setHost(&host);
            QCOMPARE(parser.execute(*program), std::nullopt);
            const bool taken = QByteArray(condition) == "1";
            QCOMPARE(host.variables.value("a"), taken ? QStringLiteral("1") : QString());
            QCOMPARE(host.variables.value("b"), taken ? QStringLiteral("2") : QString());
            QCOMPARE(host.variables.value("d"), taken ? QStringLiteral("3") : QString());
        }
    }

    // Line lists that join to the same text are different scripts.
    void cacheTellsLineListsApart()
    {
        TCalcParser parser;
        RecordingHost host;
        parser.setHost(&host);
        QCOMPARE(parser.Run({ "Res = 1", "2" }), QStringLiteral("2"));
        QVERIFY_THROWS_EXCEPTION(ECalcExcept, parser.Run({ "Res = 1\n2" }));
        QCOMPARE(parser.Run({ "Res = 1", "2" }), QStringLiteral("2"));
        QVERIFY(parser.program({ "1:a" }) != parser.program({ "a" }));
    }
};

ORVA_REGISTER_TEST(TestCalcHost)
#include "tst_calchost.moc"

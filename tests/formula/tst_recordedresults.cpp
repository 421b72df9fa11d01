// Scripts mixing every operator on numbers, number texts and other texts, run with recorded
// values of x, y and z: both ways a script runs (compiled with x, y and z bound to host values,
// and through a host holding them) must still give what they gave when the table was recorded,
// to the byte. The evaluator keeps numbers as numbers between operators; these cases hold it to
// the results of writing every intermediate result as text and reading it again.

#include "testregistry.h"

#include "formula/calcparser.h"
#include "formula/calcrunner.h"
#include "formula/calcvariables.h"
#include "formula/ecalcexcept.h"

#include <QFile>
#include <QTest>

using namespace orva;

namespace {

const char *const kNames[] = { "x", "y", "z" };

class BoundTexts : public CalcBoundValues
{
public:
    CalcValue boundValue(int binding) override { return CalcValue(texts.at(binding)); }
    QString CallFunction(const QString &call) override { return call; }

    QStringList texts;
};

class TextHost : public CalcHost
{
public:
    QString GetVariable(const QString &name) override { return variables.value(name); }
    void SetVariable(const QString &name, const QString &value) override
    {
        variables.setValue(name, value);
    }
    QString CallFunction(const QString &call) override { return call; }

    CalcVariables variables;
};

QString compiledOutcome(const QString &script, const QStringList &values)
{
    BoundTexts bound;
    bound.texts = values;
    try {
        const CalcProgram program(QStringList { script }, [](const QString &name) {
            for (int i = 0; i < 3; ++i) {
                if (name == QLatin1String(kNames[i]))
                    return i;
            }
            return -1;
        });
        CalcRunner runner(program, bound);
        runner.execute();
        const std::optional<QString> result = runner.result();
        return runner.variable(QStringLiteral("Res")) + QLatin1Char('|')
            + runner.variable(QStringLiteral("v")) + QLatin1Char('|')
            + runner.variable(QStringLiteral("w"))
            + (result ? QStringLiteral("|r:") + *result : QStringLiteral("|-"));
    } catch (const ECalcExcept &error) {
        return QStringLiteral("E:") + error.reason();
    }
}

QString hostOutcome(const QString &script, const QStringList &values)
{
    TextHost host;
    for (int i = 0; i < 3; ++i)
        host.variables.setValue(QString::fromLatin1(kNames[i]), values.at(i));
    TCalcParser parser;
    parser.setHost(&host);
    try {
        QString outcome = parser.Run(QStringList { script });
        for (const auto &[name, value] : host.variables.entries())
            outcome += QLatin1Char('|') + name + QLatin1Char('=') + value;
        return outcome;
    } catch (const ECalcExcept &error) {
        return QStringLiteral("E:") + error.reason();
    }
}

} // namespace

class TestRecordedResults : public QObject
{
    Q_OBJECT

private slots:
    void recordedScripts_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("compiled");
        QTest::addColumn<QString>("hosted");
        QFile file(QStringLiteral(ORVA_TEST_FIXTURES "/evaluations.txt"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        int lineNumber = 0;
        while (!file.atEnd()) {
            ++lineNumber;
            const QString line = QString::fromUtf8(file.readLine()).chopped(1);
            if (line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList fields = line.split(QLatin1Char('\t'));
            QCOMPARE(fields.size(), 6);
            QTest::addRow("line %d", lineNumber)
                << fields[0] << fields.mid(1, 3) << fields[4] << fields[5];
        }
    }
    void recordedScripts()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, values);
        QFETCH(QString, compiled);
        QFETCH(QString, hosted);
        QCOMPARE(compiledOutcome(script, values), compiled);
        QCOMPARE(hostOutcome(script, values), hosted);
    }
};

ORVA_REGISTER_TEST(TestRecordedResults)
#include "tst_recordedresults.moc"

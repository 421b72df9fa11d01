// Expressions of kept numbers run as number code, everything else node by node; a run that
// meets anything but kept numbers falls back to the nodes. Both ways must give every formula
// of the demo repository the same results to the byte: each demo document is filled with the
// same values (whole numbers, short decimals, fractions no short decimal writes, negative
// numbers, zero, texts), recalculated and checked once each way, and compared value by value
// and finding by finding.

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/documentwalk.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/page.h"
#include "formula/calcrunner.h"
#include "formula/ecalcexcept.h"
#include "formula/documentformulaengine.h"
#include "formula/documenttotalcontrol.h"
#include "formula/recalcdocument.h"
#include "foundation/orvaerror.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"

#include "temphome.h"
#include "testregistry.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace orva;
using namespace orva::test;

namespace {

const char *const kValues[] = { "12.5", "3", "0.1", "-7", "1000000", "2.25", "0", "0.333",
    "99999999999.99", "abc", "-0.5", "15.03.2010", "7", "1.005", "" };

// Fills every typed (not calculated) element, cells in the first two rows of the first sheet,
// with the values in turn from `offset`; a value an element refuses is left out.
void fill(TDocumentData &document, int offset)
{
    const int valueCount = int(std::size(kValues));
    int next = offset;
    auto put = [&](BaseElement &element, int sheet, int row) {
        if (!element.options().calcProc.trimmed().isEmpty() || element.isLineNumber())
            return;
        try {
            element.SetValue(
                sheet, row, QString::fromUtf8(kValues[size_t(next++ % valueCount)]));
        } catch (const OrvaError &) {
        }
    };
    for (Form *form : document.forms()) {
        const auto *rows = dynamic_cast<const MultiRowForm *>(form);
        const int rowCount = rows ? std::min(2, rows->rowsPerSheet()) : 1;
        for (const Page *page : form->pages()) {
            for (BaseElement *element : page->formElements())
                put(*element, form->isList() ? 1 : -1, -1);
            for (BaseElement *element : page->cellElements()) {
                for (int row = 1; row <= rowCount; ++row)
                    put(*element, 1, row);
            }
        }
    }
}

// The document of `type` filled, recalculated and checked: its values and its findings.
QStringList outcome(const TStore &store, const QString &type, const QString &version, int offset)
{
    TDocumentData document(store, type, version);
    DocumentFormulaEngine engine(document);
    document.setFormulaEngine(&engine);
    QStringList lines;
    try {
        fill(document, offset);
        document.FlushChanges();
        TReCalcDocument(document).RecalcDocument();
    } catch (const OrvaError &error) {
        lines.append(QStringLiteral("error: ") + error.message());
    }
    for (const DocumentFileValue &v : documentFileValues(document))
        lines.append(QStringLiteral("%1/%2.%3@%4:%5=%6")
                         .arg(v.formId, v.pageCode, v.tag)
                         .arg(v.sheet)
                         .arg(v.rowInSheet)
                         .arg(v.text));
    TDocumentTotalControl check(document, 0);
    lines.append(check.reportText());
    document.setFormulaEngine(nullptr);
    return lines;
}

// A script run with x, y and z bound to texts: the variables it set and its last expression's
// value, or its failure.
class BoundTexts : public CalcBoundValues
{
public:
    CalcValue boundValue(int binding) override { return CalcValue(texts.at(binding)); }
    QString CallFunction(const QString &call) override { return call; }

    QStringList texts;
};

QString scriptOutcome(const QString &script, const QStringList &values)
{
    BoundTexts bound;
    bound.texts = values;
    try {
        const CalcProgram program(QStringList { script }, [](const QString &name) {
            const int at = QStringList { "x", "y", "z" }.indexOf(name);
            return at;
        });
        CalcRunner runner(program, bound);
        QString outcome;
        // Twice with one runner: a second run starts afresh.
        for (int run = 0; run < 2; ++run) {
            runner.execute();
            for (int slot = 0; slot < program.slotCount(); ++slot)
                outcome += program.slotName(slot) + QLatin1Char('=')
                    + runner.slotValue(slot).text() + QLatin1Char('|');
            outcome += runner.result().value_or(QStringLiteral("-")) + QLatin1Char(';');
        }
        return outcome;
    } catch (const ECalcExcept &error) {
        return QStringLiteral("E:") + error.message();
    }
}

} // namespace

class TestNumberCode : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        TResourceStr::instance().setFolder(TempHome::bundledHome());
        TResourceStr::instance().SetLanguage(1251);
    }

    void cleanup() { CalcRunner::setNumberCodeEnabled(true); }

    // Whether a result stays a number is decided the same in registers as by keeps: on sums,
    // differences, products and quotients of short decimals and binary fractions, and around
    // the bounds of 10^-5, 10^17 and 10^18.
    void keepingInRegistersAgrees()
    {
        QRandomGenerator random(29);
        const auto decimal = [&] {
            const long double m = (long double)(random.generate64() % 2000000000000000000ULL)
                / (long double)(std::uint64_t(1) << (random.bounded(64)));
            const int places = random.bounded(0, 24);
            const long double scaled = std::rint(m) / std::pow(10.0L, places);
            return random.bounded(2) ? -scaled : scaled;
        };
        int kept = 0;
        for (int i = 0; i < 1000000; ++i) {
            const long double x = decimal();
            const long double y = decimal();
            for (const long double value : { x, x + y, x - y, x * y, y != 0 ? x / y : x,
                     x * 0.5L, std::ldexp(x, -random.bounded(20)), 1e17L - x, 1e18L - x,
                     1e-5L + x * 1e-20L, std::rint(x), x / 3 }) {
                const bool keeps = CalcValue::keeps(value);
                kept += keeps;
                QVERIFY2(CalcValue::keepsInline(value) == keeps,
                    qPrintable(QString::number(double(value), 'g', 20)));
            }
        }
        QVERIFY(kept > 1000000);
    }

    // A kept number's text, written in one go, is what the general format writes.
    void keptTextsAsGeneralFormat()
    {
        QRandomGenerator random(1829);
        int kept = 0;
        for (int i = 0; i < 300000; ++i) {
            const long double whole
                = (long double)(random.generate64() >> random.bounded(4, 64));
            const long double m = random.bounded(2) ? -whole : whole;
            const int places = random.bounded(0, 20);
            for (const long double value : { m / std::pow(10.0L, places),
                     std::ldexp(m, -random.bounded(1, 24)), m * 0.001L, m / 3 }) {
                if (!CalcValue::keeps(value))
                    continue;
                ++kept;
                const CalcValue number = CalcValue::fromNumber(value);
                QVERIFY(number.isNumber());
                QCOMPARE(number.text(), formatGeneral(value));
            }
        }
        QVERIFY(kept > 300000);
    }

    // The recorded scripts (every operator on numbers, number texts and other texts), with
    // their recorded values and with values of other kinds in their place.
    void recordedScriptsAlike()
    {
        QFile file(QStringLiteral(ORVA_TEST_FIXTURES "/evaluations.txt"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QStringList others { "0", "-0", "1e3", "0.1", "2.50", "abc", "", "-7", "1/3" };
        int lineNumber = 0;
        while (!file.atEnd()) {
            ++lineNumber;
            const QString line = QString::fromUtf8(file.readLine()).chopped(1);
            if (line.startsWith(QLatin1Char('#')))
                continue;
            const QStringList fields = line.split(QLatin1Char('\t'));
            QList<QStringList> valueSets { fields.mid(1, 3) };
            for (qsizetype i = 0; i < others.size(); ++i)
                valueSets.append({ others[i], others[(i + 3) % others.size()], fields[3] });
            for (const QStringList &values : valueSets) {
                CalcRunner::setNumberCodeEnabled(true);
                const QString withCode = scriptOutcome(fields[0], values);
                CalcRunner::setNumberCodeEnabled(false);
                const QString byNodes = scriptOutcome(fields[0], values);
                QVERIFY2(withCode == byNodes,
                    qPrintable(QStringLiteral("line %1 (%2): %3 / %4")
                                   .arg(lineNumber)
                                   .arg(values.join(QLatin1Char(',')), withCode, byNodes)));
            }
        }
    }

    // Shapes the number code treats apart: division by a power of two (done as a
    // multiplication), negation, nesting, a script of one assignment, assignments in a row.
    void numberShapesAlike()
    {
        const QStringList scripts { "Res = x / 4", "Res = x / 0.5 - y / 2", "Res = x / -8",
            "Res = x / 1024 * y", "Res = (x + y) / 2", "Res = -x / 2 + --y", "Res = -(x - x) / 4",
            "Res = x / 0.125 | 3", "v = x * 3; Res = v / 16 + z", "Res = x / 2 / 2 / 2 / 2",
            "Res = ((((x + 1) * 2 - 3) / 4 + 5) * 6 - 7) / 8", "IF x / 2 > y THEN Res = 1 ELSE Res = 2",
            "Res = x / 3", "Res = x * 0.1 + y * 0.2", "Res = x / 1e-3" };
        const QStringList values { "42", "2.5", "-7", "0", "0.1", "12.34", "1e3", "abc", "",
            "999999999999999999", "0.00001", "-0.5", "1.005" };
        for (const QString &script : scripts) {
            for (qsizetype i = 0; i < values.size(); ++i) {
                const QStringList bound { values[i], values[(i + 5) % values.size()],
                    values[(i + 7) % values.size()] };
                CalcRunner::setNumberCodeEnabled(true);
                const QString withCode = scriptOutcome(script, bound);
                CalcRunner::setNumberCodeEnabled(false);
                const QString byNodes = scriptOutcome(script, bound);
                QVERIFY2(withCode == byNodes,
                    qPrintable(script + QLatin1Char(' ') + bound.join(QLatin1Char(','))
                        + QStringLiteral(": ") + withCode + QStringLiteral(" / ") + byNodes));
            }
        }
    }

    void demoDocumentsAlike_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        TempHome home;
        TStore store(home.path());
        for (const TDocDefs &entry : store.ReadDocList())
            QTest::newRow(qPrintable(entry.type + QLatin1Char('.') + entry.version))
                << entry.type << entry.version;
    }
    void demoDocumentsAlike()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        TempHome home;
        TStore store(home.path());
        for (int offset = 0; offset < 5; ++offset) {
            CalcRunner::setNumberCodeEnabled(true);
            const QStringList withCode = outcome(store, type, version, offset);
            CalcRunner::setNumberCodeEnabled(false);
            const QStringList byNodes = outcome(store, type, version, offset);
            QCOMPARE(withCode, byNodes);
        }
    }
};

ORVA_REGISTER_TEST(TestNumberCode)
#include "tst_numbercode.moc"

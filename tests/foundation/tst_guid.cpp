/*
 * Checks the GUID text helpers. A fresh GUID comes out in braced upper-case form and survives
 * parsing and reformatting unchanged. The table fixes which texts isGuidText accepts, and each
 * accepted text is formatted back in upper case.
 */
#include "foundation/guid.h"

#include "testregistry.h"

#include <QTest>

using namespace orva;

class TestGuid : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newGuidIsRegistryForm()
    {
        const QString text = newGuidText();
        // 38 is 32 hex digits, four dashes and two braces.
        QCOMPARE(text.size(), 38);
        QCOMPARE(text, text.toUpper());
        QVERIFY(isGuidText(text));
        // Dereferenced without a check because isGuidText has just accepted the text.
        QCOMPARE(guidText(*parseGuid(text)), text);
    }

    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("upper") << "{8B0D3C42-5A21-4F7E-9A10-0C1D2E3F4A5B}" << true;
        QTest::newRow("lower is read") << "{8b0d3c42-5a21-4f7e-9a10-0c1d2e3f4a5b}" << true;
        QTest::newRow("no braces") << "8B0D3C42-5A21-4F7E-9A10-0C1D2E3F4A5B" << false;
        QTest::newRow("one brace") << "{8B0D3C42-5A21-4F7E-9A10-0C1D2E3F4A5B" << false;
        QTest::newRow("not hex") << "{8B0D3C42-5A21-4F7E-9A10-0C1D2E3F4A5G}" << false;
        QTest::newRow("dash out of place") << "{8B0D3C4-25A21-4F7E-9A10-0C1D2E3F4A5B}" << false;
        QTest::newRow("non-ASCII digit") << "{8B0D3C42-5A21-4F7E-9A10-0C1D2E3F4A5\u0663}" << false;
        QTest::newRow("trailing text") << "{8B0D3C42-5A21-4F7E-9A10-0C1D2E3F4A5B}x" << false;
        QTest::newRow("surrounding blanks") << " {8B0D3C42-5A21-4F7E-9A10-0C1D2E3F4A5B} " << false;
        QTest::newRow("path in disguise") << "{../../../etc/passwd}" << false;
        QTest::newRow("empty") << "" << false;
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(isGuidText(text), valid);
        // Lower case is accepted on input, but guidText writes upper case, so the round trip is
        // compared with the upper-cased text.
        if (valid)
            QCOMPARE(guidText(*parseGuid(text)), text.toUpper());
    }
};

ORVA_REGISTER_TEST(TestGuid)
#include "tst_guid.moc"

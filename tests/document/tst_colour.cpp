/*
 * Table-driven tests of colour parsing. colourFromText turns a colour name in any case, a "$"
 * hexadecimal text or a decimal text into an optional 32-bit value. The channel helpers then split
 * a value whose lowest byte is red.
 */
#include "document/colour.h"

#include "testregistry.h"

#include <QTest>

using namespace orva;

// Colours of the page files: names, "$" hexadecimal and decimal, blue-green-red.
class TestColour : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives a text, whether it must parse and the value expected; invalid rows carry 0,
    // which is never compared.
    void colourFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<uint>("value");
        QTest::newRow("name") << "clNavy" << true << 0x800000u;
        QTest::newRow("name in any case") << "CLWHITE" << true << 0xFFFFFFu;
        QTest::newRow("hexadecimal, red last") << "$000000FF" << true << 0xFFu;
        QTest::newRow("hexadecimal with blanks") << " $00F0F0F0 " << true << 0xF0F0F0u;
        QTest::newRow("decimal") << "32768" << true << 32768u;
        QTest::newRow("system colour") << "clBtnFace" << true << 0xFF00000Fu;
        QTest::newRow("unknown name") << "blue" << false << 0u;
        QTest::newRow("empty") << "" << false << 0u;
        // Nine hexadecimal digits do not fit in 32 bits, so the text is refused rather than
        // truncated.
        QTest::newRow("beyond 32 bits") << "$1FFFFFFFF" << false << 0u;
        QTest::newRow("bad hexadecimal") << "$00GG0000" << false << 0u;
    }
    void colourFromText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(uint, value);
        const auto colour = orva::colourFromText(text);
        // has_value must equal valid exactly, so accepting bad text fails here just as rejecting
        // good text does.
        QCOMPARE(colour.has_value(), valid);
        if (valid)
            QCOMPARE(*colour, value);
    }

    void channels()
    {
        // Dereferenced without a check, so the test relies on this literal parsing.
        const quint32 value = *orva::colourFromText(QStringLiteral("$00102030"));
        // With red in the lowest byte, $00102030 gives red 0x30, green 0x20 and blue 0x10.
        QCOMPARE(colourRed(value), 0x30);
        QCOMPARE(colourGreen(value), 0x20);
        QCOMPARE(colourBlue(value), 0x10);
    }
};

ORVA_REGISTER_TEST(TestColour)
#include "tst_colour.moc"

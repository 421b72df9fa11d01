/*
 * Checks the Adler-32 update routine against fixed checksums. It also checks that the routine
 * chains: the result of one call, passed as the start of a second call over the rest of the data,
 * must equal one call over all of it.
 */
#include "repository/adler32.h"

#include "testregistry.h"

#include <QTest>

using namespace orva;

class TestAdler32 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void knownValues_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<quint32>("checksum");
        // An empty update must return 1, so the starting value comes back unchanged when there are
        // no bytes.
        QTest::newRow("empty keeps the start") << QByteArray() << quint32(1);
        QTest::newRow("reference text") << QByteArray("Wikipedia") << quint32(0x11E60398);
        QTest::newRow("type and version") << QByteArray("d110.00.19") << quint32(0x0C6C021D);
    }

    void knownValues()
    {
        QFETCH(QByteArray, data);
        QFETCH(quint32, checksum);
        QCOMPARE(LibAdler32Update(kAdler32Initial, data), checksum);
    }

    void piecesGiveTheWholeResult_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("split");
        QTest::newRow("two halves") << 1000 << 500;
        QTest::newRow("uneven") << 7777 << 1;
        // The long input and odd split point check that chaining still agrees when the running
        // sums cover many thousands of bytes.
        QTest::newRow("beyond one block of the sums") << 200000 << 5553;
    }

    void piecesGiveTheWholeResult()
    {
        QFETCH(int, size);
        QFETCH(int, split);
        QByteArray data(size, Qt::Uninitialized);
        // 131 is odd, so each run of 256 consecutive bytes holds every byte value once: i = 0
        // gives 7, i = 1 gives 138.
        for (int i = 0; i < size; ++i)
            data[i] = char((i * 131 + 7) & 0xff);
        const quint32 whole = LibAdler32Update(kAdler32Initial, data);
        const quint32 pieces = LibAdler32Update(
            LibAdler32Update(kAdler32Initial, data.left(split)), data.mid(split));
        QCOMPARE(pieces, whole);
    }
};

ORVA_REGISTER_TEST(TestAdler32)
#include "tst_adler32.moc"

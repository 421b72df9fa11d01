#include "foundation/cp1251.h"

#include "testregistry.h"

#include <QTest>

using namespace orva;

class TestCp1251 : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << "d101.06 {A-1}" << QByteArray("d101.06 {A-1}");
        QTest::newRow("russian") << QString::fromUtf8("Привет, Юля")
                                 << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2, \xDE\xEB\xFF");
        QTest::newRow("yo and number sign")
            << QString::fromUtf8("Ёё№") << QByteArray("\xA8\xB8\xB9");
        QTest::newRow("quotes dashes euro")
            << QString::fromUtf8("«—»€") << QByteArray("\xAB\x97\xBB\x88");
        QTest::newRow("ukrainian and serbian")
            << QString::fromUtf8("ЇіЂџ") << QByteArray("\xAF\xB3\x80\x9F");
        QTest::newRow("kazakh letters have none") << QString::fromUtf8("әҚ") << QByteArray("??");
        QTest::newRow("latin accents have none") << QString::fromUtf8("é") << QByteArray("?");
        QTest::newRow("emoji is one character") << QString::fromUtf8("a😀b") << QByteArray("a?b");
    }

    void encode()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toCp1251(text), bytes);
    }

    void everyByteRoundTrips()
    {
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(char(i));
        const QString text = fromCp1251(all);
        QCOMPARE(text.size(), 256);
        QCOMPARE(toCp1251(text), all);
        QCOMPARE(text.at(0xC0), QChar(0x0410));
        QCOMPARE(text.at(0xFF), QChar(0x044F));
    }

    void decodeEither_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString russian = QString::fromUtf8("Юля, ёж");
        QTest::newRow("utf-8") << russian.toUtf8() << russian;
        QTest::newRow("windows-1251") << toCp1251(russian) << russian;
        QTest::newRow("kazakh in utf-8")
            << QString::fromUtf8("әҚ").toUtf8() << QString::fromUtf8("әҚ");
        // One stray byte makes the whole text Windows-1251, not UTF-8 with a hole in it.
        QTest::newRow("utf-8 with one bad byte")
            << QByteArray("\xD0\xAE\xFF") << QString::fromUtf8("Р®я");
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void decodeEither()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(decodeUtf8OrCp1251(bytes), text);
    }
};

ORVA_REGISTER_TEST(TestCp1251)
#include "tst_cp1251.moc"

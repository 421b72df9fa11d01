#include "delivery/kortproto.h"

#include "testregistry.h"

#include <QTest>
#include <QtEndian>

using namespace orva;
using namespace orva::kortproto;

namespace {

QByteArray be32(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

QByteArray be16(quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 2);
}

TDSMessage sampleMessage()
{
    TDSMessage message;
    message.MsgID = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
    message.DateTime = QStringLiteral("20250314101500");
    message.MsgType = QStringLiteral("rn-doc");
    message.Version = QStringLiteral("1");
    message.DocID = QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}");
    message.From = { QStringLiteral("C=KZ;O=FISKO3;CN=600400123456"), QStringLiteral("is-orva-client"),
                     QStringLiteral("s-tax-payer"), {} };
    message.To = { QStringLiteral("C=KZ;O=FISKO3;CN=REPORT"), QStringLiteral("is-orva-server"),
                   QStringLiteral("s-isorvaserver-doc"), QStringLiteral("Налоговый орган") };
    message.Sign = true;
    message.Log = true;
    message.SetPriority(9);
    message.SetCompressLevel(10);
    message.SetNotify(3);
    message.SetBody(QByteArray("<a>\0\xD3\x98\0</a>", 11));
    return message;
}

} // namespace

class TestKortProto : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void messageRoundTrip()
    {
        const TDSMessage message = sampleMessage();
        Frame frame(Kind::Request, Op::Put, 7);
        putMessage(frame, message);
        FrameDecoder decoder;
        QVERIFY(decoder.feed(encodeFrame(frame)));
        Frame decoded;
        QVERIFY(decoder.next(decoded));
        QCOMPARE(decoded.kind, Kind::Request);
        QCOMPARE(decoded.operation(), Op::Put);
        QCOMPARE(decoded.seq, 7u);
        QCOMPARE(takeMessage(decoded), message);
        QVERIFY(!decoder.next(decoded));
    }

    // Frames arrive in pieces of any size, several in one read.
    void splitAnywhere()
    {
        Frame a(Kind::Event, Op::EventNewMessage, 0);
        a.set("inbox", qint64(3));
        Frame b(Kind::Reply, Op::Get, 9);
        putMessage(b, sampleMessage());
        const QByteArray stream = encodeFrame(a) + encodeFrame(b) + encodeFrame(a);
        for (int chunk : { 1, 2, 3, 5, 7, 64, int(stream.size()) }) {
            FrameDecoder decoder;
            for (qsizetype at = 0; at < stream.size(); at += chunk)
                QVERIFY(decoder.feed(stream.constData() + at, qMin<qsizetype>(chunk, stream.size() - at)));
            Frame frame;
            QVERIFY(decoder.next(frame));
            QCOMPARE(frame.number("inbox"), 3);
            QVERIFY(decoder.next(frame));
            QCOMPARE(takeMessage(frame), sampleMessage());
            QVERIFY(decoder.next(frame));
            QVERIFY(!decoder.next(frame));
            QCOMPARE(decoder.buffered(), 0);
        }
    }

    void broken_data()
    {
        QTest::addColumn<QByteArray>("stream");
        const QByteArray head = QByteArray(1, char(Kind::Request)) + be16(quint16(Op::Get)) + be32(1);
        QTest::newRow("declared length over the cap") << be32(kMaxFrameSize + 1) + QByteArray(16, 'x');
        QTest::newRow("length 0") << be32(0);
        QTest::newRow("shorter than a header") << be32(3) + QByteArray("abc");
        QTest::newRow("unknown kind")
            << be32(9) + QByteArray(1, char(9)) + be16(1) + be32(1) + be16(0);
        QTest::newRow("field count beyond the payload")
            << be32(9) + head + be16(1);
        QTest::newRow("value longer than the payload")
            << be32(9 + 2 + 1 + 4) + head + be16(1) + be16(1) + "k" + be32(1000);
        QTest::newRow("empty key") << be32(9 + 2 + 4) + head + be16(1) + be16(0) + be32(0);
        QTest::newRow("bytes after the last field")
            << be32(9 + 1) + head + be16(0) + "x";
        QTest::newRow("too many fields") << be32(9) + head + be16(kMaxFields + 1);
        QTest::newRow("text garbage") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    }

    void broken()
    {
        QFETCH(QByteArray, stream);
        FrameDecoder decoder;
        const bool ok = decoder.feed(stream);
        QVERIFY(!ok);
        QVERIFY(decoder.failed());
        QVERIFY(!decoder.error().isEmpty());
        // Nothing of a refused frame is kept, and nothing more is taken.
        QVERIFY(decoder.buffered() <= stream.size());
        QVERIFY(!decoder.feed(encodeFrame(Frame(Kind::Request, Op::Get, 1))));
        Frame frame;
        QVERIFY(!decoder.next(frame));
    }

    void oversizedFrameRefusedBeforeItsBytes()
    {
        FrameDecoder decoder(1024);
        Frame big(Kind::Request, Op::Put, 1);
        big.set("body", QByteArray(2048, 'x'));
        const QByteArray bytes = encodeFrame(big);
        QVERIFY(!decoder.feed(bytes.left(4)));
        QCOMPARE(decoder.buffered(), 0);
    }

    void socketPathsDifferPerHome()
    {
        const QString a = socketPathForHome(QStringLiteral("/tmp/home-a"));
        QCOMPARE(socketPathForHome(QStringLiteral("/tmp/home-a/")), a);
        QVERIFY(a != socketPathForHome(QStringLiteral("/tmp/home-b")));
        QVERIFY(a.endsWith(QLatin1String(".sock")));
        // sun_path holds 108 bytes.
        QVERIFY(a.toUtf8().size() < 100);
    }
};

ORVA_REGISTER_TEST(TestKortProto)
#include "tst_kortproto.moc"

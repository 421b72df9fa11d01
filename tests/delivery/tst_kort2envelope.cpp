// The version 2 envelope: what the writer puts in the header, what the parser takes from an
// envelope (and only from it), and bodies that are binary or larger than any text limit.

#include "delivery/kort2envelope.h"

#include "testregistry.h"

#include <QTest>

using namespace orva;
using namespace orva::kort2;

namespace {

TDSMessage addressed(const QByteArray &body)
{
    TDSMessage message;
    message.DateTime = QStringLiteral("20261214093000");
    message.From = { QStringLiteral("C=KZ;O=FISKO3;CN=581011005124"), QStringLiteral("orva"),
        QStringLiteral("s-tax-payer"), {} };
    message.To = { QStringLiteral("C=KZ;O=FISKO3;CN=REPORT"), QStringLiteral("is-orva-server"),
        QStringLiteral("s-isorvaserver-doc"), {} };
    message.SetBody(body);
    return message;
}

QByteArray attributeOf(const QByteArray &envelope, const QByteArray &name)
{
    const QByteArray head = envelope.left(envelope.indexOf('>'));
    const qsizetype at = head.indexOf(' ' + name + "=\"");
    if (at < 0)
        return "(absent)";
    const qsizetype start = at + name.size() + 3;
    return head.mid(start, head.indexOf('"', start) - start);
}

} // namespace

class TestKort2Envelope : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void header_data()
    {
        QTest::addColumn<bool>("sign");
        QTest::addColumn<bool>("encrypt");
        QTest::addColumn<int>("notify");
        QTest::addColumn<int>("compress");
        QTest::addColumn<bool>("log");
        QTest::addColumn<QByteArray>("crypto");
        QTest::addColumn<QByteArray>("notifyText");
        QTest::addColumn<QByteArray>("compressText");
        QTest::addColumn<int>("notifyRead"); // what the parser makes of it
        QTest::newRow("sign and encrypt")
            << true << true << 0 << 0 << false << QByteArray("sign_crypt") << QByteArray("none")
            << QByteArray("n") << 0;
        QTest::newRow("sign only") << true << false << 1 << 0 << false << QByteArray("sign_only")
                                   << QByteArray("sent") << QByteArray("n") << 1;
        QTest::newRow("encrypt without sign")
            << false << true << 2 << 9 << true << QByteArray("none") << QByteArray("delivered")
            << QByteArray("y") << 2;
        QTest::newRow("neither") << false << false << 3 << 1 << true << QByteArray("none")
                                 << QByteArray("both") << QByteArray("y") << 3;
    }

    void header()
    {
        QFETCH(bool, sign);
        QFETCH(bool, encrypt);
        QFETCH(int, notify);
        QFETCH(int, compress);
        QFETCH(bool, log);
        QFETCH(QByteArray, crypto);
        QFETCH(QByteArray, notifyText);
        QFETCH(QByteArray, compressText);
        QFETCH(int, notifyRead);
        TDSMessage message = addressed("<document type=\"rn-doc\" version=\"1\" id=\"{D}\"/>");
        message.Sign = sign;
        message.Encrypt = encrypt;
        message.SetNotify(notify);
        message.SetCompressLevel(compress);
        message.Log = log;
        const QByteArray envelope = writeEnvelope(message);
        QCOMPARE(attributeOf(envelope, "crypto"), crypto);
        QCOMPARE(attributeOf(envelope, "notify"), notifyText);
        QCOMPARE(attributeOf(envelope, "compress"), compressText);
        QCOMPARE(attributeOf(envelope, "log"), QByteArray(log ? "y" : "n"));

        ParsedEnvelope parsed;
        QString error;
        QVERIFY2(parseEnvelope(envelope, parsed, &error), qPrintable(error));
        QCOMPARE(parsed.message.Sign, sign);
        QCOMPARE(parsed.message.Encrypt, sign && encrypt);
        QCOMPARE(int(parsed.message.Notify()), notifyRead);
        QCOMPARE(parsed.message.Log, log);
    }

    void exactLayout()
    {
        TDSMessage message = addressed("BODY");
        message.From.Application = QStringLiteral("a\"b&<c>");
        message.To.Session = QStringLiteral("строка\r\n");
        const QByteArray expected
            = "<message datetime=\"20261214093000\" crypto=\"none\" notify=\"none\" compress=\"n\" "
              "log=\"n\">\r\n"
              "<from client=\"C=KZ;O=FISKO3;CN=581011005124\" "
              "application=\"a&quot;b&amp;&lt;c&gt;\" session=\"s-tax-payer\"/>\r\n"
              "<to client=\"C=KZ;O=FISKO3;CN=REPORT\" application=\"is-orva-server\" session=\""
            + QStringLiteral("строка").toUtf8() + "&#13;&#10;\"/>\r\nBODY\r\n</message>\r\n";
        QCOMPARE(writeEnvelope(message), expected);
        ParsedEnvelope parsed;
        QVERIFY(parseEnvelope(expected, parsed));
        QCOMPARE(parsed.message.From, message.From);
        QCOMPARE(parsed.message.To, message.To);
        QCOMPARE(parsed.body, QByteArray("BODY"));

        // A byte-order mark after an escaped character is text, not a mark to drop.
        message.From.Client = QStringLiteral("a\n") + QChar(0xFEFF) + QStringLiteral("b");
        QVERIFY(parseEnvelope(writeEnvelope(message), parsed));
        QCOMPARE(parsed.message.From.Client, message.From.Client);
    }

    // Writing clamps as the message does: Notify 5 cannot be stored, so a raw 5 is "none" too.
    void notifyOutOfRange()
    {
        QCOMPARE(notifyText(5), QByteArray("none"));
        QCOMPARE(notifyText(-1), QByteArray("none"));
        TDSMessage message = addressed("x");
        message.SetNotify(5);
        QCOMPARE(attributeOf(writeEnvelope(message), "notify"), QByteArray("none"));
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("dateTime");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("docId");
        QTest::addColumn<QByteArray>("body");
        const QByteArray addresses = "<from client=\"F\" application=\"fa\" session=\"fs\"/>\r\n"
                                     "<to client=\"T\" application=\"ta\" session=\"ts\"/>\r\n";
        QTest::newRow("all fields")
            << "<message datetime=\"20261214\" crypto=\"none\">\r\n" + addresses
                + "<document type=\"rn-confirm\" version=\"2\" "
                  "id=\"{A}\"><x/></document>\r\n</message>\r\n"
            << "20261214"
            << "rn-confirm"
            << "2"
            << "{A}"
            << QByteArray("<document type=\"rn-confirm\" version=\"2\" id=\"{A}\"><x/></document>");
        QTest::newRow("no datetime")
            << "<message crypto=\"none\">\r\n" + addresses
                + "<document type=\"rn-refuse\" version=\"3\" id=\"{B}\"/>\r\n</message>\r\n"
            << ""
            << "rn-refuse"
            << "3"
            << "{B}" << QByteArray("<document type=\"rn-refuse\" version=\"3\" id=\"{B}\"/>");
        QTest::newRow("no id on document")
            << "<message datetime=\"1\">\r\n" + addresses
                + "<?xml version=\"1.0\"?>\n<!-- c --><document type=\"krt-note\" "
                  "version=\"1\"/>\r\n</message>\r\n"
            << "1"
            << "krt-note"
            << "1"
            << ""
            << QByteArray("<?xml version=\"1.0\"?>\n<!-- c --><document type=\"krt-note\" "
                          "version=\"1\"/>");
        QTest::newRow("document inside a message body")
            << "<message>\r\n" + addresses
                + "<message><document type=\"krt-note\" id=\"{N}\"><referdoc "
                  "id=\"{M}\"/></document></message>\r\n</message>\r\n"
            << ""
            << "krt-note"
            << ""
            << "{N}"
            << QByteArray("<message><document type=\"krt-note\" id=\"{N}\"><referdoc "
                          "id=\"{M}\"/></document></message>");
        QTest::newRow("document after the addresses of a message body")
            << "<message>\r\n" + addresses
                + "<message a=\"1\">\r\n<from client=\"x\"/>\r\n<to client=\"y\"/>\r\n<document "
                  "type=\"rn-doc\" version=\"20\" id=\"{R}\"/></message>\r\n</message>\r\n"
            << ""
            << "rn-doc"
            << "20"
            << "{R}"
            << QByteArray(
                   "<message a=\"1\">\r\n<from client=\"x\"/>\r\n<to client=\"y\"/>\r\n<document "
                   "type=\"rn-doc\" version=\"20\" id=\"{R}\"/></message>");
        QTest::newRow("body that is no document")
            << "<message>\r\n" + addresses + "plain\r\n</message>\r\n"
            << ""
            << ""
            << ""
            << "" << QByteArray("plain");
        QTest::newRow("empty body") << "<message>\r\n" + addresses + "\r\n</message>\r\n"
                                    << ""
                                    << ""
                                    << ""
                                    << "" << QByteArray();
        // A document element after the closing tag is outside the envelope.
        QTest::newRow("nothing after the end")
            << "<message>\r\n" + addresses + "x\r\n</message>\r\n\0\0"
            << ""
            << ""
            << ""
            << "" << QByteArray("x");
        QTest::newRow("LF line ends") << "<message datetime=\"2\">\n"
                + QByteArray(addresses).replace("\r\n", "\n") + "y\n</message>\n"
                                      << "2"
                                      << ""
                                      << ""
                                      << "" << QByteArray("y");
    }

    void parse()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, dateTime);
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QString, docId);
        QFETCH(QByteArray, body);
        ParsedEnvelope parsed;
        QString error;
        QVERIFY2(parseEnvelope(text, parsed, &error), qPrintable(error));
        QCOMPARE(parsed.message.DateTime, dateTime);
        QCOMPARE(parsed.message.MsgType, type);
        QCOMPARE(parsed.message.Version, version);
        QCOMPARE(parsed.message.DocID, docId);
        QCOMPARE(parsed.body, body);
        QCOMPARE(parsed.message.From, (TAddress { "F", "fa", "fs", {} }));
        QCOMPARE(parsed.message.To, (TAddress { "T", "ta", "ts", {} }));

        // Written back, it reads the same.
        TDSMessage message = parsed.message;
        message.SetBody(parsed.body);
        ParsedEnvelope again;
        QVERIFY(parseEnvelope(writeEnvelope(message), again));
        QCOMPARE(again.body, parsed.body);
        QCOMPARE(again.message.MsgType, type);
        QCOMPARE(again.message.DocID, docId);
        QCOMPARE(again.message.From, parsed.message.From);
    }

    void refused_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QByteArray() << "does not begin with <message>";
        QTest::newRow("other root")
            << QByteArray("<notify datetime=\"1\"/>") << "does not begin with <message>";
        QTest::newRow("no end") << QByteArray("<message>\r\n<from client=\"a\"/>\r\nbody")
                                << "does not end with </message>";
        QTest::newRow("cut in a tag") << QByteArray("<message datetime=\"1") << "does not end";
        QTest::newRow("from twice")
            << QByteArray("<message>\r\n<from client=\"a\"/>\r\n<from client=\"b\"/>\r\n</message>")
            << "twice";
        QTest::newRow("from not empty")
            << QByteArray("<message>\r\n<from client=\"a\">x</from>\r\n</message>")
            << "empty element";
        QTest::newRow("attribute twice")
            << QByteArray("<message log=\"y\" log=\"n\">\r\n</message>") << "twice";
        QTest::newRow("unquoted") << QByteArray("<message log=y>\r\n</message>") << "not quoted";
    }

    void refused()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, reason);
        ParsedEnvelope parsed;
        QString error;
        QVERIFY(!parseEnvelope(text, parsed, &error));
        QVERIFY2(error.contains(reason), qPrintable(error));
    }

    // What the daemon shows a version 2 client: a content whose document says what the message
    // is stays as it is; any other is framed by a document that says it.
    void documentBody_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("unchanged");
        QTest::newRow("matching document")
            << QByteArray("<document type=\"rn-confirm\" version=\"2\" id=\"{D}\"/>") << true;
        QTest::newRow("no id") << QByteArray(
            "<?xml version=\"1.0\"?><document type=\"rn-confirm\" version=\"2\"/>")
                               << false;
        QTest::newRow("other root") << QByteArray("<reports><document/></reports>") << false;
        QTest::newRow("binary") << QByteArray("\x30\x82\0\x01", 4) << false;
    }

    void documentBody()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, unchanged);
        TDSMessage message;
        message.MsgType = QStringLiteral("rn-confirm");
        message.Version = QStringLiteral("2");
        message.DocID = QStringLiteral("{D}");
        const QByteArray body = documentBodyFor(message, content);
        QCOMPARE(body == content, unchanged);
        QVERIFY(!body.contains("<?xml"));
        const DocumentHeader header = documentHeaderOf(body);
        QVERIFY(header.found);
        QCOMPARE(header.type, message.MsgType);
        QCOMPARE(header.version, message.Version);
        QCOMPARE(header.id, message.DocID);
    }

    void binaryBodyRoundTrips()
    {
        static const char raw[] = "\0<document type=\"x\"/>\0\r\n</message>\r\n\0";
        QByteArray body(raw, sizeof(raw) - 1);
        body.prepend("\xFF\xFE");
        const TDSMessage message = addressed(body);
        ParsedEnvelope parsed;
        QVERIFY(parseEnvelope(writeEnvelope(message), parsed));
        QCOMPARE(parsed.body.size(), body.size());
        QCOMPARE(parsed.body, body);
        QCOMPARE(parsed.message.MsgType, QString()); // not a document at the start of the body
    }

    // Past the size where older clients appended a zero byte: nothing is appended, nothing cut,
    // and the envelope costs one buffer beside the body.
    void largeBodyIsWhole()
    {
        constexpr qsizetype size = 120LL * 1024 * 1024;
        QByteArray body(size, 'a');
        for (qsizetype i = 0; i < size; i += 4093)
            body[i] = char(i % 251); // zero bytes among them
        const TDSMessage message = addressed(std::move(body));
        QByteArray envelope = writeEnvelope(message);
        QVERIFY(envelope.endsWith("\r\n</message>\r\n"));
        QCOMPARE(envelope.size(),
            envelopeHead(message).size() + size + qsizetype(sizeof(kEnvelopeTail)) - 1);
        ParsedEnvelope parsed;
        QVERIFY(parseEnvelope(std::move(envelope), parsed));
        QCOMPARE(parsed.body.size(), size);
        QVERIFY(parsed.body == message.Body());
    }
};

ORVA_REGISTER_TEST(TestKort2Envelope)
#include "tst_kort2envelope.moc"

#include "delivery/kort2envelope.h"

#include <QList>
#include <QPair>
#include <QStringDecoder>

namespace orva::kort2 {

namespace {

constexpr qint64 kTailTagSize = 10; // "</message>"

void appendEscaped(QByteArray &out, const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        // Line breaks and tabs stay what they are instead of becoming blanks when read back.
        case '\r':
            out += "&#13;";
            break;
        case '\n':
            out += "&#10;";
            break;
        case '\t':
            out += "&#9;";
            break;
        default:
            out += c;
        }
    }
}

void appendAttribute(QByteArray &out, const char *name, const QString &value)
{
    out += ' ';
    out += name;
    out += "=\"";
    appendEscaped(out, value);
    out += '"';
}

void appendAddress(QByteArray &out, const char *element, const TAddress &address)
{
    out += '<';
    out += element;
    appendAttribute(out, "client", address.Client);
    appendAttribute(out, "application", address.Application);
    appendAttribute(out, "session", address.Session);
    out += "/>\r\n";
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
        || c == ':' || c == '-' || c == '.';
}

// UTF-8 as it stands: a byte-order mark inside a value is a character like any other.
QString decodeUtf8(const char *data, qint64 size)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(data, size));
}

// Replaces the five entities and character references; anything else stays as written.
QString unescape(const char *data, qint64 size)
{
    const QString text = decodeUtf8(data, size);
    if (!text.contains(QLatin1Char('&')))
        return text;
    const QStringView view(text);
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < view.size()) {
        const qsizetype amp = view.indexOf(QLatin1Char('&'), i);
        const qsizetype semi = amp < 0 ? -1 : view.indexOf(QLatin1Char(';'), amp);
        if (amp < 0 || semi < 0) {
            out += view.mid(i);
            break;
        }
        out += view.mid(i, amp - i);
        const QStringView name = view.mid(amp + 1, semi - amp - 1);
        QString replacement;
        if (name == u"amp")
            replacement = QStringLiteral("&");
        else if (name == u"lt")
            replacement = QStringLiteral("<");
        else if (name == u"gt")
            replacement = QStringLiteral(">");
        else if (name == u"quot")
            replacement = QStringLiteral("\"");
        else if (name == u"apos")
            replacement = QStringLiteral("'");
        else if (name.startsWith(QLatin1Char('#')) && name.size() > 1 && name.size() <= 10) {
            bool ok = false;
            const uint code
                = name.at(1) == QLatin1Char('x') ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t c = code;
                replacement = QString::fromUcs4(&c, 1);
            }
        }
        if (replacement.isNull())
            out += view.mid(amp, semi - amp + 1);
        else
            out += replacement;
        i = semi + 1;
    }
    return out;
}

struct Tag
{
    QByteArray name;
    QList<QPair<QByteArray, QString>> attributes;
    bool selfClosing = false;

    QString value(const char *attribute, bool *present = nullptr) const
    {
        for (const auto &[key, text] : attributes) {
            if (key == attribute) {
                if (present)
                    *present = true;
                return text;
            }
        }
        if (present)
            *present = false;
        return {};
    }
};

// A cursor over bytes that reads start tags and the blanks, declarations and comments between
// them. Nothing is read past `size`.
class Scanner
{
public:
    Scanner(const char *data, qint64 size)
        : m_data(data)
        , m_size(size)
    {
    }

    qint64 pos() const { return m_pos; }
    bool atEnd() const { return m_pos >= m_size; }
    bool startsWith(const char *text) const
    {
        const qint64 length = qint64(qstrlen(text));
        return m_size - m_pos >= length && memcmp(m_data + m_pos, text, size_t(length)) == 0;
    }
    // "<name" followed by a blank, "/" or ">".
    bool atTag(const char *name) const
    {
        const qint64 length = qint64(qstrlen(name));
        if (m_size - m_pos < length + 2 || m_data[m_pos] != '<'
            || memcmp(m_data + m_pos + 1, name, size_t(length)) != 0)
            return false;
        const char next = m_data[m_pos + 1 + length];
        return isBlank(next) || next == '/' || next == '>';
    }
    void skipBlanks()
    {
        while (m_pos < m_size && isBlank(m_data[m_pos]))
            ++m_pos;
    }
    void skipLineBreak()
    {
        if (startsWith("\r\n"))
            m_pos += 2;
        else if (startsWith("\n"))
            ++m_pos;
    }
    // Blanks, a byte-order mark, the XML declaration, processing instructions and comments.
    bool skipProlog()
    {
        if (startsWith("\xEF\xBB\xBF"))
            m_pos += 3;
        for (;;) {
            skipBlanks();
            const char *end = startsWith("<?") ? "?>" : startsWith("<!--") ? "-->" : nullptr;
            if (!end)
                return true;
            const qint64 found = QByteArray::fromRawData(m_data, m_size).indexOf(end, m_pos);
            if (found < 0)
                return false;
            m_pos = found + qint64(qstrlen(end));
        }
    }

    bool readTag(Tag &tag, QString &error)
    {
        tag = {};
        if (atEnd() || m_data[m_pos] != '<')
            return fail(error, QStringLiteral("a tag was expected"));
        ++m_pos;
        while (m_pos < m_size && isNameChar(m_data[m_pos]))
            tag.name += m_data[m_pos++];
        if (tag.name.isEmpty())
            return fail(error, QStringLiteral("a tag has no name"));
        for (;;) {
            const qint64 before = m_pos;
            skipBlanks();
            if (atEnd())
                return fail(error,
                    QStringLiteral("the tag <%1> does not end").arg(QString::fromLatin1(tag.name)));
            if (m_data[m_pos] == '>') {
                ++m_pos;
                return true;
            }
            if (startsWith("/>")) {
                m_pos += 2;
                tag.selfClosing = true;
                return true;
            }
            if (m_pos == before)
                return fail(error, QStringLiteral("a blank is missing before an attribute"));
            QByteArray name;
            while (m_pos < m_size && isNameChar(m_data[m_pos]))
                name += m_data[m_pos++];
            if (name.isEmpty())
                return fail(error,
                    QStringLiteral("unexpected byte in the tag <%1>")
                        .arg(QString::fromLatin1(tag.name)));
            skipBlanks();
            if (atEnd() || m_data[m_pos] != '=')
                return fail(error,
                    QStringLiteral("the attribute %1 has no value").arg(QString::fromLatin1(name)));
            ++m_pos;
            skipBlanks();
            if (atEnd() || (m_data[m_pos] != '"' && m_data[m_pos] != '\''))
                return fail(error,
                    QStringLiteral("the value of %1 is not quoted").arg(QString::fromLatin1(name)));
            const char quote = m_data[m_pos++];
            const qint64 start = m_pos;
            while (m_pos < m_size && m_data[m_pos] != quote) {
                if (m_data[m_pos] == '<')
                    return fail(error,
                        QStringLiteral("\"<\" in the value of %1").arg(QString::fromLatin1(name)));
                ++m_pos;
            }
            if (atEnd())
                return fail(error,
                    QStringLiteral("the value of %1 does not end").arg(QString::fromLatin1(name)));
            for (const auto &attribute : std::as_const(tag.attributes))
                if (attribute.first == name)
                    return fail(error,
                        QStringLiteral("the attribute %1 is given twice")
                            .arg(QString::fromLatin1(name)));
            tag.attributes.append({ name, unescape(m_data + start, m_pos - start) });
            ++m_pos;
        }
    }

private:
    bool fail(QString &error, const QString &what)
    {
        error = what + QStringLiteral(" (byte %1)").arg(m_pos);
        return false;
    }

    const char *m_data;
    qint64 m_size;
    qint64 m_pos = 0;
};

bool failWith(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QByteArray cryptoText(bool sign, bool encrypt)
{
    if (sign && encrypt)
        return QByteArrayLiteral("sign_crypt");
    return sign ? QByteArrayLiteral("sign_only") : QByteArrayLiteral("none");
}

QByteArray notifyText(int notify)
{
    switch (notify) {
    case 1:
        return QByteArrayLiteral("sent");
    case 2:
        return QByteArrayLiteral("delivered");
    case 3:
        return QByteArrayLiteral("both");
    default:
        return QByteArrayLiteral("none");
    }
}

QByteArray envelopeHead(const TDSMessage &message)
{
    QByteArray out = QByteArrayLiteral("<message");
    appendAttribute(out, "datetime", message.DateTime);
    appendAttribute(out, "crypto", QString::fromLatin1(cryptoText(message.Sign, message.Encrypt)));
    appendAttribute(out, "notify", QString::fromLatin1(notifyText(message.Notify())));
    appendAttribute(
        out, "compress", message.CompressLevel() != 0 ? QStringLiteral("y") : QStringLiteral("n"));
    appendAttribute(out, "log", message.Log ? QStringLiteral("y") : QStringLiteral("n"));
    out += ">\r\n";
    appendAddress(out, "from", message.From);
    appendAddress(out, "to", message.To);
    return out;
}

QByteArray writeEnvelope(const TDSMessage &message)
{
    const QByteArray head = envelopeHead(message);
    const qint64 tail = qint64(sizeof(kEnvelopeTail)) - 1;
    QByteArray out;
    out.reserve(head.size() + message.Body().size() + tail);
    out += head;
    out += message.Body();
    out.append(kEnvelopeTail, tail);
    return out;
}

DocumentHeader documentHeaderOf(const QByteArray &body)
{
    DocumentHeader header;
    Scanner scanner(body.constData(), body.size());
    Tag tag;
    QString error;
    if (!scanner.skipProlog() || !scanner.readTag(tag, error))
        return header;
    if (tag.name == "message" && !tag.selfClosing) {
        // Inside a message, past its empty elements (its addresses).
        for (int skipped = 0; skipped < 8; ++skipped) {
            if (!scanner.skipProlog() || !scanner.readTag(tag, error))
                return header;
            if (tag.name == "document" || !tag.selfClosing)
                break;
        }
    }
    if (tag.name != "document")
        return header;
    header.found = true;
    header.type = tag.value("type");
    header.version = tag.value("version");
    header.id = tag.value("id");
    return header;
}

QByteArray documentBodyFor(const TDSMessage &message, QByteArray content)
{
    const DocumentHeader header = documentHeaderOf(content);
    if (header.found && header.type == message.MsgType && header.version == message.Version
        && header.id == message.DocID)
        return content;
    if (content.startsWith("<?")) {
        const qsizetype end = content.indexOf("?>");
        content.remove(0, end < 0 ? content.size() : end + 2);
    }
    QByteArray out = QByteArrayLiteral("<document");
    appendAttribute(out, "type", message.MsgType);
    appendAttribute(out, "version", message.Version);
    appendAttribute(out, "id", message.DocID);
    out += '>';
    out += content;
    out += "</document>";
    return out;
}

bool parseEnvelope(QByteArray text, ParsedEnvelope &parsed, QString *error)
{
    parsed = {};
    Scanner scanner(text.constData(), text.size());
    QString why;
    Tag tag;
    if (!scanner.skipProlog())
        return failWith(error, QStringLiteral("the declaration before the envelope does not end"));
    if (!scanner.atTag("message"))
        return failWith(error,
            QStringLiteral("the text does not begin with <message> (byte %1)").arg(scanner.pos()));
    if (!scanner.readTag(tag, why))
        return failWith(error, why);
    if (tag.selfClosing)
        return failWith(error, QStringLiteral("<message/> has no body"));
    TDSMessage &message = parsed.message;
    bool present = false;
    const QString dateTime = tag.value("datetime", &present);
    if (present)
        message.DateTime = dateTime;
    const QString crypto = tag.value("crypto");
    message.Sign = crypto == QLatin1String("sign_crypt") || crypto == QLatin1String("sign_only");
    message.Encrypt = crypto == QLatin1String("sign_crypt");
    const QString notify = tag.value("notify");
    message.SetNotify(notify == QLatin1String("sent") ? 1
            : notify == QLatin1String("delivered")    ? 2
            : notify == QLatin1String("both")         ? 3
                                                      : 0);
    message.Log = tag.value("log") == QLatin1String("y");

    bool haveFrom = false;
    bool haveTo = false;
    scanner.skipLineBreak();
    qint64 bodyStart = scanner.pos();
    for (;;) {
        Scanner ahead = scanner;
        ahead.skipBlanks();
        const bool from = ahead.atTag("from");
        if (!from && !ahead.atTag("to"))
            break;
        scanner = ahead;
        if (!scanner.readTag(tag, why))
            return failWith(error, why);
        if (!tag.selfClosing)
            return failWith(error,
                QStringLiteral("<%1> must be an empty element (byte %2)")
                    .arg(QString::fromLatin1(tag.name))
                    .arg(scanner.pos()));
        bool &seen = from ? haveFrom : haveTo;
        if (seen)
            return failWith(error,
                QStringLiteral("the envelope names <%1> twice").arg(QString::fromLatin1(tag.name)));
        seen = true;
        TAddress &address = from ? message.From : message.To;
        address.Client = tag.value("client");
        address.Application = tag.value("application");
        address.Session = tag.value("session");
        scanner.skipLineBreak();
        bodyStart = scanner.pos();
    }

    // The end: "</message>", then nothing but blanks and zero bytes (older clients ended large
    // envelopes with one).
    qint64 end = text.size();
    while (end > bodyStart && (isBlank(text.at(end - 1)) || text.at(end - 1) == '\0'))
        --end;
    if (end - bodyStart < kTailTagSize
        || memcmp(text.constData() + end - kTailTagSize, "</message>", kTailTagSize) != 0)
        return failWith(error, QStringLiteral("the envelope does not end with </message>"));
    qint64 bodyEnd = end - kTailTagSize;
    if (bodyEnd - bodyStart >= 2 && text.at(bodyEnd - 2) == '\r' && text.at(bodyEnd - 1) == '\n')
        bodyEnd -= 2;
    else if (bodyEnd > bodyStart && text.at(bodyEnd - 1) == '\n')
        bodyEnd -= 1;

    text.truncate(bodyEnd);
    text.remove(0, bodyStart);
    parsed.body = std::move(text);

    const DocumentHeader document = documentHeaderOf(parsed.body);
    message.MsgType = document.type;
    message.Version = document.version;
    message.DocID = document.id;
    return true;
}

} // namespace orva::kort2

#include "foundation/xml/xmlparser.h"

#include "foundation/cp1251.h"
#include "foundation/xml/convertutf8.h"
#include "foundation/xml/starttagguard.h"
#include "foundation/xml/xmlchars.h"
#include "foundation/xml/xmlerror.h"
#include "foundation/xml/xmltreebuilder.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <vector>

namespace orva {

namespace {

const QString kStructure = QStringLiteral("Нарушена структура документа!");

QString decodeWith(QStringConverter::Encoding encoding, QByteArrayView bytes)
{
    QStringDecoder decoder(encoding);
    return decoder.decode(bytes);
}

bool isUtf8Name(const QString &name)
{
    return name == u"utf-8" || name == u"utf8";
}

bool isCp1251Name(const QString &name)
{
    return name == u"windows-1251" || name == u"cp1251" || name == u"win-1251"
        || name == u"x-cp1251";
}

} // namespace

class XMLParser::Reader
{
public:
    using SharedName = XMLTreeBuilder::SharedName;

    Reader(QString text, XMLTextMode mode);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    std::unique_ptr<XMLNode> parseDocument();
    qint64 lineAt(qsizetype position) const;
    qint64 columnAt(qsizetype position) const;
    qsizetype position() const { return m_pos; }

private:
    [[noreturn]] void fail(const QString &text, qsizetype position) const;
    [[noreturn]] void failStructure(qsizetype position) const;

    bool atEnd() const { return m_pos >= m_size; }
    char16_t current() const { return m_data[m_pos]; }
    bool startsWith(const char *ascii) const;
    char32_t codePointAt(qsizetype position, int *units) const;
    void skipSpace();
    void skipComment();
    void skipProcessingInstruction();
    void skipDeclaration();
    bool skipMisc();
    SharedName *readName();
    QStringView readNameView();
    SharedName *intern(QStringView name);
    QString readAttributeValue();
    void readEntity(QString &out);
    QString readText(qsizetype *terminator);
    QString slice(qsizetype start, qsizetype size) const;
    QString placeInText(qsizetype start, qsizetype end, const QString &value);
    void terminate(qsizetype position);
    void addAttribute(size_t first, const SharedName *name, QString value);
    void expect(char16_t c);
    std::unique_ptr<XMLNode> parseElement(const QString &context, int depth);

    // The text, which the parser owns alone: values are slices of it (no string of their own
    // for each of the many values of a large file), each followed by a terminating zero the
    // parser writes over the markup after it, once read.
    const QString m_text;
    char16_t *const m_writable;
    const char16_t *const m_data;
    const qsizetype m_size;
    qsizetype m_pos = 0;
    XMLTextMode m_mode = XMLTextMode::Trimmed;
    bool m_parsed = false;
    // Line breaks overwritten by a terminating zero, in ascending order, for the positions
    // of later errors.
    std::vector<qsizetype> m_zeroedNewlines;
    // One shared name per distinct name; the table holds a reference to each.
    QHash<QStringView, SharedName *> m_names;
    std::array<SharedName *, 64> m_recentNames {};
    // Attributes and children are gathered on stacks for the whole parse and then moved into
    // their element's block of their exact size, which the tree keeps.
    std::vector<XMLAttribute> m_pendingAttributes;
    std::vector<std::unique_ptr<XMLNode>> m_pendingChildren;
};

QString XMLParser::DecodeDocument(const QByteArray &bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return TConvertUTF8::Decode(QByteArrayView(bytes).sliced(3));
    if (bytes.startsWith("\xFF\xFE"))
        return decodeWith(QStringConverter::Utf16LE, QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return decodeWith(QStringConverter::Utf16BE, QByteArrayView(bytes).sliced(2));
    if (bytes.startsWith(QByteArrayView("<\0?\0", 4)))
        return decodeWith(QStringConverter::Utf16LE, bytes);
    if (bytes.startsWith(QByteArrayView("\0<\0?", 4)))
        return decodeWith(QStringConverter::Utf16BE, bytes);

    // The declaration, when there is one, is ASCII and comes first.
    QString encoding;
    qsizetype namePosition = 0;
    if (bytes.startsWith("<?xml")) {
        const qsizetype close = bytes.indexOf("?>");
        const QString declaration = QString::fromLatin1(
            bytes.left(close < 0 ? std::min<qsizetype>(bytes.size(), 1024) : close));
        static const QRegularExpression pattern(
            QStringLiteral("\\sencoding\\s*=\\s*([\"'])([^\"']*)\\1"));
        const QRegularExpressionMatch match = pattern.match(declaration);
        if (match.hasMatch()) {
            encoding = match.captured(2).trimmed().toLower();
            namePosition = match.capturedStart(2);
        }
    }
    if (encoding.isEmpty() || isUtf8Name(encoding))
        return TConvertUTF8::Decode(bytes);
    if (isCp1251Name(encoding))
        return fromCp1251(bytes);
    if (encoding.startsWith(u"utf-16") || encoding.startsWith(u"utf-32")
        || encoding.startsWith(u"ucs-"))
        return TConvertUTF8::Decode(bytes); // ASCII bytes under a 16-bit label: mislabelled.
    QStringDecoder decoder(encoding.toLatin1().constData());
    if (!decoder.isValid()) {
        const qsizetype lineStart = bytes.lastIndexOf('\n', namePosition) + 1;
        throw XMLError(QStringLiteral("Неизвестная кодировка документа \"%1\"").arg(encoding),
            bytes.left(namePosition).count('\n') + 1, namePosition - lineStart + 1);
    }
    return decoder.decode(bytes);
}

std::unique_ptr<XMLNode> XMLParser::Parse(const QByteArray &bytes, XMLTextMode mode)
{
    XMLParser parser(DecodeDocument(bytes), mode);
    return parser.ParseDocument();
}

XMLParser::XMLParser(QString text, XMLTextMode mode)
    : m_reader(std::make_unique<Reader>(std::move(text), mode))
{
}

XMLParser::~XMLParser() = default;

std::unique_ptr<XMLNode> XMLParser::ParseDocument()
{
    return m_reader->parseDocument();
}

qint64 XMLParser::Line() const
{
    return m_reader->lineAt(m_reader->position());
}

qint64 XMLParser::Column() const
{
    return m_reader->columnAt(m_reader->position());
}

namespace {

QString ownedAlone(QString text)
{
    text.detach();
    return text;
}

} // namespace

XMLParser::Reader::Reader(QString text, XMLTextMode mode)
    : m_text(ownedAlone(std::move(text)))
    , m_writable(const_cast<char16_t *>(reinterpret_cast<const char16_t *>(m_text.constData())))
    , m_data(m_writable)
    , m_size(m_text.size())
    , m_mode(mode)
{
}

XMLParser::Reader::~Reader()
{
    for (SharedName *name : std::as_const(m_names))
        XMLTreeBuilder::release(name);
}

qint64 XMLParser::Reader::lineAt(qsizetype position) const
{
    position = std::min(position, m_size);
    const auto zeroed = std::lower_bound(m_zeroedNewlines.begin(), m_zeroedNewlines.end(), position);
    return QStringView(m_text).left(position).count(u'\n') + (zeroed - m_zeroedNewlines.begin()) + 1;
}

qint64 XMLParser::Reader::columnAt(qsizetype position) const
{
    position = std::min(position, m_size);
    qsizetype lineStart = position == 0 ? 0 : m_text.lastIndexOf(u'\n', position - 1) + 1;
    const auto zeroed = std::lower_bound(m_zeroedNewlines.begin(), m_zeroedNewlines.end(), position);
    if (zeroed != m_zeroedNewlines.begin())
        lineStart = std::max(lineStart, *(zeroed - 1) + 1);
    return position - lineStart + 1;
}

void XMLParser::Reader::fail(const QString &text, qsizetype position) const
{
    throw XMLError(text, lineAt(position), columnAt(position));
}

void XMLParser::Reader::failStructure(qsizetype position) const
{
    fail(kStructure, position);
}

bool XMLParser::Reader::startsWith(const char *ascii) const
{
    qsizetype i = m_pos;
    for (; *ascii; ++ascii, ++i) {
        if (i >= m_size || m_data[i] != char16_t(*ascii))
            return false;
    }
    return true;
}

char32_t XMLParser::Reader::codePointAt(qsizetype position, int *units) const
{
    const char16_t unit = m_data[position];
    if (QChar::isHighSurrogate(unit) && position + 1 < m_size
        && QChar::isLowSurrogate(m_data[position + 1])) {
        *units = 2;
        return QChar::surrogateToUcs4(unit, m_data[position + 1]);
    }
    *units = 1;
    return unit;
}

void XMLParser::Reader::skipSpace()
{
    while (m_pos < m_size && xmlchars::isSpace(m_data[m_pos]))
        ++m_pos;
}

void XMLParser::Reader::skipComment()
{
    const qsizetype end = m_text.indexOf(u"-->", m_pos + 4);
    if (end < 0)
        failStructure(m_pos);
    m_pos = end + 3;
}

void XMLParser::Reader::skipProcessingInstruction()
{
    const qsizetype end = m_text.indexOf(u"?>", m_pos + 2);
    if (end < 0)
        failStructure(m_pos);
    m_pos = end + 2;
}

// "<!DOCTYPE ...>" with an internal subset: brackets, quoted literals and comments inside it
// may hold ">".
void XMLParser::Reader::skipDeclaration()
{
    const qsizetype start = m_pos;
    int brackets = 0;
    m_pos += 2;
    while (m_pos < m_size) {
        const char16_t c = m_data[m_pos];
        if (c == '"' || c == '\'') {
            const qsizetype close = m_text.indexOf(QChar(c), m_pos + 1);
            if (close < 0)
                break;
            m_pos = close + 1;
        } else if (startsWith("<!--")) {
            skipComment();
        } else if (c == '[') {
            ++brackets, ++m_pos;
        } else if (c == ']') {
            --brackets, ++m_pos;
        } else if (c == '>' && brackets <= 0) {
            ++m_pos;
            return;
        } else {
            ++m_pos;
        }
    }
    failStructure(start);
}

// Skips white space, comments and processing instructions; answers false at the end.
bool XMLParser::Reader::skipMisc()
{
    for (;;) {
        skipSpace();
        if (atEnd())
            return false;
        if (startsWith("<!--"))
            skipComment();
        else if (startsWith("<?"))
            skipProcessingInstruction();
        else
            return true;
    }
}

void XMLParser::Reader::expect(char16_t c)
{
    skipSpace();
    if (atEnd() || current() != c)
        failStructure(m_pos);
    ++m_pos;
}

// Reads a name after optional white space. A digit or the end of the input fails; any other
// character that cannot start a name gives an empty name and is left unread. Besides XML
// names, "-" and "." may start a name, as in files of older versions.
XMLParser::Reader::SharedName *XMLParser::Reader::readName()
{
    const QStringView name = readNameView();
    return name.isEmpty() ? nullptr : intern(name);
}

QStringView XMLParser::Reader::readNameView()
{
    skipSpace();
    if (atEnd())
        failStructure(m_pos);
    int units;
    char32_t c = codePointAt(m_pos, &units);
    if (c >= '0' && c <= '9')
        failStructure(m_pos);
    if (!xmlchars::isNameStart(c) && c != '-' && c != '.')
        return {};
    const qsizetype start = m_pos;
    m_pos += units;
    while (m_pos < m_size) {
        c = codePointAt(m_pos, &units);
        if (!xmlchars::isNameChar(c))
            break;
        m_pos += units;
    }
    return QStringView(m_text).mid(start, m_pos - start);
}

// One shared name per distinct name: a large file repeats a few names many times, and every
// node holding its own copy would cost more memory than the file itself.
// A small table by length and end characters answers most look-ups before the hash is asked.
XMLParser::Reader::SharedName *XMLParser::Reader::intern(QStringView name)
{
    const size_t size = size_t(name.size());
    SharedName *&recent = m_recentNames[(size * 31 + name.front().unicode() * 7
                                            + name.back().unicode())
        % m_recentNames.size()];
    if (recent && XMLTreeBuilder::text(recent) == name)
        return recent;
    const auto it = m_names.constFind(name);
    if (it != m_names.constEnd()) {
        recent = it.value();
        return recent;
    }
    SharedName *fresh = XMLTreeBuilder::newName(name.toString());
    // The key views the name's own text, which lives as long as the table's reference.
    m_names.insert(QStringView(XMLTreeBuilder::text(fresh)), fresh);
    recent = fresh;
    return fresh;
}

// At "&": appends the character the reference stands for. Named entities other than the five
// of XML give "?", as do references to characters XML cannot carry.
void XMLParser::Reader::readEntity(QString &out)
{
    const qsizetype start = m_pos;
    ++m_pos;
    const qsizetype nameStart = m_pos;
    while (m_pos < m_size && current() != ';') {
        const char16_t c = current();
        const bool nameChar = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || (c >= '0' && c <= '9') || c == '#' || c == '_' || c == '-' || c == '.';
        if (!nameChar || m_pos - nameStart >= kMaxEntityName)
            fail(QStringLiteral("Нарушена структура атрибута!"), start);
        ++m_pos;
    }
    if (atEnd())
        fail(QStringLiteral("Нарушена структура атрибута!"), start);
    const QStringView name = QStringView(m_text).mid(nameStart, m_pos - nameStart);
    ++m_pos;

    if (name == u"amp") {
        out += u'&';
    } else if (name == u"apos") {
        out += u'\'';
    } else if (name == u"quot") {
        out += u'"';
    } else if (name == u"lt") {
        out += u'<';
    } else if (name == u"gt") {
        out += u'>';
    } else if (name.startsWith(u'#')) {
        const bool hex = name.startsWith(u"#x");
        const QStringView digits = name.mid(hex ? 2 : 1);
        // toUInt alone would also take a sign or a "0x" prefix.
        bool ok = !digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [&](QChar c) {
            const char16_t u = c.unicode();
            return (u >= '0' && u <= '9')
                || (hex && ((u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')));
        });
        const uint value = ok ? digits.toUInt(&ok, hex ? 16 : 10) : 0;
        if (ok && xmlchars::isXmlChar(value)) {
            const char32_t codePoint = value;
            out += QString::fromUcs4(&codePoint, 1);
        } else {
            out += u'?';
        }
    } else {
        out += u'?';
    }
}

QString XMLParser::Reader::readAttributeValue()
{
    skipSpace();
    if (atEnd() || (current() != '"' && current() != '\''))
        failStructure(m_pos);
    const char16_t quote = current();
    ++m_pos;
    const qsizetype valueStart = m_pos;
    QString value;
    for (;;) {
        const qsizetype runStart = m_pos;
        while (m_pos < m_size && m_data[m_pos] != quote && m_data[m_pos] != '&'
            && m_data[m_pos] != '<')
            ++m_pos;
        if (atEnd() || current() == '<')
            failStructure(m_pos);
        if (current() == quote && value.isEmpty()) { // one run of the file
            ++m_pos;
            terminate(m_pos - 1);
            return slice(runStart, m_pos - 1 - runStart);
        }
        value.append(QStringView(m_text).mid(runStart, m_pos - runStart));
        if (current() == quote) {
            ++m_pos;
            return placeInText(valueStart, m_pos - 1, value);
        }
        readEntity(value);
    }
}

// A value whose text was read in pieces (references, CDATA, comments between its runs), put
// back where those pieces stood in [start, end), which the parser has read: it is shorter
// than its markup by at least the terminating zero. Lines are counted in the text for the
// positions of errors, so markup with a line break keeps its place and the value its own
// string.
QString XMLParser::Reader::placeInText(qsizetype start, qsizetype end, const QString &value)
{
    if (value.isEmpty() || value.size() >= end - start || value.contains(u'\n')
        || QStringView(m_text).mid(start, end - start).contains(u'\n')) {
        QString own = value;
        own.squeeze();
        return own;
    }
    std::copy(value.constBegin(), value.constEnd(), reinterpret_cast<QChar *>(m_writable + start));
    terminate(start + value.size());
    return slice(start, value.size());
}

// A string that shares the text's storage (one more reference to it).
QString XMLParser::Reader::slice(qsizetype start, qsizetype size) const
{
    if (size == 0)
        return m_text.mid(start, 0);
    QString::DataPointer part = m_text.data_ptr();
    part.ptr += start;
    part.size = size;
    return QString(std::move(part));
}

// Ends the slice before `position` with a zero, so that the string is terminated as any other.
// The character there has been read.
void XMLParser::Reader::terminate(qsizetype position)
{
    if (position < 0 || position >= m_size)
        return;
    if (m_writable[position] == u'\n')
        m_zeroedNewlines.push_back(position);
    m_writable[position] = 0;
}

// Text before the first child: leading and trailing white space dropped (but not what a
// character reference or CDATA section put there); comments and processing instructions
// skipped; CDATA taken as it is. Stops before the "<" of a child or of the closing tag.
// In exact mode every character is kept, except raw white space that ends the text before a
// child element: that is the indentation of the child.
// A value that is a slice of the text needs its terminating zero at `*terminator` once the
// "<" the text stops before has been read (-1: none needed).
QString XMLParser::Reader::readText(qsizetype *terminator)
{
    // Most text is one run of the file: it is only marked (runStart, runEnd) and taken as a
    // slice of the text at the end. Anything else (a second piece, a reference, CDATA) is
    // collected in `text`.
    *terminator = -1;
    const qsizetype textStart = m_pos;
    QString text;
    qsizetype runStart = -1, runEnd = -1;
    const bool exact = m_mode == XMLTextMode::Exact;
    bool started = false; // leading white space is behind us (or is kept)
    qsizetype kept = 0; // text up to here keeps trailing blanks (references, CDATA)
    const auto collect = [&] {
        if (runStart >= 0) {
            text.append(QStringView(m_text).mid(runStart, runEnd - runStart));
            runStart = -1;
        }
    };
    for (;;) {
        if (atEnd())
            failStructure(m_pos);
        const char16_t c = current();
        if (c == '<') {
            if (startsWith("<!--")) {
                skipComment();
            } else if (startsWith("<?")) {
                skipProcessingInstruction();
            } else if (startsWith("<![CDATA[")) {
                const qsizetype end = m_text.indexOf(u"]]>", m_pos + 9);
                if (end < 0)
                    failStructure(m_pos);
                collect();
                text.append(QStringView(m_text).mid(m_pos + 9, end - m_pos - 9));
                kept = text.size();
                started = true;
                m_pos = end + 3;
            } else {
                break;
            }
        } else if (c == '&') {
            collect();
            readEntity(text);
            kept = text.size();
            started = true;
        } else if (!started && !exact && xmlchars::isSpace(c)) {
            ++m_pos;
        } else {
            const qsizetype start = m_pos;
            while (m_pos < m_size && m_data[m_pos] != '<' && m_data[m_pos] != '&')
                ++m_pos;
            if (!started) {
                runStart = start, runEnd = m_pos;
            } else {
                collect();
                text.append(QStringView(m_text).mid(start, m_pos - start));
            }
            started = true;
        }
    }
    const bool trimEnd = !exact || !startsWith("</");
    if (runStart >= 0) { // the one run
        while (trimEnd && runEnd > runStart && xmlchars::isSpace(m_data[runEnd - 1]))
            --runEnd;
        if (runEnd > runStart)
            *terminator = runEnd;
        return slice(runStart, runEnd - runStart);
    }
    qsizetype end = text.size();
    while (trimEnd && end > kept && xmlchars::isSpace(text.at(end - 1).unicode()))
        --end;
    text.truncate(end);
    if (text.isEmpty()) {
        text.squeeze();
        return text;
    }
    return placeInText(textStart, m_pos, text);
}

// An attribute read, replacing the value of an earlier one of the same name.
void XMLParser::Reader::addAttribute(size_t first, const SharedName *name, QString value)
{
    const QString &text = XMLTreeBuilder::text(name);
    for (size_t i = first; i < m_pendingAttributes.size(); ++i) {
        if (m_pendingAttributes[i].name == text) {
            m_pendingAttributes[i].value = std::move(value);
            return;
        }
    }
    m_pendingAttributes.push_back({ text, std::move(value) });
}

// After "<" of a start tag.
std::unique_ptr<XMLNode> XMLParser::Reader::parseElement(const QString &context, int depth)
{
    if (depth > kMaxDepth)
        fail(kStructure + QStringLiteral(" (превышена глубина вложенности %1)").arg(kMaxDepth),
            m_pos);
    skipSpace();
    const qsizetype nameStart = m_pos;
    SharedName *name = readName();
    if (!name)
        fail(QStringLiteral("Нарушена структура узла ") + context, nameStart);
    const QString &nameText = XMLTreeBuilder::text(name);
    std::unique_ptr<XMLNode> node = XMLTreeBuilder::newNode(name);

    const size_t firstAttribute = m_pendingAttributes.size();
    const size_t firstChild = m_pendingChildren.size();
    const auto adopt = [&] {
        XMLTreeBuilder::adopt(*node, m_pendingAttributes.data() + firstAttribute,
            m_pendingAttributes.size() - firstAttribute, m_pendingChildren.data() + firstChild,
            m_pendingChildren.size() - firstChild);
        m_pendingAttributes.resize(firstAttribute);
        m_pendingChildren.resize(firstChild);
    };
    for (;;) {
        skipSpace();
        if (atEnd())
            failStructure(m_pos);
        if (current() == '/') {
            ++m_pos;
            expect('>');
            adopt();
            return node;
        }
        if (current() == '>') {
            ++m_pos;
            break;
        }
        const qsizetype attributeStart = m_pos;
        const SharedName *attributeName = readName();
        if (!attributeName)
            failStructure(attributeStart);
        expect('=');
        addAttribute(firstAttribute, attributeName, readAttributeValue());
    }

    qsizetype terminator = -1;
    XMLTreeBuilder::setValue(*node, readText(&terminator));

    for (;;) {
        if (!skipMisc())
            failStructure(m_pos);
        if (current() != '<' || startsWith("<![CDATA["))
            failStructure(m_pos); // text after a child element
        if (startsWith("</")) {
            m_pos += 2;
            terminate(terminator);
            break;
        }
        ++m_pos;
        terminate(terminator);
        terminator = -1;
        m_pendingChildren.push_back(parseElement(nameText, depth + 1));
    }
    adopt();

    skipSpace();
    const qsizetype closeStart = m_pos;
    if (readNameView() != nameText)
        fail(QStringLiteral("Нарушена структура  узла ") + context, closeStart);
    expect('>');
    return node;
}

std::unique_ptr<XMLNode> XMLParser::Reader::parseDocument()
{
    if (m_parsed)
        throw XMLError(QStringLiteral("Текст XML-документа уже разобран"));
    m_parsed = true;
    // Attributes are matched by name against those already read, so a tag with very many of
    // them would take minutes.
    StartTagGuard::checkText(m_text);
    m_pos = 0;
    if (m_size > 0 && m_data[0] == 0xFEFF)
        ++m_pos;
    for (;;) {
        const qsizetype open = m_text.indexOf(u'<', m_pos);
        if (open < 0)
            fail(QStringLiteral("Не обнаружено начало документа"), m_size);
        m_pos = open;
        if (startsWith("<?"))
            skipProcessingInstruction();
        else if (startsWith("<!--"))
            skipComment();
        else if (startsWith("<!"))
            skipDeclaration();
        else
            break;
    }
    ++m_pos;
    return parseElement(QStringLiteral("root"), 1);
}

} // namespace orva

#include "foundation/xml/starttagguard.h"

#include "foundation/xml/xmlerror.h"

#include <algorithm>
#include <cstring>

namespace orva {

StartTagGuard::StartTagGuard(int maxAttributes)
    : m_max(maxAttributes)
{
}

std::optional<StartTagGuard::Refusal> StartTagGuard::feedBytes(const char *data, qsizetype size)
{
    if (m_refusal)
        return m_refusal;
    qsizetype i = 0;
    if (m_units == Units::Unknown) {
        while (m_head.size() < 2 && i < size)
            m_head += data[i++];
        if (m_head.size() < 2)
            return {};
        const auto b0 = uchar(m_head[0]), b1 = uchar(m_head[1]);
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == '<' && b1 == 0))
            m_units = Units::Utf16Le;
        else if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 == '<'))
            m_units = Units::Utf16Be;
        else
            m_units = Units::Bytes;
        const QByteArray head = m_head;
        m_head.clear();
        if (auto refused = feedBytes(head.constData(), head.size()))
            return refused;
    }
    if (m_units == Units::Bytes)
        return scanBytes(data + i, size - i);
    for (; i < size; ++i) {
        m_head += data[i];
        if (m_head.size() < 2)
            continue;
        const auto b0 = uchar(m_head[0]), b1 = uchar(m_head[1]);
        m_head.clear();
        const char16_t c
            = m_units == Units::Utf16Le ? char16_t(b0 | (b1 << 8)) : char16_t((b0 << 8) | b1);
        if (auto refused = unit(c))
            return refused;
    }
    return {};
}

namespace {

char16_t asciiUnit(char c)
{
    return uchar(c) < 0x80 ? char16_t(uchar(c)) : char16_t(0x80);
}

// The first of '"', "'" or ">" from `p`, or `end`: names and blanks of a tag.
const char *tagDelimiter(const char *p, const char *end)
{
    while (p < end && *p != '"' && *p != '\'' && *p != '>')
        ++p;
    return p;
}

const char *find(const char *p, const char *end, char c)
{
    const void *found = std::memchr(p, c, size_t(end - p));
    return found ? static_cast<const char *>(found) : end;
}

// Line feeds in [p, end), eight bytes at a time: each byte of `lanes` counts its lane for up to
// 255 words; the lanes are then added up in pairs and by one multiplication.
qsizetype countLineFeeds(const char *p, const char *end)
{
    constexpr quint64 kOnes = 0x0101010101010101ull;
    constexpr quint64 kLow7 = 0x7F7F7F7F7F7F7F7Full;
    qsizetype count = 0;
    while (end - p >= 8) {
        quint64 lanes = 0;
        for (int words = 0; words < 255 && end - p >= 8; ++words, p += 8) {
            quint64 word;
            std::memcpy(&word, p, sizeof word);
            const quint64 x = word ^ (kOnes * '\n');
            // The high bit of each byte that is zero, i.e. was a line feed.
            const quint64 zero = ~(((x & kLow7) + kLow7) | x | kLow7);
            lanes += zero >> 7;
        }
        const quint64 pairs = (lanes & 0x00FF00FF00FF00FFull) + ((lanes >> 8) & 0x00FF00FF00FF00FFull);
        count += qsizetype((pairs * 0x0001000100010001ull) >> 48);
    }
    for (; p < end; ++p)
        count += *p == '\n';
    return count;
}

} // namespace

// Line and column of the "<" at m_tagOffset, inside the piece `data`.
void StartTagGuard::placeTag(const char *data, qsizetype size)
{
    const qsizetype at = std::min<qsizetype>(m_tagOffset - m_offset, size);
    const char *tag = data + at;
    const qsizetype lines = countLineFeeds(data, tag);
    qint64 lastBreak = m_lastBreak;
    if (lines > 0)
        lastBreak = m_offset + (static_cast<const char *>(::memrchr(data, '\n', size_t(at))) - data);
    m_tagLine = m_line + lines;
    m_tagColumn = m_tagOffset - lastBreak;
}

// A quote that opens an attribute value at `at`: one more attribute.
std::optional<StartTagGuard::Refusal> StartTagGuard::openValue(const char *data, const char *at)
{
    m_quote = char16_t(*at);
    if (++m_count <= m_max)
        return {};
    if (m_tagOffset >= m_offset)
        placeTag(data, at - data);
    m_refusal = Refusal { m_tagLine, m_tagColumn,
        QStringLiteral("у элемента больше %1 атрибутов; файл не читается").arg(m_max) };
    return m_refusal;
}

// Text, tags and attribute values make up nearly all of a file: they are passed over at
// memchr's speed; the rarer markup goes unit by unit. Lines are counted once per piece.
std::optional<StartTagGuard::Refusal> StartTagGuard::scanBytes(const char *data, qsizetype size)
{
    const char *p = data;
    const char *const end = data + size;
    while (p < end) {
        switch (m_state) {
        case State::Text:
            p = find(p, end, '<');
            if (p == end)
                break;
            m_tagOffset = m_offset + (p - data);
            m_after = State::Text;
            enter(State::Open);
            ++p;
            // The usual markup, a start or an end tag, is taken on here.
            if (p < end && *p == '/') {
                enter(State::EndTag);
                ++p;
            } else if (p < end && *p != '!' && *p != '?' && *p != '>') {
                m_count = 0;
                m_quote = 0;
                enter(State::StartTag);
                ++p;
            }
            break;
        case State::StartTag:
            if (m_quote != 0) {
                p = find(p, end, char(m_quote));
                if (p == end)
                    break;
                m_quote = 0;
                ++p;
                break;
            }
            p = tagDelimiter(p, end);
            if (p == end)
                break;
            if (*p == '>') {
                enter(State::Text);
            } else if (auto refused = openValue(data, p)) {
                return refused;
            }
            ++p;
            break;
        case State::EndTag:
            while (p < end && *p != '>')
                ++p;
            if (p == end)
                break;
            enter(State::Text);
            ++p;
            break;
        default:
            // Everything else is rare: one unit at a time. Only these steps look back at the
            // last units, and never past the markup they are in.
            if (auto refused = step(asciiUnit(*p++)))
                return refused;
            continue;
        }
    }
    // A start tag that goes on into the next piece has its place worked out now.
    if ((m_state == State::Open || m_state == State::StartTag) && m_tagOffset >= m_offset)
        placeTag(data, size);
    const qsizetype lines = countLineFeeds(data, end);
    if (lines > 0) {
        m_line += lines;
        m_lastBreak
            = m_offset + (static_cast<const char *>(::memrchr(data, '\n', size_t(size))) - data);
    }
    m_offset += size;
    return {};
}

std::optional<StartTagGuard::Refusal> StartTagGuard::feedText(QStringView text)
{
    if (m_refusal)
        return m_refusal;
    for (const QChar c : text) {
        if (auto refused = unit(c.unicode()))
            return refused;
    }
    return {};
}

void StartTagGuard::checkText(QStringView text)
{
    StartTagGuard guard;
    if (const auto refused = guard.feedText(text))
        throw XMLError(refused->message, refused->line, refused->column);
}

// One character of the input (every non-ASCII character comes as 0x80 or its own unit: only
// ASCII takes part in markup).
std::optional<StartTagGuard::Refusal> StartTagGuard::unit(char16_t c)
{
    if (c == '\n') {
        ++m_line;
        m_column = 0;
    } else {
        ++m_column;
    }
    return step(c);
}

std::optional<StartTagGuard::Refusal> StartTagGuard::step(char16_t c)
{
    const char16_t last = m_last, beforeLast = m_beforeLast;
    m_beforeLast = m_last;
    m_last = c;

    switch (m_state) {
    case State::Declaration:
    case State::Subset:
    case State::SubsetOpen:
    case State::SubsetDeclaration:
        declarationStep(c, last, beforeLast);
        return {};
    case State::StartTag:
        return startTagStep(c);
    default:
        markupStep(c, last, beforeLast);
        return {};
    }
}

// Inside a quoted literal, or at the quote that opens or closes one: the character is the
// literal's.
bool StartTagGuard::quoted(char16_t c)
{
    if (m_quote) {
        if (c == m_quote)
            m_quote = 0;
        return true;
    }
    if (c == '"' || c == '\'') {
        m_quote = c;
        return true;
    }
    return false;
}

// Text, the opening of markup, comments, CDATA sections, instructions and end tags.
void StartTagGuard::markupStep(char16_t c, char16_t last, char16_t beforeLast)
{
    switch (m_state) {
    case State::Text:
        if (c == '<') {
            m_tagLine = m_line;
            m_tagColumn = m_column;
            m_after = State::Text;
            enter(State::Open);
        }
        break;
    case State::Open:
        if (c == '!') {
            m_bangLength = 0;
            enter(State::Bang);
        } else if (c == '?') {
            enter(State::ProcessingInstruction);
        } else if (c == '/') {
            enter(State::EndTag);
        } else {
            m_count = 0;
            m_quote = 0;
            enter(c == '>' ? State::Text : State::StartTag);
        }
        break;
    case State::Bang:
        if (c == '-' && m_bangLength == 0) {
            enter(State::BangDash);
        } else if (QStringView(u"[CDATA[").mid(m_bangLength, 1).front() == c) {
            if (++m_bangLength == 7)
                enter(State::CData);
        } else {
            m_quote = 0;
            enter(c == '>' ? State::Text : State::Declaration);
        }
        break;
    case State::BangDash:
        // A comment's "--" is not part of its end, so the end is looked for from here.
        m_last = m_beforeLast = 0;
        enter(c == '-' ? State::Comment : State::Declaration);
        break;
    case State::Comment:
        if (c == '>' && last == '-' && beforeLast == '-')
            enter(m_after);
        break;
    case State::CData:
        if (c == '>' && last == ']' && beforeLast == ']')
            enter(State::Text);
        break;
    case State::ProcessingInstruction:
        if (c == '>' && last == '?')
            enter(m_after);
        break;
    case State::EndTag:
        if (c == '>')
            enter(State::Text);
        break;
    default:
        break;
    }
}

// A document type declaration and its internal subset.
void StartTagGuard::declarationStep(char16_t c, char16_t last, char16_t beforeLast)
{
    switch (m_state) {
    case State::Declaration:
        if (quoted(c))
            break;
        if (c == '[')
            enter(State::Subset);
        else if (c == '>')
            enter(State::Text);
        break;
    case State::Subset:
        if (c == '<')
            enter(State::SubsetOpen);
        else if (c == ']')
            enter(State::Declaration);
        break;
    case State::SubsetOpen:
        m_after = State::Subset;
        if (c == '?') {
            enter(State::ProcessingInstruction);
        } else if (c == '!') {
            m_quote = 0;
            enter(State::SubsetDeclaration);
        } else {
            enter(State::Subset);
        }
        break;
    case State::SubsetDeclaration:
        if (quoted(c))
            break;
        if (c == '-' && last == '-' && beforeLast == '!') {
            m_last = m_beforeLast = 0;
            enter(State::Comment);
        } else if (c == '>') {
            enter(State::Subset);
        }
        break;
    default:
        break;
    }
}

// A start tag: every quote that opens a value is one more attribute.
std::optional<StartTagGuard::Refusal> StartTagGuard::startTagStep(char16_t c)
{
    if (quoted(c)) {
        const bool opened = m_quote == c;
        if (opened && ++m_count > m_max) {
            m_refusal = Refusal { m_tagLine, m_tagColumn,
                QStringLiteral("у элемента больше %1 атрибутов; файл не читается").arg(m_max) };
            return m_refusal;
        }
    } else if (c == '>') {
        enter(State::Text);
    }
    return {};
}

} // namespace orva

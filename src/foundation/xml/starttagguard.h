#pragma once
// A look at XML input before a parser sees it, refusing start tags with implausibly many
// attributes (parsers check an element's attributes against each other, in time that grows with
// the square of their number).

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>

namespace orva {

class StartTagGuard
{
public:
    // More attributes than any element of the program's files carries, by far.
    static constexpr int kMaxAttributes = 256;

    struct Refusal
    {
        qint64 line = 0; // of the start tag's "<", 1-based
        qint64 column = 0;
        QString message;
    };

    explicit StartTagGuard(int maxAttributes = kMaxAttributes);

    // Feeds the next piece of the raw file, in order. Markup is looked for in ASCII; a file that
    // begins as UTF-16 (with or without a byte-order mark) is read in 16-bit units. Answers the
    // refusal of the first start tag with too many attributes, once found.
    std::optional<Refusal> feedBytes(const char *data, qsizetype size);
    // The same for text already decoded.
    std::optional<Refusal> feedText(QStringView text);

    // Throws XMLError with the place of the refusal, if the whole of `text` has one.
    static void checkText(QStringView text);

private:
    enum class State {
        Text,
        Open, // after "<"
        Bang, // after "<!"
        BangDash, // after "<!-"
        Comment,
        CData,
        ProcessingInstruction,
        Declaration, // <!DOCTYPE ...> or another declaration, outside its internal subset
        Subset, // the internal subset of the document type declaration
        SubsetOpen, // "<" inside the subset
        SubsetDeclaration,
        StartTag,
        EndTag,
    };
    enum class Units { Unknown, Bytes, Utf16Le, Utf16Be };

    std::optional<Refusal> unit(char16_t c);
    std::optional<Refusal> step(char16_t c);
    std::optional<Refusal> scanBytes(const char *data, qsizetype size);
    std::optional<Refusal> openValue(const char *data, const char *at);
    void placeTag(const char *data, qsizetype size);
    bool quoted(char16_t c);
    void markupStep(char16_t c, char16_t last, char16_t beforeLast);
    void declarationStep(char16_t c, char16_t last, char16_t beforeLast);
    std::optional<Refusal> startTagStep(char16_t c);
    void enter(State state) { m_state = state; }

    int m_max;
    State m_state = State::Text;
    State m_after = State::Text; // where a comment or instruction returns to
    char16_t m_quote = 0; // the quote of the attribute value or literal being read, or 0
    char16_t m_last = 0;
    char16_t m_beforeLast = 0;
    int m_count = 0;
    int m_bangLength = 0; // characters matched of "[CDATA["
    qint64 m_line = 1;
    qint64 m_column = 0;
    qint64 m_tagLine = 0;
    qint64 m_tagColumn = 0;
    // Bytes read: the place of a start tag is worked out from its offset only when needed,
    // so that ordinary input is not counted byte by byte.
    qint64 m_offset = 0; // of the piece being scanned
    qint64 m_lastBreak = -1; // offset of the last line feed before that piece
    qint64 m_tagOffset = -1; // of the "<" of the markup being read
    Units m_units = Units::Unknown;
    QByteArray m_head; // the first bytes, until the unit width is known, or half a unit
    std::optional<Refusal> m_refusal;
};

} // namespace orva

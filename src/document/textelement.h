#pragma once
// A static shape of a page from text.xml: the background, a rectangle or a text.

#include <QString>

#include <optional>

namespace orva {

class Page;
class TMSXMLDOMNode;

class TextElement
{
public:
    enum class Kind { Background, Rectangle, Text };

    // TDocError naming `fileName` for an unknown kind or a value that is not a number or colour.
    TextElement(Page &page, const TMSXMLDOMNode &node, const QString &fileName);

    Page &page() const { return m_page; }
    Kind kind() const { return m_kind; }
    const QString &type() const { return m_type; }
    int left() const { return m_left; }
    int top() const { return m_top; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    std::optional<quint32> penColour() const { return m_penColour; }
    std::optional<quint32> fontColour() const { return m_fontColour; }
    std::optional<quint32> brushColour() const { return m_brushColour; }
    const QString &fontName() const { return m_fontName; }
    int fontSize() const { return m_fontSize; }
    const QString &text() const { return m_text; }
    bool bold() const { return m_bold; }
    bool italic() const { return m_italic; }
    const QString &alignment() const { return m_alignment; }

private:
    Page &m_page;
    Kind m_kind = Kind::Text;
    QString m_type;
    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_height = 0;
    std::optional<quint32> m_penColour;
    std::optional<quint32> m_fontColour;
    std::optional<quint32> m_brushColour;
    QString m_fontName;
    int m_fontSize = 0;
    QString m_text;
    bool m_bold = false;
    bool m_italic = false;
    QString m_alignment;
};

} // namespace orva

/*
 * Builds one static shape of a page from its text.xml node. The type attribute picks background,
 * rectangle or text; coordinates, sizes and colours are parsed so that a malformed attribute ends
 * construction with a TDocError naming the file and the node's line. A background also sets the
 * page's background size, and a text may replace a numeric string id with its localised text and
 * font size. A text that cannot be localised is logged and kept as read.
 */
#include "document/textelement.h"

#include "document/colour.h"
#include "document/docerror.h"
#include "document/page.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/domdocument.h"
#include "repository/store.h"

namespace orva {

namespace {

// Every parse failure of this file goes through here, so each error carries the same code, the
// file name and the line of the offending node.
[[noreturn]] void throwBroken(
    const QString &fileName, const TMSXMLDOMNode &node, const QString &what)
{
    throw TDocError(DocErrorCode::TextFileUnreadable,
        QStringLiteral("Ошибка при подгрузке файла text.xml!\n%1 (%2, строка %3)")
            .arg(what, fileName, QString::number(node.lineNumber())));
}

int integerOf(const TMSXMLDOMNode &node, const char *name, bool required, const QString &fileName)
{
    // The text is trimmed first, so " 12 " reads as 12. A blank optional attribute gives 0, while
    // a blank required one fails toInt and throws.
    const QString text = node.getAttribute(QString::fromLatin1(name)).trimmed();
    if (text.isEmpty() && !required)
        return 0;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok) {
        throwBroken(fileName, node,
            QStringLiteral("Атрибут %1 не является целым числом: \"%2\"")
                .arg(QString::fromLatin1(name), text));
    }
    return value;
}

// The result is empty when the attribute is absent or blank, so the shape has no colour of that
// kind rather than a default.
std::optional<quint32> colourOf(
    const TMSXMLDOMNode &node, const char *name, const QString &fileName)
{
    const QString text = node.getAttribute(QString::fromLatin1(name));
    if (text.trimmed().isEmpty())
        return std::nullopt;
    // The untrimmed text is handed on; only the blank test trims.
    const auto colour = colourFromText(text);
    if (!colour) {
        throwBroken(fileName, node,
            QStringLiteral("Атрибут %1 не является цветом: \"%2\"")
                .arg(QString::fromLatin1(name), text));
    }
    return colour;
}

} // namespace

TextElement::TextElement(Page &page, const TMSXMLDOMNode &node, const QString &fileName)
    : m_page(page)
{
    m_type = node.getAttribute(QStringLiteral("type"));
    if (m_type == QLatin1String("background"))
        m_kind = Kind::Background;
    else if (m_type == QLatin1String("rectangle"))
        m_kind = Kind::Rectangle;
    else if (m_type == QLatin1String("text"))
        m_kind = Kind::Text;
    else
        throwBroken(fileName, node, QStringLiteral("Неизвестный тип элемента \"%1\"").arg(m_type));

    // A background sizes the page, so it needs its size; the other shapes may leave it out.
    const bool sized = m_kind == Kind::Background;
    m_left = integerOf(node, "left", true, fileName);
    m_top = integerOf(node, "top", true, fileName);
    m_width = integerOf(node, "width", sized, fileName);
    m_height = integerOf(node, "height", sized, fileName);
    if (m_kind == Kind::Background) {
        m_brushColour = colourOf(node, "brushcolor", fileName);
        page.setBackgroundSize(m_width, m_height);
    } else if (m_kind == Kind::Rectangle) {
        m_brushColour = colourOf(node, "brushcolor", fileName);
        m_penColour = colourOf(node, "pencolor", fileName);
    } else {
        m_fontColour = colourOf(node, "fontcolor", fileName);
        m_fontName = node.getAttribute(QStringLiteral("fontname"));
        m_fontSize = integerOf(node, "fontsize", false, fileName);
        m_alignment = node.getAttribute(QStringLiteral("alignment"));
        // Any 'b' or 'i' anywhere in the style counts, so "bi" gives bold and italic.
        const QString style = node.getAttribute(QStringLiteral("fontstyle"));
        m_bold = style.contains(QLatin1Char('b'));
        m_italic = style.contains(QLatin1Char('i'));
        m_text = node.text();
        const QString trimmed = m_text.trimmed();
        // Translation is on unless the attribute is exactly "0"; an absent attribute translates.
        const bool translate = node.getAttribute(QStringLiteral("translate")) != QLatin1String("0");
        bool isId = false;
        const qlonglong id = trimmed.toLongLong(&isId);
        // All five tests must hold: translation on, a multilingual page, a trimmed text that
        // parses whole as an integer, a value above 1000000, and a text that isStringIdName
        // accepts. For example, " 2000123 " passes the number tests after trimming.
        if (translate && page.isMultilang() && isId && id > 1000000 && isStringIdName(trimmed)) {
            try {
                const TextAndSize localised = TResourceStr::instance().GetStringAndSize(int(id));
                m_text = localised.text;
                // The localised size wins only when it is nonzero and the element declared a font
                // size of at least 1, so a text without fontsize keeps 0.
                if (localised.size != 0 && m_fontSize >= 1)
                    m_fontSize = localised.size;
            } catch (const OrvaError &error) {
                AddLogMessage(QStringLiteral("[TextElement.Create]: Ошибка подгрузки текста: ")
                        + error.message(),
                    {}, LogError);
            }
        }
    }
}

} // namespace orva

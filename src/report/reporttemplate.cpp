/*
 * Reads a report template from XML through a SAX handler: each start tag is checked against the
 * element that holds it and handed to a reader for that element, which pulls typed attributes
 * through helpers that record every attribute name they consume, so any attribute no helper took
 * is refused afterwards. The text of a text object is collected from its character data and stored
 * when the element ends. Any problem throws ReportError carrying the file, line and column from
 * the parser's locator. parse converts the parser's own errors into the same message, and load
 * reads the file with a size cap before parsing it.
 */
#include "report/reporttemplate.h"

#include "foundation/cappedread.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/saxreader.h"

#include <QSet>

#include <optional>

namespace orva {

namespace {

// Templates are small; a larger file is not one.
constexpr qint64 kMaxTemplateBytes = 4 * 1024 * 1024;

// Builds one ReportTemplate while the parser walks the file; it serves a single parse and is read
// once through result() afterwards.
class TemplateReader : public TSAXContentHandler
{
public:
    explicit TemplateReader(QString fileName)
        : m_fileName(std::move(fileName))
    {
        m_result.fileName = m_fileName;
    }

    // Moves the template out, so it is meant to be called once, after parsing ends.
    ReportTemplate result() { return std::move(m_result); }

    // The locator gives fail() the current line and column; without one both show as 0.
    void putDocumentLocator(const TSAXLocator *locator) override { m_locator = locator; }

    void startElement(const QString &, const QString &, const QString &name,
        const TSAXAttributes &attributes) override
    {
        // The attribute set is only reachable during this call; every helper reads through this
        // pointer, and it is cleared again at the end.
        m_attributes = &attributes;
        m_used.clear();
        m_text.clear();
        // The enclosing element decides what a tag may be; it is empty only for the root.
        const QString parent = m_path.isEmpty() ? QString() : m_path.constLast();
        m_path.append(name);
        // The root is read first, so the page size is known before any later box is checked
        // against it.
        if (parent.isEmpty()) {
            if (name != u"report")
                fail(QStringLiteral("корневой элемент должен быть \"report\", а не \"%1\"")
                         .arg(name));
            readPage();
        } else if (parent == u"report" && name == u"background") {
            readBackground();
        } else if ((parent == u"report" || parent == u"footer") && name == u"text") {
            // A text inside footer goes to the footer list; one directly under report goes to the
            // first-page objects.
            readText(parent == u"footer" ? m_result.footer : m_result.objects);
        } else if (parent == u"report" && name == u"band") {
            readBand();
        } else if (parent == u"band" && name == u"column") {
            readColumn();
        } else if (parent == u"report" && name == u"footer") {
            // footer reads no attributes, so the check below refuses any attribute written on it.
            if (m_footerSeen)
                fail(QStringLiteral("подвал страницы задан дважды"));
            m_footerSeen = true;
        } else {
            fail(QStringLiteral("элемент \"%1\" не может стоять в \"%2\"").arg(name, parent));
        }
        // Every attribute must mean something: a misspelt one would be ignored silently.
        for (const TSAXAttributes::Attribute &attribute : attributes.attributes()) {
            // m_used holds only names a helper asked for, so a misspelt attribute such as "colour"
            // on a text fails here.
            if (!m_used.contains(attribute.qName))
                fail(QStringLiteral("неизвестный атрибут \"%1\" элемента \"%2\"")
                         .arg(attribute.qName, name));
        }
        m_attributes = nullptr;
    }

    void endElement(const QString &, const QString &, const QString &name) override
    {
        if (name == u"text") {
            // m_path still ends with "text" at this point, so the entry before it is the parent.
            // list.last() is the object readText appended, because a text cannot contain other
            // elements.
            QList<ReportTextObject> &list
                = m_path.size() >= 2 && m_path.at(m_path.size() - 2) == u"footer"
                ? m_result.footer
                : m_result.objects;
            // A text of the language files, when one is loaded; else the text written here.
            list.last().text = m_textId > 0 && TResourceStr::instance().hasString(m_textId)
                ? TResourceStr::instance().GetString(m_textId)
                : m_text.trimmed();
            m_textId = 0;
        } else if (name == u"band" && m_result.band.columns.isEmpty()) {
            fail(QStringLiteral("полоса данных \"%1\" без колонок").arg(m_result.band.name));
        }
        m_text.clear();
        m_path.removeLast();
    }

    void characters(const QString &text) override
    {
        // Character data is kept only inside text; whitespace between other elements passes, and
        // any other text fails, quoting up to 40 characters.
        if (!m_path.isEmpty() && m_path.constLast() == u"text")
            m_text += text;
        else if (!text.trimmed().isEmpty())
            fail(QStringLiteral("текст \"%1\" вне объекта").arg(text.trimmed().left(40)));
    }

private:
    void readPage()
    {
        m_result.name = optionalText(u"name");
        // An absent size defaults to A4, 210 × 297 mm; each side must then lie between 10 and 2000
        // mm.
        m_result.pageWidth = number(u"width", 210);
        m_result.pageHeight = number(u"height", 297);
        if (m_result.pageWidth < 10 || m_result.pageHeight < 10 || m_result.pageWidth > 2000
            || m_result.pageHeight > 2000)
            fail(QStringLiteral("размер страницы %1 × %2 мм недопустим")
                     .arg(m_result.pageWidth)
                     .arg(m_result.pageHeight));
    }

    void readBackground()
    {
        if (m_result.hasBackground)
            fail(QStringLiteral("фон задан дважды"));
        m_result.hasBackground = true;
        m_result.background.name = optionalText(u"name");
        m_result.background.file = optionalText(u"file");
        // The number is truncated to whole bytes, so 12.7 becomes 12.
        m_result.background.skip = qint64(number(u"skip", 0));
        // Without position attributes the background covers the whole page.
        m_result.background.box = QRectF(number(u"left", 0), number(u"top", 0),
            number(u"width", m_result.pageWidth), number(u"height", m_result.pageHeight));
        checkBox(m_result.background.box);
        claimName(m_result.background.name);
    }

    void readText(QList<ReportTextObject> &list)
    {
        ReportTextObject object;
        // The name is required and must be unique across text objects, background and band.
        object.name = requiredText(u"name");
        claimName(object.name);
        // All four box attributes are required; none has a default.
        object.box = QRectF(number(u"left"), number(u"top"), number(u"width"), number(u"height"));
        checkBox(object.box);
        object.style = style(ReportTextStyle());
        object.visible = flag(u"visible", true);
        // The id is kept until the end tag, where it decides between the language text and the
        // written text.
        m_textId = stringId(u"text-id");
        list.append(object);
    }

    void readBand()
    {
        if (m_result.hasBand)
            fail(QStringLiteral("шаблон может иметь только одну полосу данных"));
        m_result.hasBand = true;
        ReportBand &band = m_result.band;
        band.name = requiredText(u"name");
        claimName(band.name);
        band.top = number(u"top");
        band.bottom = number(u"bottom");
        // next-top defaults to top, so later pages start the band where the first page does.
        band.nextTop = number(u"next-top", band.top);
        band.rowHeight = number(u"row-height", 6);
        band.header = flag(u"header", false);
        // The band must end below both of its starts and inside the page, and one row of rowHeight
        // must fit between nextTop and bottom.
        if (band.bottom <= band.top || band.bottom <= band.nextTop
            || band.bottom > m_result.pageHeight || band.rowHeight <= 0
            || band.rowHeight > band.bottom - band.nextTop)
            fail(QStringLiteral("полоса данных не помещается на странице"));
        // The band's own style attributes become the defaults that each of its columns starts
        // from.
        m_bandStyle = style(ReportTextStyle());
    }

    void readColumn()
    {
        ReportColumn column;
        column.name = requiredText(u"name");
        for (const ReportColumn &other : m_result.band.columns) {
            if (other.name == column.name)
                fail(QStringLiteral("колонка \"%1\" задана дважды").arg(column.name));
        }
        column.title = optionalText(u"title");
        // title-id replaces the written title only when the language files have that string.
        if (const int id = stringId(u"title-id"); id > 0 && TResourceStr::instance().hasString(id))
            column.title = TResourceStr::instance().GetString(id);
        column.left = number(u"left");
        column.width = number(u"width");
        // Only the column's horizontal extent is checked, using a 1 mm tall box at the band's top.
        checkBox(QRectF(column.left, m_result.band.top, column.width, 1));
        column.style = style(m_bandStyle);
        m_result.band.columns.append(column);
    }

    // Always throws, which lets the helpers below end without returning a value.
    [[noreturn]] void fail(const QString &text) const
    {
        const int line = m_locator ? m_locator->getLineNumber() : 0;
        const int column = m_locator ? m_locator->getColumnNumber() : 0;
        throw ReportError(QStringLiteral("Шаблон отчёта %1, строка %2, позиция %3: %4")
                              .arg(m_fileName)
                              .arg(line)
                              .arg(column)
                              .arg(text));
    }

    QString optionalText(QStringView name)
    {
        m_used.insert(name.toString());
        return m_attributes->getValueFromQName(name);
    }

    QString requiredText(QStringView name)
    {
        const QString value = optionalText(name).trimmed();
        if (value.isEmpty())
            fail(QStringLiteral("нет атрибута \"%1\"").arg(name));
        return value;
    }

    double number(QStringView name, std::optional<double> fallback = std::nullopt)
    {
        m_used.insert(name.toString());
        // An absent attribute with no fallback counts as missing.
        if (!m_attributes->contains(name)) {
            if (!fallback)
                fail(QStringLiteral("нет атрибута \"%1\"").arg(name));
            return *fallback;
        }
        const QString value = m_attributes->getValueFromQName(name).trimmed();
        // A comma is refused whatever IsNumber accepts, so "12,5" fails and only a point can mark
        // decimals.
        if (!IsNumber(value) || value.contains(u','))
            fail(QStringLiteral("атрибут \"%1\" должен быть числом, а не \"%2\"").arg(name, value));
        const double result = double(TextToFloatSafe(value));
        // Negative values never pass, so no box can start left of or above the page.
        if (result < 0 || result > 10000)
            fail(QStringLiteral("атрибут \"%1\" вне допустимых пределов: %2").arg(name, value));
        return result;
    }

    // A string id of the language files; 0 when the attribute is absent.
    int stringId(QStringView name)
    {
        m_used.insert(name.toString());
        if (!m_attributes->contains(name))
            return 0;
        bool ok = false;
        // The id must parse as a positive integer; "0" or "abc" fails.
        const int id = m_attributes->getValueFromQName(name).trimmed().toInt(&ok);
        if (!ok || id <= 0)
            fail(QStringLiteral("атрибут \"%1\" должен быть номером строки, а не \"%2\"")
                     .arg(name, m_attributes->getValueFromQName(name)));
        return id;
    }

    bool flag(QStringView name, bool fallback)
    {
        m_used.insert(name.toString());
        if (!m_attributes->contains(name))
            return fallback;
        const QString value = m_attributes->getValueFromQName(name).trimmed();
        // Only these four exact spellings pass after trimming; "yes" or "True" fails.
        if (value == u"1" || value == u"true")
            return true;
        if (value == u"0" || value == u"false")
            return false;
        fail(QStringLiteral("атрибут \"%1\" должен быть 0 или 1, а не \"%2\"").arg(name, value));
    }

    // Starts from the given defaults and overrides only the attributes present; text objects, the
    // band and columns share these attribute names.
    ReportTextStyle style(ReportTextStyle style)
    {
        const QString family = optionalText(u"font");
        if (!family.isEmpty())
            style.family = family;
        // An absent size keeps the inherited one; the result must lie between 1 and 200 points.
        style.size = number(u"size", style.size);
        if (style.size < 1 || style.size > 200)
            fail(QStringLiteral("размер шрифта %1 недопустим").arg(style.size));
        style.bold = flag(u"bold", style.bold);
        style.italic = flag(u"italic", style.italic);
        style.wrap = flag(u"wrap", style.wrap);
        style.frame = flag(u"frame", style.frame);
        // align is looked up only when present; reading it through optionalText also marks it as
        // used.
        if (m_attributes->contains(u"align")) {
            const QString align = optionalText(u"align");
            if (align == u"left")
                style.align = Qt::AlignLeft;
            else if (align == u"center")
                style.align = Qt::AlignHCenter;
            else if (align == u"right")
                style.align = Qt::AlignRight;
            else if (align == u"justify")
                style.align = Qt::AlignJustify;
            else
                fail(QStringLiteral("выравнивание \"%1\" неизвестно").arg(align));
        }
        if (m_attributes->contains(u"valign")) {
            const QString valign = optionalText(u"valign");
            if (valign == u"top")
                style.valign = Qt::AlignTop;
            else if (valign == u"middle")
                style.valign = Qt::AlignVCenter;
            else if (valign == u"bottom")
                style.valign = Qt::AlignBottom;
            else
                fail(QStringLiteral("вертикальное выравнивание \"%1\" неизвестно").arg(valign));
        }
        return style;
    }

    void checkBox(const QRectF &box)
    {
        // The 0.001 mm margin absorbs rounding: left 10 with width 200 on a 210 mm page ends at
        // 210 and passes.
        if (box.width() <= 0 || box.height() <= 0 || box.right() > m_result.pageWidth + 0.001
            || box.bottom() > m_result.pageHeight + 0.001)
            fail(QStringLiteral("объект выходит за пределы страницы %1 × %2 мм")
                     .arg(m_result.pageWidth)
                     .arg(m_result.pageHeight));
    }

    void claimName(const QString &name)
    {
        // An empty name is not recorded, so an unnamed background cannot clash with anything.
        if (name.isEmpty())
            return;
        if (m_names.contains(name))
            fail(QStringLiteral("имя \"%1\" задано дважды").arg(name));
        m_names.insert(name);
    }

    QString m_fileName;
    ReportTemplate m_result;
    const TSAXLocator *m_locator = nullptr;
    // Non-null only while startElement runs.
    const TSAXAttributes *m_attributes = nullptr;
    QSet<QString> m_used;
    QSet<QString> m_names;
    QStringList m_path;
    QString m_text;
    // Set by readBand and read by each later readColumn.
    ReportTextStyle m_bandStyle;
    bool m_footerSeen = false;
    // Set for the text being read and reset at its end tag.
    int m_textId = 0;
};

} // namespace

ReportTemplate ReportTemplate::parse(const QByteArray &bytes, const QString &fileName)
{
    TemplateReader reader(fileName);
    TSAXMSXmlReader sax;
    sax.putContentHandler(&reader);
    try {
        // Syntax errors from the parser become ReportError in the same file, line and column form
        // that fail() uses.
        sax.parse(bytes, fileName);
    } catch (const TSAXParseError &error) {
        const TErrorInfo &info = error.errorInfo();
        throw ReportError(QStringLiteral("Шаблон отчёта %1, строка %2, позиция %3: %4")
                              .arg(fileName)
                              .arg(info.line)
                              .arg(info.column)
                              .arg(info.message.trimmed()));
    }
    return reader.result();
}

ReportTemplate ReportTemplate::load(const QString &path)
{
    QByteArray bytes;
    try {
        // The read stops at 4 MiB; any OrvaError from reading is rethrown as ReportError naming
        // the path.
        bytes = readFileWithCap(path, kMaxTemplateBytes);
    } catch (const OrvaError &error) {
        throw ReportError(
            QStringLiteral("Шаблон отчёта %1 не прочитан: %2").arg(path, error.message()));
    }
    return parse(bytes, path);
}

} // namespace orva

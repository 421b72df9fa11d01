/*
 * Turns the notice file into lists of attribute name/value pairs and back, and maps such a list to
 * and from a TNotice through the kFields table. read and parse both feed a SAX Reader that
 * collects the attributes of each `remote_notice` directly under the root, in file order. write
 * emits one empty element per list and passes every value through clean first. toNotice fills
 * known fields, sends the two numeric ones through readByte and keeps every other attribute in
 * `unknown`, so fromNotice writes it back.
 */
#include "inbox/remotenoticefile.h"

#include "foundation/orvaerror.h"
#include "foundation/xml/saxreader.h"
#include "foundation/xml/saxwriter.h"
#include "foundation/xml/xmlchars.h"

#include <QFileInfo>

namespace orva::remotenoticefile {

namespace {

constexpr QLatin1StringView kRoot("remotenoticelist");
constexpr QLatin1StringView kItem("remote_notice");

using TextField = QString TNotice::*;

struct Field
{
    QLatin1StringView name;
    TextField text; // null for the two numbers
};

// The order here is the attribute order fromNotice writes. Entries with a null member are the
// numbers, told apart by name in both toNotice and fromNotice, so a new numeric field needs a
// branch in each.
constexpr Field kFields[] = {
    { QLatin1StringView("regnum"), &TNotice::regnum },
    { QLatin1StringView("rnn"), &TNotice::rnn },
    { QLatin1StringView("name"), &TNotice::name },
    { QLatin1StringView("noticepath"), &TNotice::noticepath },
    { QLatin1StringView("advicepath"), &TNotice::advicepath },
    { QLatin1StringView("state"), nullptr },
    { QLatin1StringView("cc_taxperiod"), &TNotice::cc_taxperiod },
    { QLatin1StringView("cc_date"), &TNotice::cc_date },
    { QLatin1StringView("cc_number"), &TNotice::cc_number },
    { QLatin1StringView("advice_num"), &TNotice::advice_num },
    { QLatin1StringView("advice_date"), &TNotice::advice_date },
    { QLatin1StringView("isconfirmed"), nullptr },
    { QLatin1StringView("cc_type"), &TNotice::cc_type },
    { QLatin1StringView("advice_receivedate"), &TNotice::advice_receivedate },
    { QLatin1StringView("notice_receivedate"), &TNotice::notice_receivedate },
    { QLatin1StringView("floppysaved_datetime"), &TNotice::floppysaved_datetime },
};

// Text that is not an integer or lies outside 0..255 reads as 0: " 7 " gives 7, while "300" and
// "x" both give 0.
int readByte(const QString &text)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok);
    return ok && number >= 0 && number <= 255 ? number : 0;
}

class Reader : public TSAXContentHandler
{
public:
    QList<NoticeAttributes> notices;

    void startElement(const QString &, const QString &, const QString &qName,
        const TSAXAttributes &attributes) override
    {
        // The depth counts open elements, so only direct children of the root are taken. A
        // `remote_notice` nested deeper, or any other element at depth 2, is ignored. endElement
        // brings the depth back down.
        ++m_depth;
        if (m_depth == 1) {
            // The root is checked on the first element, so a wrong root throws before anything is
            // collected.
            if (qName != kRoot)
                throw FileError(QStringLiteral("%1: корневой элемент \"%2\" вместо \"%3\"")
                                    .arg(m_source, qName, kRoot));
            return;
        }
        if (m_depth != 2 || qName != kItem)
            return;
        NoticeAttributes list;
        list.reserve(attributes.getLength());
        for (const auto &attribute : attributes.attributes())
            list.append({ attribute.qName, attribute.value });
        notices.append(std::move(list));
    }

    void endElement(const QString &, const QString &, const QString &) override { --m_depth; }

    QString m_source;

private:
    int m_depth = 0;
};

// Returns the input itself while every character is allowed. At the first bad one it starts a copy
// from the prefix before it, then appends each following character, bad ones as U+FFFD. A proper
// high/low surrogate pair is kept as two units, and a lone surrogate becomes U+FFFD.
QString clean(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            if (!out.isNull())
                out.append(c).append(text.at(i + 1));
            ++i;
            continue;
        }
        const bool good = !c.isSurrogate() && xmlchars::isXmlChar(c.unicode());
        if (!good && out.isNull())
            out = text.left(i);
        if (!out.isNull())
            out.append(good ? c : QChar(0xFFFD));
    }
    return out.isNull() ? text : out;
}

} // namespace

QList<NoticeAttributes> read(const QString &path)
{
    const QFileInfo info(path);
    // The size check applies only to an existing regular file; any other path is left to parseURL.
    if (info.isFile() && info.size() > kMaxBytes)
        throw FileError(QStringLiteral("%1: файл больше %2 МБ").arg(path).arg(kMaxBytes >> 20));
    Reader handler;
    handler.m_source = path;
    TSAXMSXmlReader reader;
    reader.putContentHandler(&handler);
    reader.parseURL(path);
    // The list is moved out because the handler ends with this call.
    return std::move(handler.notices);
}

QList<NoticeAttributes> parse(const QByteArray &bytes, const QString &sourceName)
{
    Reader handler;
    handler.m_source = sourceName;
    TSAXMSXmlReader reader;
    reader.putContentHandler(&handler);
    reader.parse(bytes, sourceName);
    return std::move(handler.notices);
}

QByteArray write(const QList<NoticeAttributes> &notices)
{
    TSAXMSXmlWriter out;
    out.setIndent(true);
    out.startDocument();
    out.startElement(QString(kRoot));
    const QString item(kItem);
    TSAXAttributes attributes;
    for (const NoticeAttributes &notice : notices) {
        attributes.clear();
        // Attributes keep their stored order, including names kFields does not know.
        for (const auto &[name, text] : notice)
            attributes.addAttribute(name, clean(text));
        out.startElement(item, attributes);
        out.endElement(item);
    }
    out.endElement(QString(kRoot));
    out.endDocument();
    return out.output();
}

QString value(const NoticeAttributes &attributes, QLatin1StringView name)
{
    for (const auto &[key, text] : attributes) {
        if (key == name)
            return text;
    }
    return {};
}

// Each attribute name is looked up linearly in kFields. Unknown names go to `unknown` in their
// order, and fromNotice writes them after the known fields. When a known name appears twice, the
// later value wins.
TNotice toNotice(const NoticeAttributes &attributes)
{
    TNotice notice;
    for (const auto &[key, text] : attributes) {
        const Field *field = nullptr;
        for (const Field &f : kFields) {
            if (key == f.name) {
                field = &f;
                break;
            }
        }
        if (!field)
            notice.unknown.append({ key, text });
        else if (field->text)
            notice.*field->text = text;
        else if (field->name == QLatin1StringView("state"))
            notice.state = readByte(text);
        else
            notice.isconfirmed = readByte(text);
    }
    return notice;
}

// Every kFields entry is written, even when empty. A notice read with fewer attributes therefore
// gains the missing ones, as empty text or "0".
NoticeAttributes fromNotice(const TNotice &notice)
{
    NoticeAttributes list;
    list.reserve(std::size(kFields) + notice.unknown.size());
    for (const Field &f : kFields) {
        QString text;
        if (f.text)
            text = notice.*f.text;
        else if (f.name == QLatin1StringView("state"))
            text = QString::number(notice.state);
        else
            text = QString::number(notice.isconfirmed);
        list.append({ QString(f.name), text });
    }
    list.append(notice.unknown);
    return list;
}

} // namespace orva::remotenoticefile

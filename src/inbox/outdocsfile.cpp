/*
 * Reads and writes the outgoing registry XML. A SAX handler, Reader, keeps a stack of Context
 * values, one for each open element, and fills TDocument entries as their elements close. Writer
 * emits the same layout through an indenting writer and passes every text and attribute value
 * through a Sanitizer. kHeadFields, kTerror and kTailFields drive both sides, so the element order
 * matches in both directions. Path elements go through FromProgramDirToken and ToProgramDirToken
 * when a program folder is given. Each call to read, parse or write builds a fresh Reader or
 * Writer, so no state is carried between calls.
 */
#include "inbox/outdocsfile.h"

#include "foundation/xml/saxreader.h"
#include "foundation/xml/saxwriter.h"
#include "foundation/xml/xmlchars.h"
#include "repository/codetables.h"

#include <QFileInfo>

namespace orva::outdocsfile {

namespace {

using TextField = QString TDocument::*;

// The text elements of `document`, in the order they are written.
struct NamedField
{
    const char *name;
    TextField field;
};

// Written straight after the `document` start tag and before `state`. readFields and writeEntry
// both walk this table, so reordering it moves the elements on both sides.
constexpr NamedField kHeadFields[] = {
    { "RNN", &TDocument::RNN },
    { "name", &TDocument::name },
};
// `terror` stands alone because it falls between `state` and `id`, which are not plain text
// members.
constexpr NamedField kTerror = { "terror", &TDocument::terror };
// Written after `id`, in this order, and expected back in the same order.
constexpr NamedField kTailFields[] = {
    { "ownerid", &TDocument::ownerid },
    { "rvkid", &TDocument::rvkid },
    { "code", &TDocument::code },
    { "ver", &TDocument::ver },
    { "period", &TDocument::period },
    { "NCode", &TDocument::NCode },
    { "vidFNO", &TDocument::vidFNO },
    { "currcode", &TDocument::currcode },
    { "date", &TDocument::date },
    { "date_time", &TDocument::date_time },
    { "status", &TDocument::status },
    { "recipclient", &TDocument::recipclient },
    { "recipapp", &TDocument::recipapp },
    { "recipsession", &TDocument::recipsession },
    { "recipname", &TDocument::recipname },
    { "orderreference", &TDocument::orderreference },
    { "certificatereference", &TDocument::certificatereference },
};

// The text elements of `document` as the reader looks for them, in file order: the next one is
// tried first, so a file as this program writes it needs one comparison per element.
struct ReadField
{
    QLatin1StringView name;
    TextField field; // null for `state`
};

// Built once, on the first call, as RNN, name, state, terror, id, then the tail fields. That is
// index 0 for RNN, 2 for state, 4 for id and 5 onward for the tail, matching what writeEntry
// emits.
const std::vector<ReadField> &readFields()
{
    static const std::vector<ReadField> fields = [] {
        std::vector<ReadField> list;
        for (const NamedField &f : kHeadFields)
            list.push_back({ QLatin1StringView(f.name), f.field });
        // A null member marks `state`. endElement parses its text as an integer instead of
        // assigning it.
        list.push_back({ QLatin1StringView("state"), nullptr });
        list.push_back({ QLatin1StringView(kTerror.name), kTerror.field });
        list.push_back({ QLatin1StringView("id"), &TDocument::id });
        for (const NamedField &f : kTailFields)
            list.push_back({ QLatin1StringView(f.name), f.field });
        return list;
    }();
    return fields;
}

// Linear search over the TPathOfMessage names. -1 for an unknown element, which childContext turns
// into Ignored.
int pathIndex(const QString &name)
{
    for (int i = 0; i < TPathOfMessage::kCount; ++i) {
        if (name == QLatin1StringView(TPathOfMessage::name(i)))
            return i;
    }
    return -1;
}

// Positions of chdelivered, chresult and chresult1 in the kPaths table of outdocument.cpp. They
// must stay in step with that table's order.
constexpr int kChdelivered = 5;
constexpr int kChresult = 6;
constexpr int kChresult1 = 7;

// Only these three paths carry a `ver` attribute. The other paths give null, so no version is read
// for them.
QString *pathVersion(TDocument &entry, int pathIndex)
{
    switch (pathIndex) {
    case kChdelivered:
        return &entry.chdeliveredVer;
    case kChresult:
        return &entry.chresultVer;
    case kChresult1:
        return &entry.chresult1Ver;
    default:
        return nullptr;
    }
}

// "-1" is how older files wrote true.
bool readBoolean(const QString &text)
{
    // Trimmed first, so " TRUE " reads as true. Anything else, including "0" and empty text, reads
    // as false.
    const QString t = text.trimmed();
    return t == QLatin1String("-1") || t == QLatin1String("1")
        || t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

int readState(const QString &text)
{
    bool ok = false;
    // A failed parse gives NotANumber rather than the 0 that toInt returns, so a missing or
    // garbled state is not taken for state 0.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : outdocstate::NotANumber;
}

QString readPath(const QString &stored, const QString &programFolder)
{
    QString path = stored;
    // Backslashes become slashes before the token is expanded. With no program folder, that
    // replacement is the only change.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return programFolder.isEmpty() ? path : FromProgramDirToken(path, programFolder);
}

// Where the reader is: what the element being read belongs to.
enum class Context {
    Root,
    Document,
    Field, // a text element of `document`
    Reestr,
    ReestrAmount,
    Paths,
    Path,
    ChargeInfo,
    ChargeStatus,
    ChargeErrors,
    ChargeError,
    ChargeDetails,
    ChargeDetail,
    ChargeResult,
    Ignored, // an element the file does not define, with everything inside it
};

// SAX handler that builds OutDocsContent. m_stack holds the Context of every open element, and
// m_text collects the characters of the innermost one. Entries, paths and charge data are stored
// when their elements end.
class Reader : public TSAXContentHandler
{
public:
    explicit Reader(const QString &programFolder)
        : m_programFolder(programFolder)
    {
    }

    OutDocsContent content;

    void putDocumentLocator(const TSAXLocator *locator) override { m_locator = locator; }

    void startElement(const QString &, const QString &, const QString &qName,
        const TSAXAttributes &attributes) override
    {
        // Text is reset on each start tag, so indentation before a child element never reaches a
        // field.
        m_text.clear();
        if (m_stack.empty()) {
            // A wrong root is only warned about. It is still treated as Root, so its `document`
            // children are read.
            if (qName != QLatin1String("outdocs"))
                warn(structureMessage());
            m_stack.push_back(Context::Root);
            return;
        }
        m_stack.push_back(childContext(m_stack.back(), qName, attributes));
    }

    void endElement(const QString &, const QString &, const QString &) override
    {
        const Context context = m_stack.back();
        m_stack.pop_back();
        switch (context) {
        case Context::Document:
            // An entry reaches `content` only when its element closes, so entries keep file order.
            content.entries.push_back(std::move(m_entry));
            break;
        case Context::Field:
            if (m_field == nullptr)
                m_entry->state = readState(m_text);
            else
                m_entry.get()->*m_field = m_text;
            break;
        case Context::Path:
            m_entry->PathOfMessage.at(m_pathIndex) = readPath(m_text, m_programFolder);
            break;
        case Context::ChargeStatus:
            // m_charge is null inside a surplus chargeinfo, whose contents are parsed but dropped.
            if (m_charge)
                m_charge->status = m_text;
            break;
        case Context::ChargeError:
            if (m_charge)
                m_charge->errors.last().text = m_text;
            break;
        case Context::ChargeResult:
            if (m_charge)
                m_charge->ChargeResult = m_text;
            break;
        default:
            break;
        }
        m_text.clear();
    }

    void characters(const QString &text) override { m_text += text; }

private:
    // Chooses the Context of a new element from its parent's. Anything unexpected becomes Ignored,
    // and because Ignored falls to the default case, every element below it is ignored too.
    Context childContext(Context parent, const QString &name, const TSAXAttributes &attributes)
    {
        switch (parent) {
        case Context::Root:
            if (name != QLatin1String("document"))
                return Context::Ignored;
            // A new entry per `document`. Resetting m_charges and m_nextField starts the charge
            // slots and the field search afresh.
            m_entry = std::make_unique<TDocument>();
            m_entry->serverreferens = attributes.getValueFromQName(u"serverreferens");
            m_charges = 0;
            m_nextField = 0;
            return Context::Document;
        case Context::Document:
            return documentChild(name, attributes);
        case Context::Reestr:
            if (name != QLatin1String("reestramount"))
                return Context::Ignored;
            // A reestramount carries all of its data in attributes, so the line is stored when its
            // element opens.
            m_entry->reestr.append(amountLine(attributes));
            return Context::ReestrAmount;
        case Context::Paths: {
            m_pathIndex = pathIndex(name);
            if (m_pathIndex < 0)
                return Context::Ignored;
            if (QString *version = pathVersion(*m_entry, m_pathIndex))
                *version = attributes.getValueFromQName(u"ver");
            return Context::Path;
        }
        case Context::ChargeInfo:
            if (name == QLatin1String("status"))
                return Context::ChargeStatus;
            if (name == QLatin1String("errors"))
                return Context::ChargeErrors;
            if (name == QLatin1String("chargedetails"))
                return Context::ChargeDetails;
            if (name == QLatin1String("ChargeResult"))
                return Context::ChargeResult;
            return Context::Ignored;
        case Context::ChargeErrors:
            if (name != QLatin1String("error"))
                return Context::Ignored;
            if (m_charge)
                m_charge->errors.append({ attributes.getValueFromQName(u"code"), {} });
            return Context::ChargeError;
        case Context::ChargeDetails:
            if (name != QLatin1String("chargedetail"))
                return Context::Ignored;
            if (m_charge) {
                TChargeDetails detail;
                detail.kbk = attributes.getValueFromQName(u"kbk");
                // setSumm rounds to four decimals and stores "0" for text that is not a number.
                detail.setSumm(attributes.getValueFromQName(u"summ"));
                detail.taxdate = attributes.getValueFromQName(u"taxdate");
                m_charge->chargedetails.append(detail);
            }
            return Context::ChargeDetail;
        default:
            return Context::Ignored;
        }
    }

    // Tries the expected next field first, then scans the whole list. Fields out of order or
    // repeated are still found. For example, with `state` missing, `terror` fails at index 2, is
    // found at 3, and the next expected field becomes `id`.
    Context documentChild(const QString &name, const TSAXAttributes &attributes)
    {
        const std::vector<ReadField> &fields = readFields();
        size_t found = m_nextField < fields.size() && name == fields[m_nextField].name
            ? m_nextField
            : fields.size();
        for (size_t i = 0; found == fields.size() && i < fields.size(); ++i) {
            if (name == fields[i].name)
                found = i;
        }
        if (found < fields.size()) {
            m_nextField = found + 1;
            m_field = fields[found].field;
            // VKRTID is carried as an attribute of the `id` element.
            if (m_field == &TDocument::id)
                m_entry->VKRTID = attributes.getValueFromQName(u"VKRTID");
            return Context::Field;
        }
        if (name == QLatin1String("reestr")) {
            // Clearing here means a second `reestr` in one document replaces the lines of the
            // first instead of adding to them.
            m_entry->reestr.clear();
            return Context::Reestr;
        }
        if (name == QLatin1String("PathOfMessage"))
            return Context::Paths;
        if (name == QLatin1String("chargeinfo")) {
            // chargeInfo has a fixed number of slots, which are filled in file order. A chargeinfo
            // beyond the last slot is warned about and skipped, but is still counted.
            if (m_charges >= int(m_entry->chargeInfo.size())) {
                warn(QStringLiteral("Лишний chargeinfo документа %1 пропущен").arg(m_entry->id));
                m_charge = nullptr;
            } else {
                m_charge = &m_entry->chargeInfo[size_t(m_charges)];
                *m_charge = {};
                m_charge->makedate = attributes.getValueFromQName(u"makedate");
            }
            ++m_charges;
            return Context::ChargeInfo;
        }
        return Context::Ignored;
    }

    TReestrAmount amountLine(const TSAXAttributes &attributes)
    {
        TReestrAmount line;
        line.KNO = attributes.getValueFromQName(u"KNO");
        line.payDate = attributes.getValueFromQName(u"date");
        line.amountType = attributes.getValueFromQName(u"amounttype");
        line.elementCode = attributes.getValueFromQName(u"elementcode");
        line.SetKBK(attributes.getValueFromQName(u"kbk"));
        const QString amount = attributes.getValueFromQName(u"amount");
        // An empty amount gives no warning. Only non-empty text that setAmount rejects is
        // reported.
        if (!line.setAmount(amount) && !amount.isEmpty())
            warn(QStringLiteral("Сумма \"%1\" документа %2 не число, прочитана как 0")
                     .arg(amount, m_entry->id));
        // The attribute name is spelled exactly as the writer spells it.
        line.changed = readBoolean(attributes.getValueFromQName(u"amountchangeded"));
        line.taxCommitteeCode = attributes.getValueFromQName(u"codtaxcommitti");
        bool ok = false;
        const uint kind = attributes.getValueFromQName(u"amountkind").trimmed().toUInt(&ok);
        // A non-number, or a value above 255 such as "300", becomes kind 0. This matches the
        // writer, which leaves out kind 0.
        line.amountKind = ok && kind <= 255 ? AmountKind(kind) : AmountKind(0);
        return line;
    }

    void warn(const QString &text)
    {
        content.warnings.append({ text, m_locator ? m_locator->getLineNumber() : 0 });
    }

    QString m_programFolder;
    const TSAXLocator *m_locator = nullptr;
    std::vector<Context> m_stack;
    QString m_text;
    std::unique_ptr<TDocument> m_entry;
    TextField m_field = nullptr;
    // Index into readFields() of the element expected next.
    size_t m_nextField = 0;
    int m_pathIndex = 0;
    // chargeinfo elements seen in the current document, surplus ones included.
    int m_charges = 0;
    TChargeInfo *m_charge = nullptr;
};

// Text that every XML reader reads back: characters XML cannot carry become U+FFFD.
class Sanitizer
{
public:
    // Returns the input itself when it is clean, otherwise m_buffer. The reference therefore lasts
    // only until the next call, and the callers use it at once. Valid surrogate pairs are kept.
    // Lone surrogates and characters rejected by isXmlChar become U+FFFD and are counted in
    // `replaced`.
    const QString &operator()(const QString &text)
    {
        if (isClean(text))
            return text;
        m_buffer.clear();
        m_buffer.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            char32_t code = c.unicode();
            if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                m_buffer.append(c);
                m_buffer.append(text.at(++i));
                continue;
            }
            if (c.isSurrogate() || !xmlchars::isXmlChar(code)) {
                m_buffer.append(QChar(0xFFFD));
                ++replaced;
                continue;
            }
            m_buffer.append(c);
        }
        return m_buffer;
    }

    int replaced = 0;

private:
    static bool isClean(const QString &text)
    {
        // Fast check that flags control characters other than tab, LF and CR, any surrogate (valid
        // pairs then take the slow path and survive), and U+FFFE and U+FFFF.
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if ((u < 0x20 && u != 0x9 && u != 0xA && u != 0xD) || c.isSurrogate() || u >= 0xFFFE)
                return false;
        }
        return true;
    }

    QString m_buffer;
};

class Writer
{
public:
    explicit Writer(const QString &programFolder)
        : m_programFolder(programFolder)
    {
        m_out.setIndent(true);
    }

    // Every pointer in `entries` is dereferenced, so none may be null.
    QByteArray write(const OutDocEntries &entries)
    {
        m_out.startDocument();
        m_out.startElement(QStringLiteral("outdocs"));
        for (const std::unique_ptr<TDocument> &entry : entries)
            writeEntry(*entry);
        m_out.endElement(QStringLiteral("outdocs"));
        m_out.endDocument();
        return m_out.output();
    }

    int replaced() const { return m_clean.replaced; }

private:
    // Names are Latin-1 literals. Values always pass through the sanitizer.
    void text(const char *name, const QString &value, const TSAXAttributes &attributes = {})
    {
        m_out.textElement(QString::fromLatin1(name), m_clean(value), attributes);
    }

    void attribute(TSAXAttributes &attributes, const char *name, const QString &value)
    {
        attributes.addAttribute(QString::fromLatin1(name), m_clean(value));
    }

    // An empty value leaves the attribute out entirely.
    void optional(TSAXAttributes &attributes, const char *name, const QString &value)
    {
        if (!value.isEmpty())
            attribute(attributes, name, value);
    }

    void writeEntry(const TDocument &entry)
    {
        TSAXAttributes attributes;
        optional(attributes, "serverreferens", entry.serverreferens);
        m_out.startElement(QStringLiteral("document"), attributes);
        for (const NamedField &f : kHeadFields)
            text(f.name, entry.*f.field);
        // Written between the head fields and `terror`, the place readFields expects it.
        text("state", QString::number(entry.state));
        text(kTerror.name, entry.*kTerror.field);
        attributes.clear();
        optional(attributes, "VKRTID", entry.VKRTID);
        text("id", entry.id, attributes);
        for (const NamedField &f : kTailFields)
            text(f.name, entry.*f.field);

        m_out.startElement(QStringLiteral("reestr"));
        for (const TReestrAmount &line : entry.reestr) {
            attributes.clear();
            optional(attributes, "KNO", line.KNO);
            optional(attributes, "date", line.payDate);
            optional(attributes, "amounttype", line.amountType);
            optional(attributes, "elementcode", line.elementCode);
            // kbk and amount are always written, even when their values are empty.
            attribute(attributes, "kbk", QString::number(line.KBK()));
            attribute(attributes, "amount", line.amount());
            // True is written as "-1", which readBoolean accepts back.
            attribute(attributes, "amountchangeded",
                line.changed ? QStringLiteral("-1") : QStringLiteral("0"));
            optional(attributes, "codtaxcommitti", line.taxCommitteeCode);
            if (line.amountKind != 0)
                attribute(attributes, "amountkind", QString::number(line.amountKind));
            m_out.startElement(QStringLiteral("reestramount"), attributes);
            m_out.endElement(QStringLiteral("reestramount"));
        }
        m_out.endElement(QStringLiteral("reestr"));

        m_out.startElement(QStringLiteral("PathOfMessage"));
        for (int i = 0; i < TPathOfMessage::kCount; ++i) {
            const QString &path = entry.PathOfMessage.at(i);
            // Empty paths are not written, so the reader leaves those members as they were
            // constructed.
            if (path.isEmpty())
                continue;
            attributes.clear();
            // chdelivered keeps any version except an empty one or "1". chresult and chresult1
            // keep theirs only when it is "3". Any other value is not written and is not read
            // back.
            if (i == kChdelivered && !entry.chdeliveredVer.isEmpty()
                && entry.chdeliveredVer != QLatin1String("1"))
                attribute(attributes, "ver", entry.chdeliveredVer);
            if (i == kChresult && entry.chresultVer == QLatin1String("3"))
                attribute(attributes, "ver", entry.chresultVer);
            if (i == kChresult1 && entry.chresult1Ver == QLatin1String("3"))
                attribute(attributes, "ver", entry.chresult1Ver);
            text(TPathOfMessage::name(i),
                m_programFolder.isEmpty() ? path : ToProgramDirToken(path, m_programFolder),
                attributes);
        }
        m_out.endElement(QStringLiteral("PathOfMessage"));

        for (const TChargeInfo &charge : entry.chargeInfo) {
            // A charge without makedate is not written. For example, an empty slot 0 followed by a
            // filled slot 1 writes one chargeinfo, which reads back into slot 0.
            if (charge.makedate.isEmpty())
                continue;
            attributes.clear();
            attribute(attributes, "makedate", charge.makedate);
            m_out.startElement(QStringLiteral("chargeinfo"), attributes);
            text("status", charge.status);
            m_out.startElement(QStringLiteral("errors"));
            for (const TChargeErrors &error : charge.errors) {
                attributes.clear();
                optional(attributes, "code", error.code);
                text("error", error.text, attributes);
            }
            m_out.endElement(QStringLiteral("errors"));
            m_out.startElement(QStringLiteral("chargedetails"));
            for (const TChargeDetails &detail : charge.chargedetails) {
                attributes.clear();
                optional(attributes, "kbk", detail.kbk);
                attribute(attributes, "summ", detail.summ());
                optional(attributes, "taxdate", detail.taxdate);
                m_out.startElement(QStringLiteral("chargedetail"), attributes);
                m_out.endElement(QStringLiteral("chargedetail"));
            }
            m_out.endElement(QStringLiteral("chargedetails"));
            text("ChargeResult", charge.ChargeResult);
            m_out.endElement(QStringLiteral("chargeinfo"));
        }
        m_out.endElement(QStringLiteral("document"));
    }

    QString m_programFolder;
    TSAXMSXmlWriter m_out;
    Sanitizer m_clean;
};

} // namespace

QString structureMessage()
{
    return QStringLiteral("Нарушена структура файла OutDocs.xml!");
}

// The size limit applies only to regular files, so devices and pipes go to the parser. With
// kMaxBytes at 2 << 30, the message reads "файл больше 2048 МБ".
OutDocsContent read(const QString &path, const QString &programFolder)
{
    const QFileInfo info(path);
    if (info.isFile() && info.size() > kMaxBytes) {
        TErrorInfo error;
        error.message = QStringLiteral("файл больше %1 МБ").arg(kMaxBytes >> 20);
        throw TSAXParseError(error, path);
    }
    Reader handler(programFolder);
    TSAXMSXmlReader reader;
    reader.putContentHandler(&handler);
    reader.parseURL(path);
    return std::move(handler.content);
}

// The same as read, but from memory and with no size limit. sourceName is passed on to the parser.
OutDocsContent parse(
    const QByteArray &bytes, const QString &programFolder, const QString &sourceName)
{
    Reader handler(programFolder);
    TSAXMSXmlReader reader;
    reader.putContentHandler(&handler);
    reader.parse(bytes, sourceName);
    return std::move(handler.content);
}

// `replaced` is written only when a pointer is given.
QByteArray write(const OutDocEntries &entries, const QString &programFolder, int *replaced)
{
    Writer writer(programFolder);
    QByteArray bytes = writer.write(entries);
    if (replaced)
        *replaced = writer.replaced();
    return bytes;
}

} // namespace orva::outdocsfile

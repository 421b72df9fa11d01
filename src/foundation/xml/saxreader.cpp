#include "foundation/xml/saxreader.h"

#include "foundation/cappedread.h"
#include "foundation/orvaerror.h"
#include "foundation/xml/libxml2support.h"
#include "foundation/xml/starttagguard.h"

#include <QBuffer>
#include <QFile>

#include <libxml/SAX2.h>
#include <libxml/dict.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlstring.h>

#include <array>
#include <cstring>
#include <exception>
#include <unordered_map>
#include <vector>

namespace orva {

namespace {

const QString kEmpty;

// Decodes libxml2's UTF-8 into `out`, reusing the buffer when no handler kept a copy of the
// previous text. libxml2 has checked the encoding; a malformed byte would still only become
// U+FFFD. Most of what documents hold is short and ASCII, where the platform's decoder spends
// more on setting up than on decoding.
void decodeInto(QString &out, const char *begin, qsizetype length, bool append = false)
{
    const auto *from = reinterpret_cast<const unsigned char *>(begin);
    const unsigned char *const end = from + length;
    // A byte never makes more than one UTF-16 unit; ASCII makes exactly one, and the string
    // is then not resized again.
    const qsizetype kept = append ? out.size() : 0;
    // A new buffer is made to measure: handlers keep most texts as values.
    if (kept == 0 && (out.capacity() < length || !out.isDetached()))
        out = QString(length, Qt::Uninitialized);
    else
        out.resize(kept + length);
    auto *to = reinterpret_cast<char16_t *>(out.data()) + kept;
    while (from < end) {
        const unsigned char lead = *from;
        if (lead < 0x80) {
            *to++ = lead;
            ++from;
            // ASCII tends to come in runs (numbers, dates, codes): eight bytes at a time.
            while (end - from >= 8) {
                quint64 bytes;
                std::memcpy(&bytes, from, sizeof bytes);
                if (bytes & 0x8080808080808080ull)
                    break;
                for (int k = 0; k < 8; ++k)
                    to[k] = char16_t(from[k]);
                from += 8;
                to += 8;
            }
            continue;
        }
        // Two bytes, Cyrillic among them.
        if (lead >= 0xC2 && lead <= 0xDF && end - from >= 2 && (from[1] & 0xC0) == 0x80) {
            *to++ = char16_t(((lead & 0x1F) << 6) | (from[1] & 0x3F));
            from += 2;
            continue;
        }
        int more;
        char32_t c;
        if (lead >= 0xC2 && lead <= 0xDF)
            more = 1, c = lead & 0x1F;
        else if (lead >= 0xE0 && lead <= 0xEF)
            more = 2, c = lead & 0x0F;
        else if (lead >= 0xF0 && lead <= 0xF4)
            more = 3, c = lead & 0x07;
        else
            more = -1, c = 0;
        bool ok = more > 0 && end - from > more;
        for (int i = 1; ok && i <= more; ++i) {
            ok = (from[i] & 0xC0) == 0x80;
            c = (c << 6) | (from[i] & 0x3F);
        }
        if (!ok) {
            *to++ = 0xFFFD;
            ++from;
            continue;
        }
        from += more + 1;
        if (c >= 0x10000) {
            *to++ = QChar::highSurrogate(c);
            *to++ = QChar::lowSurrogate(c);
        } else {
            *to++ = char16_t(c);
        }
    }
    const qsizetype made = to - reinterpret_cast<const char16_t *>(out.constData());
    if (made != out.size())
        out.resize(made);
}

// Attribute values and namespace names: without entity substitution libxml2 hands "&" over as
// "&#38;" (no other reference can remain, since entity declarations are not kept).
void decodeAttributeInto(QString &out, const xmlChar *begin, const xmlChar *end)
{
    const auto *bytes = reinterpret_cast<const char *>(begin);
    decodeInto(out, bytes, end - begin);
    if (memchr(bytes, '&', size_t(end - begin)))
        out.replace(QLatin1String("&#38;"), QLatin1String("&"));
}

// Indentation: a line feed and then only spaces or only tabs. Answers the table slot
// (tabs after spaces, by count) or -1.
int indentationSlot(const xmlChar *text, int length)
{
    constexpr int kLongest = 63;
    const int count = length - 1;
    if (count < 0 || count > kLongest || text[0] != '\n')
        return -1;
    const xmlChar fill = count > 0 ? text[1] : ' ';
    if (fill != ' ' && fill != '\t')
        return -1;
    for (int i = 2; i <= count; ++i) {
        if (text[i] != fill)
            return -1;
    }
    return count + (fill == '\t' ? kLongest + 1 : 0);
}

// Sets `to` unless it already shares the string, which spares two atomic operations.
void share(QString &to, const QString &from)
{
    if (!to.isSharedWith(from))
        to = from;
}

} // namespace

TSAXParseError::TSAXParseError(const TErrorInfo &info, const QString &fileName)
    : XMLError(QStringLiteral("Ошибка разбора XML: ") + info.message, info.line, info.column,
        fileName, info.code)
    , m_info(info)
{
}

// libxml2's own bound for documents it reads whole.
constexpr int kMaxElementDepth = 256;

// The state of one parse, reached from libxml2's callbacks through the user data pointer.
struct TSAXMSXmlReader::Run : TSAXLocator
{
    TSAXContentHandler *handler = nullptr;
    xmlParserCtxtPtr context = nullptr;
    std::unique_ptr<TErrorInfo> *error = nullptr;
    std::exception_ptr thrown;
    // The text run not yet delivered (libxml2 may deliver one in pieces), its buffer reused.
    QString text;
    TSAXAttributes attributes;
    // Text after an end tag goes unread (TSAXContentHandler::readsLeafTextOnly).
    bool leafTextOnly = false;
    bool afterEnd = false;
    bool sawElement = false;
    bool sawEnd = false; // libxml2 reached the end of the input and said so
    int depth = 0; // elements open
    // Their names, outermost first: the kept name where there is one, else a copy.
    struct OpenName
    {
        const QString *kept = nullptr;
        QString copy;
        const QString &text() const { return kept ? *kept : copy; }
    };
    std::vector<OpenName> openNames;
    QString sourceName;

    // libxml2 keeps every name, prefix and namespace name once in its dictionary, at an address
    // that stays put for the whole parse; each becomes a QString once. A small direct-mapped
    // table answers most look-ups before the hash is asked.
    struct Slot
    {
        const xmlChar *key = nullptr;
        const QString *value = nullptr;
    };
    std::array<Slot, 256> recent {};
    // Node-based maps: a reference handed out stays valid while later names are added.
    std::unordered_map<const xmlChar *, QString> names;
    struct PairHash
    {
        size_t operator()(const std::pair<const xmlChar *, const xmlChar *> &key) const
        {
            return std::hash<const void *>()(key.first) * 31
                + std::hash<const void *>()(key.second);
        }
    };
    std::unordered_map<std::pair<const xmlChar *, const xmlChar *>, QString, PairHash>
        qualifiedNames;
    // Indentation between elements, the most common text of all, is delivered as shared
    // strings made once; `pendingIndentation` is the slot of a run not yet delivered.
    std::array<QString, 128> indentation;
    int pendingIndentation = -1;
    // Names libxml2 did not take from its dictionary (none are known): decoded for one event.
    std::array<QString, 8> transient;
    size_t nextTransient = 0;

    QString &transientSlot() { return transient[nextTransient++ % transient.size()]; }
    bool isTransient(const QString &text) const
    {
        return &text >= transient.data() && &text < transient.data() + transient.size();
    }

    bool stable(const xmlChar *key) const { return xmlDictOwns(context->dict, key) == 1; }

    const QString &name(const xmlChar *key)
    {
        if (!key)
            return kEmpty;
        // libxml2 packs the names of its dictionary side by side: the slot is taken from all
        // the address bits, or names a few bytes apart would keep taking each other's slot.
        Slot &slot = recent[(quint64(quintptr(key)) * 0x9E3779B97F4A7C15ull) >> 56];
        if (slot.key == key)
            return *slot.value;
        auto it = names.find(key);
        if (it == names.end()) {
            if (!stable(key)) {
                QString &decoded = transientSlot();
                decodeAttributeInto(decoded, key, key + xmlStrlen(key));
                return decoded;
            }
            QString decoded;
            decodeAttributeInto(decoded, key, key + xmlStrlen(key));
            it = names.emplace(key, std::move(decoded)).first;
        }
        slot = { key, &it->second };
        return it->second;
    }

    const QString &qualified(const xmlChar *prefix, const xmlChar *localName)
    {
        if (!prefix)
            return name(localName);
        if (!stable(prefix) || !stable(localName)) {
            QString &joined = transientSlot();
            joined = name(prefix) + u':' + name(localName);
            return joined;
        }
        QString &joined = qualifiedNames[{ prefix, localName }];
        if (joined.isEmpty())
            joined = name(prefix) + u':' + name(localName);
        return joined;
    }

    int getLineNumber() const override { return context ? xmlSAX2GetLineNumber(context) : 0; }
    int getColumnNumber() const override { return context ? xmlSAX2GetColumnNumber(context) : 0; }
    QString getSystemId() const override { return sourceName; }

    static Run *of(void *userData) { return static_cast<Run *>(userData); }

    // Runs a handler callback; an exception stops the parse and is kept for the caller.
    template <typename Call> void call(Call &&callback)
    {
        if (thrown || !handler)
            return;
        try {
            callback();
        } catch (...) {
            thrown = std::current_exception();
            xmlStopParser(context);
        }
    }

    void flushText()
    {
        if (pendingIndentation >= 0) {
            const QString &run = indentation[size_t(pendingIndentation)];
            pendingIndentation = -1;
            call([&] { handler->characters(run); });
            return;
        }
        if (text.isEmpty())
            return;
        call([&] { handler->characters(text); });
        // The buffer is reused unless the handler kept the text: emptying a shared string
        // would allocate a copy only to throw it away, so the next run starts a new one.
        if (text.isDetached())
            text.resize(0);
        else
            text = QString();
    }

    static void onStartDocument(void *userData)
    {
        Run *self = of(userData);
        self->call([&] {
            self->handler->putDocumentLocator(self);
            self->handler->startDocument();
        });
    }

    static void onEndDocument(void *userData)
    {
        Run *self = of(userData);
        self->sawEnd = true;
        self->flushText();
        // A file that ends inside its root is reported as such (onError), not as whatever
        // the handler makes of a document that never closed.
        if (self->depth > 0 && !self->openNames.empty())
            return;
        self->call([&] { self->handler->endDocument(); });
    }

    static void onStartElement(void *userData, const xmlChar *localName, const xmlChar *prefix,
        const xmlChar *uri, int namespaceCount, const xmlChar **namespaces, int attributeCount, int,
        const xmlChar **attributes)
    {
        Run *self = of(userData);
        self->sawElement = true;
        // libxml2 does not bound the nesting of a pushed document; without a bound, a file of
        // nothing but start tags makes its stacks grow with the file.
        if (++self->depth > kMaxElementDepth) {
            if (!*self->error) {
                auto info = std::make_unique<TErrorInfo>();
                info->message = QStringLiteral("превышена глубина вложенности элементов (%1)")
                                    .arg(kMaxElementDepth);
                info->line = xmlSAX2GetLineNumber(self->context);
                info->column = xmlSAX2GetColumnNumber(self->context);
                *self->error = std::move(info);
            }
            xmlStopParser(self->context);
            return;
        }
        const QString &qName = self->qualified(prefix, localName);
        // A name kept for the whole parse is not copied, for every element of the file.
        const bool kept = !self->isTransient(qName);
        if (kept)
            self->openNames.push_back({ &qName, {} });
        else
            self->openNames.push_back({ nullptr, qName });
        self->flushText();
        self->afterEnd = false;
        if (self->thrown || !self->handler)
            return;
        self->call([&] {
            for (int i = 0; i < namespaceCount; ++i)
                self->handler->startPrefixMapping(
                    self->name(namespaces[2 * i]), self->name(namespaces[2 * i + 1]));
            TSAXAttributes &list = self->attributes;
            list.clear();
            for (int i = 0; i < attributeCount; ++i) {
                const xmlChar **attribute = attributes + 5 * i;
                TSAXAttributes::Attribute &item = list.resetTo(size_t(i) + 1, size_t(i));
                share(item.namespaceUri, self->name(attribute[2]));
                share(item.localName, self->name(attribute[0]));
                share(item.qName, self->qualified(attribute[1], attribute[0]));
                decodeAttributeInto(item.value, attribute[3], attribute[4]);
            }
            if (kept && !prefix) {
                self->handler->startElement(self->name(uri), qName, qName, list);
                return;
            }
            self->handler->startElement(
                self->name(uri), self->name(localName), self->qualified(prefix, localName), list);
        });
    }

    static void onEndElement(
        void *userData, const xmlChar *localName, const xmlChar *prefix, const xmlChar *uri)
    {
        Run *self = of(userData);
        --self->depth;
        if (!self->openNames.empty())
            self->openNames.pop_back();
        self->flushText();
        self->afterEnd = true;
        if (self->thrown || !self->handler)
            return;
        self->call([&] {
            if (!prefix) {
                const QString &name = self->name(localName);
                self->handler->endElement(self->name(uri), name, name);
                return;
            }
            self->handler->endElement(
                self->name(uri), self->name(localName), self->qualified(prefix, localName));
        });
    }

    static void onCharacters(void *userData, const xmlChar *chars, int length)
    {
        Run *self = of(userData);
        if (self->thrown || !self->handler || (self->afterEnd && self->leafTextOnly))
            return;
        if (self->text.isEmpty()) {
            if (self->pendingIndentation < 0) {
                const int slot = indentationSlot(chars, length);
                if (slot >= 0) {
                    QString &run = self->indentation[size_t(slot)];
                    if (run.isEmpty())
                        run = QString::fromLatin1(reinterpret_cast<const char *>(chars), length);
                    self->pendingIndentation = slot;
                    return;
                }
            } else { // the run goes on after the indentation
                self->text = self->indentation[size_t(self->pendingIndentation)];
                self->pendingIndentation = -1;
            }
        }
        decodeInto(self->text, reinterpret_cast<const char *>(chars), length, true);
    }

    static void onProcessingInstruction(void *userData, const xmlChar *target, const xmlChar *data)
    {
        Run *self = of(userData);
        self->flushText();
        self->call([&] {
            self->handler->processingInstruction(
                QString::fromUtf8(reinterpret_cast<const char *>(target)),
                QString::fromUtf8(reinterpret_cast<const char *>(data)));
        });
    }

    static void onReference(void *userData, const xmlChar *name)
    {
        Run *self = of(userData);
        self->flushText();
        self->call([&] {
            self->handler->skippedEntity(QString::fromUtf8(reinterpret_cast<const char *>(name)));
        });
    }

    // The end of the document type declaration (nothing external is read).
    static void onDtdEnd(void *userData, const xmlChar *, const xmlChar *, const xmlChar *)
    {
        libxml2::dropAttributeDefaults(of(userData)->context);
    }

    static void onError(void *userData, xmlErrorPtr error)
    {
        Run *self = of(userData);
        if (!error || error->level < XML_ERR_ERROR || *self->error)
            return;
        *self->error = std::make_unique<TErrorInfo>(libxml2::errorInfo(error));
        // libxml2 calls the end of a file inside an open element "extra content at the end".
        if ((error->code == XML_ERR_DOCUMENT_END || error->code == XML_ERR_TAG_NOT_FINISHED)
            && !self->openNames.empty()) {
            (*self->error)->message
                = QStringLiteral("файл кончается раньше документа: не закрыт элемент <%1>")
                      .arg(self->openNames.back().text());
        }
    }
};

TSAXMSXmlReader::TSAXMSXmlReader()
{
    libxml2::initialize();
}

TSAXMSXmlReader::~TSAXMSXmlReader() = default;

void TSAXMSXmlReader::parseURL(const QString &fileName)
{
    QFile file;
    try {
        openRegularFile(file, fileName);
    } catch (const FileError &error) {
        m_error = std::make_unique<TErrorInfo>();
        m_error->message = error.message();
        throw TSAXParseError(*m_error, fileName);
    }
    run(file, fileName);
}

void TSAXMSXmlReader::parse(const QByteArray &bytes, const QString &sourceName)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    run(buffer, sourceName);
}

void TSAXMSXmlReader::parse(QIODevice &device, const QString &sourceName)
{
    run(device, sourceName);
}

namespace {

// The callbacks a parse uses: no tree is built, DTD declarations (entities and attribute
// defaults among them) are ignored, and no external resource is ever fetched.
template <typename Run> xmlSAXHandler saxCallbacks()
{
    xmlSAXHandler sax {};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startDocument = &Run::onStartDocument;
    sax.endDocument = &Run::onEndDocument;
    sax.startElementNs = &Run::onStartElement;
    sax.endElementNs = &Run::onEndElement;
    sax.characters = &Run::onCharacters;
    sax.cdataBlock = &Run::onCharacters;
    sax.ignorableWhitespace = &Run::onCharacters;
    sax.processingInstruction = &Run::onProcessingInstruction;
    sax.reference = &Run::onReference;
    sax.externalSubset = &Run::onDtdEnd;
    sax.serror = &Run::onError;
    return sax;
}

std::unique_ptr<TErrorInfo> errorInfo(const QString &message, int code, int line, int column)
{
    auto info = std::make_unique<TErrorInfo>();
    info->message = message;
    info->code = code;
    info->line = line;
    info->column = column;
    return info;
}

// How feeding the input ended before the final chunk.
struct Feed
{
    std::optional<StartTagGuard::Refusal> refused;
    bool readFailed = false;
};

// Feeds the device to the parser in chunks. Each piece is looked at before libxml2 parses it,
// so that a start tag it would take minutes over is refused before it gets there.
template <typename Run>
Feed feedParser(Run &state, QIODevice &device, const char *head, qint64 headSize)
{
    StartTagGuard guard;
    Feed feed;
    feed.readFailed = headSize < 0;
    if (headSize > 0)
        feed.refused = guard.feedBytes(head, headSize);
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    while (!feed.refused && !feed.readFailed && !state.thrown && state.context->disableSAX == 0) {
        const qint64 got = device.read(chunk.data(), chunk.size());
        feed.readFailed = got < 0;
        if (got <= 0)
            break;
        feed.refused = guard.feedBytes(chunk.constData(), got);
        if (feed.refused
            || xmlParseChunk(state.context, chunk.constData(), int(got), 0) != XML_ERR_OK)
            break;
    }
    return feed;
}

} // namespace

void TSAXMSXmlReader::run(QIODevice &device, const QString &sourceName)
{
    m_error.reset();
    Run state;
    state.handler = m_handler;
    state.leafTextOnly = m_handler && m_handler->readsLeafTextOnly();
    state.error = &m_error;
    state.sourceName = sourceName;
    xmlSAXHandler sax = saxCallbacks<Run>();

    // The first bytes let libxml2 detect the encoding before the declaration is read.
    char head[4];
    const qint64 headSize = device.read(head, sizeof head);
    const QByteArray name = sourceName.toUtf8();
    state.context = xmlCreatePushParserCtxt(&sax, &state, head, int(std::max<qint64>(headSize, 0)),
        name.isEmpty() ? nullptr : name.constData());
    if (!state.context)
        throw std::bad_alloc();
    xmlCtxtUseOptions(state.context, XML_PARSE_NONET);

    const Feed feed = feedParser(state, device, head, headSize);
    if (feed.refused && !m_error)
        m_error = errorInfo(
            feed.refused->message, 0, int(feed.refused->line), int(feed.refused->column));
    if (!feed.refused && !feed.readFailed && !state.thrown)
        xmlParseChunk(state.context, nullptr, 0, 1);
    // libxml2 can stop without reporting anything (input in an encoding it cannot read): a
    // parse that did not see the root element both open and close has not read a document.
    // Nor has one that stopped before the end of the input without a word (bytes after the
    // root that the declared encoding cannot convert).
    const bool wellFormed = state.context->wellFormed != 0 && state.context->errNo == XML_ERR_OK
        && state.sawElement && state.depth == 0 && state.sawEnd;
    const int errorCode = state.context->errNo;
    m_lastLine = xmlSAX2GetLineNumber(state.context);
    m_lastColumn = xmlSAX2GetColumnNumber(state.context);
    // An entity declaration makes libxml2 keep a private document even in SAX mode; it is
    // ours to free.
    if (state.context->myDoc) {
        xmlFreeDoc(state.context->myDoc);
        state.context->myDoc = nullptr;
    }
    xmlFreeParserCtxt(state.context);
    state.context = nullptr;

    if (state.thrown)
        std::rethrow_exception(state.thrown);
    if (feed.readFailed && !m_error)
        m_error = errorInfo(
            QStringLiteral("ошибка чтения: ") + device.errorString(), 0, m_lastLine, m_lastColumn);
    if (!m_error && !wellFormed) {
        m_error = errorInfo(errorCode == XML_ERR_OK
                ? QStringLiteral("документ прочитан не до конца")
                : QStringLiteral("документ не прочитан (код ошибки %1)").arg(errorCode),
            errorCode, m_lastLine, m_lastColumn);
    }
    if (m_error)
        throw TSAXParseError(*m_error, sourceName);
}

} // namespace orva

#include "foundation/xml/saxreader.h"

#include "foundation/xml/libxml2support.h"

#include <QBuffer>
#include <QFile>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlstring.h>

#include <exception>

namespace orva {

namespace {

QString text(const xmlChar *value)
{
    return value ? QString::fromUtf8(reinterpret_cast<const char *>(value)) : QString();
}

// An attribute value or namespace name: without entity substitution libxml2 hands "&" over
// as "&#38;" (no other reference can remain, since entity declarations are not kept).
QString attributeText(const xmlChar *begin, const xmlChar *end)
{
    QString value = QString::fromUtf8(reinterpret_cast<const char *>(begin), end - begin);
    value.replace(QLatin1String("&#38;"), QLatin1String("&"));
    return value;
}

QString attributeText(const xmlChar *value)
{
    return value ? attributeText(value, value + xmlStrlen(value)) : QString();
}

QString qualified(const xmlChar *prefix, const xmlChar *localName)
{
    return prefix ? text(prefix) + u':' + text(localName) : text(localName);
}

} // namespace

TSAXParseError::TSAXParseError(const TErrorInfo &info, const QString &fileName)
    : XMLError(
        QStringLiteral("Ошибка разбора XML: ") + info.message, info.line, info.column, fileName)
    , m_info(info)
{
}

// The state of one parse, reached from libxml2's callbacks through the user data pointer.
struct TSAXMSXmlReader::Run : TSAXLocator
{
    TSAXContentHandler *handler = nullptr;
    xmlParserCtxtPtr context = nullptr;
    std::unique_ptr<TErrorInfo> *error = nullptr;
    std::exception_ptr thrown;
    QByteArray pendingText; // UTF-8 of the text run not yet delivered
    bool sawElement = false;
    int depth = 0; // elements open
    QString sourceName;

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
        if (pendingText.isEmpty())
            return;
        const QString run = QString::fromUtf8(pendingText);
        pendingText.clear();
        call([&] { handler->characters(run); });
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
        self->flushText();
        self->call([&] { self->handler->endDocument(); });
    }

    static void onStartElement(void *userData, const xmlChar *localName, const xmlChar *prefix,
        const xmlChar *uri, int namespaceCount, const xmlChar **namespaces, int attributeCount, int,
        const xmlChar **attributes)
    {
        Run *self = of(userData);
        self->sawElement = true;
        ++self->depth;
        self->flushText();
        self->call([&] {
            for (int i = 0; i < namespaceCount; ++i)
                self->handler->startPrefixMapping(
                    text(namespaces[2 * i]), attributeText(namespaces[2 * i + 1]));
            TSAXAttributes list;
            for (int i = 0; i < attributeCount; ++i) {
                const xmlChar **attribute = attributes + 5 * i;
                list.addAttribute(attributeText(attribute[2]), text(attribute[0]),
                    qualified(attribute[1], attribute[0]),
                    attributeText(attribute[3], attribute[4]));
            }
            self->handler->startElement(
                attributeText(uri), text(localName), qualified(prefix, localName), list);
        });
    }

    static void onEndElement(
        void *userData, const xmlChar *localName, const xmlChar *prefix, const xmlChar *uri)
    {
        Run *self = of(userData);
        --self->depth;
        self->flushText();
        self->call([&] {
            self->handler->endElement(
                attributeText(uri), text(localName), qualified(prefix, localName));
        });
    }

    static void onCharacters(void *userData, const xmlChar *chars, int length)
    {
        Run *self = of(userData);
        if (!self->thrown)
            self->pendingText.append(reinterpret_cast<const char *>(chars), length);
    }

    static void onProcessingInstruction(void *userData, const xmlChar *target, const xmlChar *data)
    {
        Run *self = of(userData);
        self->flushText();
        self->call([&] { self->handler->processingInstruction(text(target), text(data)); });
    }

    static void onReference(void *userData, const xmlChar *name)
    {
        Run *self = of(userData);
        self->flushText();
        self->call([&] { self->handler->skippedEntity(text(name)); });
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
    }
};

TSAXMSXmlReader::TSAXMSXmlReader()
{
    libxml2::initialize();
}

TSAXMSXmlReader::~TSAXMSXmlReader() = default;

void TSAXMSXmlReader::parseURL(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = std::make_unique<TErrorInfo>();
        m_error->message = QStringLiteral("не удалось открыть файл: ") + file.errorString();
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

void TSAXMSXmlReader::run(QIODevice &device, const QString &sourceName)
{
    m_error.reset();
    Run state;
    state.handler = m_handler;
    state.error = &m_error;
    state.sourceName = sourceName;

    // Only the callbacks below: no tree is built, DTD declarations (entities and attribute
    // defaults among them) are ignored, and no external resource is ever fetched.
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

    // The first bytes let libxml2 detect the encoding before the declaration is read.
    char head[4];
    const qint64 headSize = device.read(head, sizeof head);
    const QByteArray name = sourceName.toUtf8();
    state.context = xmlCreatePushParserCtxt(&sax, &state, head, int(std::max<qint64>(headSize, 0)),
        name.isEmpty() ? nullptr : name.constData());
    if (!state.context)
        throw std::bad_alloc();
    xmlCtxtUseOptions(state.context, XML_PARSE_NONET);

    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    bool readFailed = headSize < 0;
    while (!readFailed && !state.thrown && state.context->disableSAX == 0) {
        const qint64 got = device.read(chunk.data(), chunk.size());
        if (got < 0) {
            readFailed = true;
            break;
        }
        if (got == 0)
            break;
        if (xmlParseChunk(state.context, chunk.constData(), int(got), 0) != XML_ERR_OK)
            break;
    }
    if (!readFailed && !state.thrown)
        xmlParseChunk(state.context, nullptr, 0, 1);
    // libxml2 can stop without reporting anything (input in an encoding it cannot read): a
    // parse that did not see the root element both open and close has not read a document.
    const bool wellFormed = state.context->wellFormed != 0 && state.context->errNo == XML_ERR_OK
        && state.sawElement && state.depth == 0;
    const int errorCode = state.context->errNo;
    const int line = xmlSAX2GetLineNumber(state.context);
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
    if (readFailed && !m_error) {
        m_error = std::make_unique<TErrorInfo>();
        m_error->message = QStringLiteral("ошибка чтения: ") + device.errorString();
        m_error->line = line;
    }
    if (!m_error && !wellFormed) {
        m_error = std::make_unique<TErrorInfo>();
        m_error->message = errorCode == XML_ERR_OK
            ? QStringLiteral("документ прочитан не до конца")
            : QStringLiteral("документ не прочитан (код ошибки %1)").arg(errorCode);
        m_error->code = errorCode;
        m_error->line = line;
    }
    if (m_error)
        throw TSAXParseError(*m_error, sourceName);
}

} // namespace orva

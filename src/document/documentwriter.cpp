#include "document/documentwriter.h"

#include "document/baseelement.h"
#include "document/documentchecksum.h"
#include "document/documentdata.h"
#include "document/documentwalk.h"
#include "document/form.h"
#include "document/page.h"
#include "foundation/atomicsave.h"
#include "foundation/guid.h"
#include "foundation/xml/saxwriter.h"
#include "foundation/xml/xmlerror.h"

#include <QIODevice>

namespace orva {

namespace {

class ChecksumVisitor : public DocumentFileVisitor
{
public:
    explicit ChecksumVisitor(const TDocumentData &document)
        : m_checksum(document.type(), document.version())
    {
    }
    void value(const BaseElement &, int, int, const QString &text) override
    {
        m_checksum.addValue(text);
    }
    std::uint32_t result() const { return m_checksum.value(); }

private:
    DocumentChecksum m_checksum;
};

class XmlVisitor : public DocumentFileVisitor
{
public:
    explicit XmlVisitor(TSAXMSXmlWriter &writer)
        : m_writer(writer)
    {
    }

    void startForm(const Form &form) override
    {
        TSAXAttributes attributes;
        if (!form.cvsid().isEmpty())
            attributes.addAttribute(QStringLiteral("cvsid"), form.cvsid());
        m_writer.startElement(form.id(), attributes);
    }
    void endForm(const Form &form) override { m_writer.endElement(form.id()); }
    void startSheet(int) override { m_writer.startElement(QStringLiteral("sheet")); }
    void endSheet(int) override { m_writer.endElement(QStringLiteral("sheet")); }
    void startPage(const Page &page, int) override
    {
        TSAXAttributes attributes;
        if (!page.cvsid().isEmpty())
            attributes.addAttribute(QStringLiteral("cvsid"), page.cvsid());
        m_writer.startElement(page.code(), attributes);
    }
    void endPage(const Page &page, int) override { m_writer.endElement(page.code()); }
    void startRowset() override { m_writer.startElement(QStringLiteral("rowset")); }
    void endRowset() override { m_writer.endElement(QStringLiteral("rowset")); }
    void startRow(int) override { m_writer.startElement(QStringLiteral("row")); }
    void endRow() override { m_writer.endElement(QStringLiteral("row")); }
    void value(const BaseElement &element, int, int, const QString &text) override
    {
        m_writer.textElement(element.tag(), text);
    }

private:
    TSAXMSXmlWriter &m_writer;
};

void addIfSet(TSAXAttributes &attributes, const char *name, const QString &value)
{
    if (!value.isEmpty())
        attributes.addAttribute(QString::fromLatin1(name), value);
}

void addFlag(TSAXAttributes &attributes, const char *name, bool flag)
{
    if (flag)
        attributes.addAttribute(QString::fromLatin1(name), QStringLiteral("1"));
}

} // namespace

std::uint32_t computeDocumentChecksum(const TDocumentData &document)
{
    ChecksumVisitor visitor(document);
    walkDocumentFile(document, visitor);
    return visitor.result();
}

TDocumentWriter::TDocumentWriter(TDocumentData &document, IdRenewal idRenewal)
    : m_document(document)
    , m_idRenewal(idRenewal)
    , m_clientVersion(QStringLiteral(ORVA_VERSION))
{
}

TDocumentWriter::Identity TDocumentWriter::identity() const
{
    Identity result;
    result.checksum = computeDocumentChecksum(m_document);
    result.id = m_document.GetId();
    if (m_idRenewal == IdRenewal::OnChange && result.checksum != m_document.storedChecksum())
        result.id = newGuidText();
    return result;
}

void TDocumentWriter::commit(const Identity &identity)
{
    m_document.setSavedIdentity(identity.id, identity.checksum);
}

QByteArray TDocumentWriter::render(
    const Identity &identity, bool withDeclaration, const QString &envelope)
{
    const TDocumentData &doc = m_document;
    const DocumentFileAttributes &file = doc.fileAttributes();
    TSAXMSXmlWriter writer;
    writer.setEncoding(QStringLiteral("utf-8"));
    writer.setIndent(envelope.isEmpty());
    writer.setOmitXMLDeclaration(!withDeclaration || !envelope.isEmpty());
    writer.startDocument();

    if (!envelope.isEmpty()) {
        TSAXAttributes outer;
        outer.addAttribute(QStringLiteral("type"), envelope);
        outer.addAttribute(QStringLiteral("id"), identity.id);
        outer.addAttribute(QStringLiteral("version"), QStringLiteral("1"));
        addIfSet(outer, "clientversion", m_clientVersion);
        if (doc.part() == 1)
            outer.addAttribute(QStringLiteral("partly_fill"), QStringLiteral("0"));
        else if (doc.part() == 2)
            outer.addAttribute(QStringLiteral("partly_fill"), QStringLiteral("1"));
        else if (doc.part() == 3)
            outer.addAttribute(QStringLiteral("for_edit"), QStringLiteral("1"));
        addFlag(outer, "floppy", file.floppy);
        addFlag(outer, "uodoc", file.uodoc);
        addIfSet(outer, "np_key_name", file.npKeyName);
        writer.startElement(QStringLiteral("document"), outer);
    }

    TSAXAttributes root;
    root.addAttribute(QStringLiteral("type"), doc.type());
    root.addAttribute(QStringLiteral("version"), doc.version());
    addIfSet(root, "cvsid", doc.cvsid());
    root.addAttribute(QStringLiteral("id"), identity.id);
    root.addAttribute(QStringLiteral("part"), QString::number(doc.part()));
    addIfSet(root, "clientversion", m_clientVersion);
    addIfSet(root, "rvkid", file.rvkid);
    addIfSet(root, "plugin", file.plugin);
    addIfSet(root, "ownerid", file.ownerid);
    addIfSet(root, "np_key_name", file.npKeyName);
    addIfSet(root, "maildate", file.maildate);
    addIfSet(root, "paper_senddate", file.paperSenddate);
    addIfSet(root, "refer", file.refer);
    addFlag(root, "floppy", file.floppy);
    addFlag(root, "uodoc", file.uodoc);
    addFlag(root, "mail", file.mail);
    root.addAttribute(QStringLiteral("crc"), QString::number(identity.checksum));
    writer.startElement(QStringLiteral("document"), root);
    XmlVisitor visitor(writer);
    walkDocumentFile(doc, visitor);
    writer.endElement(QStringLiteral("document"));

    if (!envelope.isEmpty())
        writer.endElement(QStringLiteral("document"));
    writer.endDocument();
    return writer.output();
}

QByteArray TDocumentWriter::toBytes(bool withDeclaration)
{
    const Identity id = identity();
    QByteArray bytes = render(id, withDeclaration, {});
    commit(id);
    return bytes;
}

void TDocumentWriter::SaveToFile(const QString &path, bool withDeclaration)
{
    const Identity id = identity();
    saveFileAtomically(path, render(id, withDeclaration, {}));
    commit(id);
    // Only a file on disk makes the document saved; bytes and devices are copies.
    m_document.clearModified();
}

void TDocumentWriter::WriteTo(QIODevice &device, bool withDeclaration)
{
    const Identity id = identity();
    const QByteArray bytes = render(id, withDeclaration, {});
    if (device.write(bytes) != bytes.size())
        throw XMLError(QStringLiteral("Не удалось записать документ: ") + device.errorString());
    commit(id);
}

QByteArray TDocumentWriter::envelopeBytes(const QString &messageKind)
{
    const Identity id = identity();
    QByteArray bytes = render(id, false, messageKind);
    commit(id);
    return bytes;
}

void TDocumentWriter::WriteEnvelope(QIODevice &device, const QString &messageKind)
{
    const Identity id = identity();
    const QByteArray bytes = render(id, false, messageKind);
    if (device.write(bytes) != bytes.size())
        throw XMLError(QStringLiteral("Не удалось записать документ: ") + device.errorString());
    commit(id);
}

void TDocumentWriter::WriteEnvelope(const QString &path, const QString &messageKind)
{
    const Identity id = identity();
    saveFileAtomically(path, render(id, false, messageKind));
    commit(id);
}

} // namespace orva

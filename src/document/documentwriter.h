#pragma once
// Writes a document as its file: the XML grammar of forms, sheets, pages, rows and values in
// repository order, the checksum over the values, the id rule, and the envelope form for
// submission. Files are replaced atomically: a failed save leaves the previous file as it was.

#include <QByteArray>
#include <QString>

#include <cstdint>

class QIODevice;

namespace orva {

class TDocumentData;

// Whether writing a changed document gives it a new id. The user's saves renew it, so that the
// authority never receives two different contents under one id; copies sent or archived keep it.
enum class IdRenewal { Never, OnChange };

class TDocumentWriter
{
public:
    // With IdRenewal::OnChange, a content change since the last read or write gives the
    // document a new id when it is written.
    TDocumentWriter(TDocumentData &document, IdRenewal idRenewal);

    // Replaces the file at `path` as a whole. The document's id and stored checksum change
    // only once the file is saved; FileError (naming the file) otherwise.
    void SaveToFile(const QString &path, bool withDeclaration = true);
    // Writes the document to `device`; XMLError when the device does not take it all.
    void WriteTo(QIODevice &device, bool withDeclaration = true);
    // The bytes SaveToFile would write.
    QByteArray toBytes(bool withDeclaration = true);

    // The envelope form: an outer <document> of `messageKind` ("rn-doc") around the document,
    // without declaration or indentation.
    void WriteEnvelope(QIODevice &device, const QString &messageKind);
    void WriteEnvelope(const QString &path, const QString &messageKind);
    QByteArray envelopeBytes(const QString &messageKind);

    // The program version written as `clientversion`; ORVA's own by default.
    void setClientVersion(const QString &version) { m_clientVersion = version; }

private:
    struct Identity
    {
        QString id;
        std::uint32_t checksum = 0;
    };
    // The checksum pass and the id it calls for; the document is not changed yet.
    Identity identity() const;
    QByteArray render(const Identity &identity, bool withDeclaration, const QString &envelope);
    void commit(const Identity &identity);

    TDocumentData &m_document;
    IdRenewal m_idRenewal;
    QString m_clientVersion;
};

// The checksum of the document as it would be written now.
std::uint32_t computeDocumentChecksum(const TDocumentData &document);

} // namespace orva

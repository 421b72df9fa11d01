#pragma once
// The notice and confirmation of a submitted return, assembled each time it is shown from the
// answer files stored for the document in the outgoing registry (or from the authority's answer
// to a confirmation request), every stored file verified again on the way; the prescription of
// a refused return; and the signed export of a confirmation.

#include "foundation/orvaerror.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace orva {

class TDisp;
class TDocument;
class TOutDocManager;
class TStore;
class TVerifyCryptoResultList;
class XMLNode;

namespace crypto {
class TrustStore;
}

// One row of the processing table.
struct TConfirmState
{
    QString Delivery; // the step's text, beginning with its number for main steps
    QString NameSystem;
    QString Status;
    QString DateAndTime; // a date-time text or a stamp "yyyymmddhhnnss"

    bool operator==(const TConfirmState &) const = default;
};

// What only an authority confirmation of version 2 carries.
struct TOVDTARNData
{
    bool Shown = false;
    bool HasContract = false;
    QString Contract; // "№ " + number + " от " + date
    QString Category; // category of large taxpayers
    QString ProcessingInfo;
    QString AttachmentCount;
};

// What the prescription print shows.
struct TInfoPrint
{
    QString NameTaxpayer;
    QString RNN;
    QString FormCode;
    QString TaxPeriod;
    QString AuditKind;
    QString AuditPeriod;
    QString InjunctionNumber;
    QString InjunctionDate;
    QString ControlTaxOrg;
};

// The kind of a return as text: 1..13 give their language texts; anything else stays as it is.
QString FormKindText(const QString &kind);

// The audit kind of a prescription's `check_type`: 1..5 give their words, a text that is not a
// number stays as it is, another number gives nothing.
QString AuditKindText(const QString &checkType);

// A confirmation that cannot be saved, or an export that could not be written or signed; the
// message is for the user.
class ConfirmSaveError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

// The signature work of a confirmation: the stored answers verified again, the export signed.
class ConfirmCrypto
{
public:
    virtual ~ConfirmCrypto() = default;
    // The results in signature order; the signed content is written to `outputFile` when the
    // file verifies. Null or empty when the file could not be checked at all.
    virtual std::unique_ptr<TVerifyCryptoResultList> verify(const QString &signedFile, const QString &outputFile) = 0;
    // Signs `file` in place. Empty when signed, else the text of the failure (it begins with
    // text 452); the file is then unchanged.
    virtual QString sign(const QString &file) = 0;
};

// Both through the dispatcher, as the desktop does.
class DispConfirmCrypto final : public ConfirmCrypto
{
public:
    explicit DispConfirmCrypto(TDisp &disp)
        : m_disp(disp)
    {
    }
    std::unique_ptr<TVerifyCryptoResultList> verify(const QString &signedFile, const QString &outputFile) override;
    QString sign(const QString &file) override;

private:
    TDisp &m_disp;
};

// Verification in this process with a trust store; signing by `signer` (none: every signing
// fails with text 452).
class StoreConfirmCrypto final : public ConfirmCrypto
{
public:
    using Signer = std::function<QString(const QString &file)>;
    explicit StoreConfirmCrypto(const crypto::TrustStore &store, Signer signer = {})
        : m_store(store)
        , m_signer(std::move(signer))
    {
    }
    std::unique_ptr<TVerifyCryptoResultList> verify(const QString &signedFile, const QString &outputFile) override;
    QString sign(const QString &file) override;

private:
    const crypto::TrustStore &m_store;
    Signer m_signer;
};

class TConfirmDocument
{
public:
    // `registry` may be null for a confirmation built only from a request answer; `store`
    // (for form names) may be null. Verification outputs go to `tempFolder` and are removed
    // again before a load returns.
    TConfirmDocument(TOutDocManager *registry, ConfirmCrypto &crypto, QString tempFolder,
        const TStore *store = nullptr);
    ~TConfirmDocument();
    TConfirmDocument(const TConfirmDocument &) = delete;
    TConfirmDocument &operator=(const TConfirmDocument &) = delete;

    QString DocID;
    QString RNN;
    QString FormCode;
    QString Version;
    QString FormKind;
    QString FormName;
    QString TaxPeriod;
    QString CurrencyCode;
    QString DeliveryKind;
    QString TaxOrgCode;
    QString IncomingNumber;
    QString ChargeStatus;
    QString Note;
    QString ServerSigner;
    QString ErrorText;
    QString ProtocolVersion;
    QList<TConfirmState> States;
    TOVDTARNData ExtraData;
    // Filled by LoadPrescription.
    TInfoPrint InfoPrint;

    // The confirmation of a confirmed document from its stored answers. False when the entry,
    // a required file, a signature, a message header or its type is not right: failure() then
    // says which file or signature, and the log has its line. XML errors of a verified file
    // propagate.
    bool LoadFromRegistry(const QString &docId);
    // The header, the delivery notes and the refusal of a refused document of version 3, with
    // InfoPrint filled for the prescription print.
    bool LoadPrescription(const QString &docId);
    // The confirmation from the authority's answer to a confirmation request: `list` holds the
    // answers, the one whose `client_guid` is `id` is taken.
    bool LoadFromRequestAnswer(const QString &id, const XMLNode &list, const QString &signer);

    // Why the last load answered false, for the user; empty after a load that succeeded.
    const QString &failure() const { return m_failure; }
    // Whether the confirmation has a registry entry to export (one built from a request answer
    // usually has none).
    bool canSave() const;

    // The export document (unsigned): the header of the return and the stored answer files,
    // each as the Base64 of its bytes. ConfirmSaveError when the entry or its confirmation file
    // is missing or a stored file cannot be read.
    QByteArray exportDocument() const;
    // Writes the export to `fileName` signed: built and signed aside, then put in place in one
    // rename, so a failure leaves the target as it was. ConfirmSaveError with the text for the
    // user on any failure.
    void SaveSigned(const QString &fileName) const;

    // The user's text when the confirmation file is missing.
    static QString missingConfirmationText();

private:
    struct Verified;
    bool loadHeader(const QString &docId);
    TDocument *entry() const;
    bool fail(const QString &text);
    bool missing(const char *code, const QString &what);
    // Verifies a stored file; nullopt (with failure() set) when it does not verify, its
    // header cannot be read or its type is not among `types` (empty: no check).
    std::optional<Verified> verifyStored(const QString &path, const QString &what, const QStringList &types,
        bool chargeFile = false);
    bool addNoteRow(int &n, const QString &path, const char *code, const QString &what, int textId, int state);
    bool addChargeRows(int &n, const TDocument &entry);
    void clear();

    TOutDocManager *m_registry;
    ConfirmCrypto &m_crypto;
    QString m_tempFolder;
    const TStore *m_store;
    QString m_failure;
    QStringList m_outputs;
};

} // namespace orva

/*
 * Builds the confirmation view of one sent document: header fields, a list of step rows (`States`)
 * and side data for printing. Two crypto back ends do the signature work: `DispConfirmCrypto`
 * delegates to `TDisp`, while `StoreConfirmCrypto` checks signatures against a trust store and
 * writes out the verified content. `LoadFromRegistry` and `LoadPrescription` take their file paths
 * from the document's registry entry and verify each stored answer into a temporary file named in
 * `m_outputs`; those files are removed after each load and again in the destructor.
 * `LoadFromRequestAnswer` fills the same fields from an already parsed answer list, with no
 * verification. `SaveSigned` packs the stored answers as base64 into a new XML document, has it
 * signed and writes the result.
 */
#include "inbox/confirmdocument.h"

#include "delivery/crypto/cmsverifier.h"
#include "delivery/crypto/cryptohome.h"
#include "delivery/crypto/truststore.h"
#include "delivery/disp.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/domdocument.h"
#include "foundation/xml/xmldocument.h"
#include "foundation/xml/xmlnode.h"
#include "inbox/outdocmanager.h"
#include "repository/codetables.h"
#include "repository/store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace orva {

namespace {

// Eight-space indent that starts every amount and charge-detail line, which sets those lines apart
// from the numbered step rows.
const QString kBlanks8 = QStringLiteral("        ");
// Fallback for link attributes that are absent in `readExtraData`; when all three come back as
// this value, the extra data counts as absent.
const QString kNotAvailable = QStringLiteral("n-a");
// The largest stored answer read for the export.
constexpr qint64 kMaxStoredFile = crypto::kMaxSignedFile;

// Resource text by id, via `GetString`.
QString text(int id)
{
    return GetString(id);
}

// A null node gives an empty string, so chained `child()`/`attribute()` calls on a missing element
// yield empty text instead of dereferencing null.
QString attribute(const XMLNode *node, const char *name)
{
    return node ? node->GetAttribute(QString::fromLatin1(name)) : QString();
}

// A null parent gives null, which keeps lookups chained through missing elements harmless.
const XMLNode *child(const XMLNode *node, const char *name)
{
    return node ? node->ChildByName(QString::fromLatin1(name)) : nullptr;
}

// The text of an element; an element with elements inside has none.
QString elementText(const XMLNode *node)
{
    return node && !node->HasChildren() ? node->GetValue() : QString();
}

// Empty when the child is missing or has element children of its own.
QString childText(const XMLNode *node, const char *name)
{
    return elementText(child(node, name));
}

// `document` under a root `message`, else the root when it is `document`.
const XMLNode *documentNode(const XMLDocument &document)
{
    const XMLNode *root = document.Root();
    // A `message` root yields its `document` child, or null when it has none; any root other than
    // `message` or `document` yields null.
    if (root && root->GetName() == QLatin1String("message"))
        return root->ChildByName(QStringLiteral("document"));
    return root && root->GetName() == QLatin1String("document") ? root : nullptr;
}

// The status text of a charge result by its first letter.
QString chargeStatusText(const QString &result, bool secondResult)
{
    // Only the first letter after trimming counts, and case matters: "C" and "c" are different
    // results, and an empty result falls through to the default.
    const QString first = result.trimmed().left(1);
    if (first == QLatin1String("B"))
        return text(120);
    if (first == QLatin1String("C"))
        return text(118);
    if (first == QLatin1String("E"))
        return text(117);
    if (first == QLatin1String("G"))
        return text(119);
    // Lower-case "c" is recognised only for the first result; in a second result it falls to the
    // default text. Lower-case "g" is recognised in both, with an upper-case suffix for the first
    // and a lower-case one for the second.
    if (!secondResult && first == QLatin1String("c"))
        return text(118) + QStringLiteral(" ЧАСТИЧНО");
    if (first == QLatin1String("g"))
        return text(119) + (secondResult ? QStringLiteral(" частично") : QStringLiteral(" ЧАСТИЧНО"));
    return text(121);
}

// The detail elements of a charge: the children of `charge_doc/chargedetails`; a
// `chargedetails` element without children that carries the detail's attributes itself (as
// some senders write them) counts as one detail.
QList<const XMLNode *> chargeDetails(const XMLNode *charge)
{
    // A null charge gives an empty list, so no detail lines are written.
    QList<const XMLNode *> details;
    if (!charge)
        return details;
    // A group that has children contributes every child, whatever its name; a childless group
    // counts only when it has a `kbk` attribute, so an empty `chargedetails` element adds nothing.
    for (const XMLNode *group : charge->ChildrenByName(QStringLiteral("chargedetails"))) {
        if (group->HasChildren()) {
            for (const XMLNode *detail : group->Children())
                details.append(detail);
        } else if (group->HasAttribute(QStringLiteral("kbk"))) {
            details.append(group);
        }
    }
    return details;
}

// The amount-line suffix by amount kind.
QString amountSuffix(int kind)
{
    // Kinds 0 and 1 share a suffix; any kind other than 0, 1 or 2 gives none, and the amount line
    // then ends right after text 447 and the period.
    if (kind == 0 || kind == 1)
        return QStringLiteral(" к начислению");
    if (kind == 2)
        return QStringLiteral(" к уменьшению");
    return {};
}

QString contractFrom(const XMLNode *link)
{
    // Both attributes must exist but may be empty; two empty attributes give "№  от ", which
    // `readExtraData` rejects.
    if (!link || !link->HasAttribute(QStringLiteral("contractnumber")) || !link->HasAttribute(QStringLiteral("contractdate")))
        return {};
    return QStringLiteral("№ ") + attribute(link, "contractnumber") + QStringLiteral(" от ") + attribute(link, "contractdate");
}

QString attributeOr(const XMLNode *node, const char *name, const QString &fallback)
{
    // The fallback applies only when the attribute is absent. A present but empty attribute gives
    // an empty string: for example, `kort_version=""` makes ProtocolVersion empty, so the
    // delivery-date note is not added.
    return node && node->HasAttribute(QString::fromLatin1(name)) ? attribute(node, name) : fallback;
}

// Added to Note with a leading '\r' whenever the protocol version comes out as "2".
const QString kDeliveryDateNote = QStringLiteral(
    "Датой приема налоговой отчетности, в соответствии с налоговым кодексом Республики Казахстан является "
    "дата доставки налоговой отчетности (ст. 69 п. 9).");

} // namespace

QString FormKindText(const QString &kind)
{
    // Text that is not a number passes through unchanged. A number is trimmed first, so " 7 "
    // reads as 7 and shares its text with 8; 10 to 13 share one text, and an unlisted number such
    // as 14 returns the input as given.
    bool ok = false;
    const int value = kind.trimmed().toInt(&ok);
    if (!ok)
        return kind;
    switch (value) {
    case 1: return text(1102);
    case 2: return text(1103);
    case 3: return text(14);
    case 4: return text(1104);
    case 5: return text(74);
    case 6: return text(17);
    case 7:
    case 8: return text(713);
    case 9: return text(714);
    case 10:
    case 11:
    case 12:
    case 13: return text(715);
    default: return kind;
    }
}

QString AuditKindText(const QString &checkType)
{
    // Unlike `FormKindText`, an unlisted number gives an empty string, while text that is not a
    // number is still returned as given.
    bool ok = false;
    const int value = checkType.trimmed().toInt(&ok);
    if (!ok)
        return checkType;
    switch (value) {
    case 1: return QStringLiteral("тематической");
    case 2: return QStringLiteral("комплексной");
    case 3: return QStringLiteral("встречной");
    case 4: return QStringLiteral("тематической по НДС");
    case 5: return QStringLiteral("тематической по КПН");
    default: return {};
    }
}

// --- the signature work --------------------------------------------------------------------

std::unique_ptr<TVerifyCryptoResultList> DispConfirmCrypto::verify(const QString &signedFile, const QString &outputFile)
{
    // Verification and writing of the content are both left to `TDisp`.
    return m_disp.VerifyCryptoSign(signedFile, outputFile);
}

QString DispConfirmCrypto::sign(const QString &file)
{
    // The call answers with the file's own path when signing worked; any other answer is taken as
    // failure text. The empty result on success is what `SaveSigned` checks for.
    const QString answer = m_disp.SetCryptoSignForUved(file);
    return answer == file ? QString() : answer;
}

std::unique_ptr<TVerifyCryptoResultList> StoreConfirmCrypto::verify(const QString &signedFile, const QString &outputFile)
{
    // A file that cannot be read, or is larger than the cap, becomes one failed item with code -1
    // and the read error. No exception is thrown for this, so the caller's signature check fails
    // and can report that text.
    auto list = std::make_unique<TVerifyCryptoResultList>();
    QByteArray bytes;
    try {
        bytes = readFileWithCap(signedFile, crypto::kMaxSignedFile);
    } catch (const OrvaError &error) {
        auto item = std::make_unique<TVerifyCryptoResult>();
        item->Failed = true;
        item->Code = -1;
        item->ErrorText = error.message();
        list->Add(std::move(item));
        return list;
    }
    // Each signature in the report becomes one item, in report order, so `Items(0)` is the first
    // signature.
    const crypto::VerifyOutcome outcome = crypto::verifySigned(m_store, bytes);
    for (const crypto::SignatureResult &sign : outcome.report.signs) {
        auto item = std::make_unique<TVerifyCryptoResult>();
        item->Code = sign.code;
        item->Failed = sign.failed();
        item->ErrorText = sign.errorText;
        item->Signer = sign.signer;
        item->Time = sign.time;
        list->Add(std::move(item));
    }
    // As the delivery client does: the content of an intact signature is given out also when
    // the signer's certificate has expired, and the caller decides what that is worth.
    bool intact = !outcome.report.signs.isEmpty();
    // With no signatures, `intact` stays false and no content file is written.
    for (const crypto::SignatureResult &sign : outcome.report.signs)
        intact = intact && (sign.code == crypto::CodeValid || sign.code == crypto::CodeExpiredCertificate);
    if (intact) {
        // A throwaway output under a fresh name, removed after the load: no need to sync it.
        QFile output(outputFile);
        // A write failure throws `FileError` instead of adding a failed item; `verifyStored` and
        // the Load methods have no catch for it.
        if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) || output.write(outcome.content) != outcome.content.size())
            throw FileError(QStringLiteral("Не удалось записать %1: %2").arg(QDir::toNativeSeparators(outputFile), output.errorString()));
    }
    return list;
}

QString StoreConfirmCrypto::sign(const QString &file)
{
    // The fallback text is used when resource 452 is unavailable.
    const QString failed = GetStringOr(452, QStringLiteral("Ошибка при подписании файла."));
    // Without a signer the answer is never empty, so `SaveSigned` treats it as a failure.
    if (!m_signer)
        return failed + QStringLiteral(" Подписание недоступно.");
    return m_signer(file);
}

// --- loading -------------------------------------------------------------------------------

struct TConfirmDocument::Verified
{
    // The temporary file that receives the verified content; its path is also listed in
    // `m_outputs`, so it gets removed.
    QString file; // the verified content
    QString signer; // of the first signature
    QString type;
    QString version;
    QString dateTime;
    // Owns the parsed tree. `document` points into that tree, so it stays valid while `xml` lives,
    // including after a move of `Verified`, because moving the `unique_ptr` does not move the
    // tree.
    std::unique_ptr<XMLDocument> xml;
    const XMLNode *document = nullptr; // message/document or document
};

// With a null registry, `entry()` is always null, so registry loads and `canSave` fail. With a
// null store, `LoadFromRequestAnswer` leaves FormName empty. `crypto` is held by reference and
// must outlive this object.
TConfirmDocument::TConfirmDocument(TOutDocManager *registry, ConfirmCrypto &crypto, QString tempFolder, const TStore *store)
    : m_registry(registry)
    , m_crypto(crypto)
    , m_tempFolder(std::move(tempFolder))
    , m_store(store)
{
}

// Removes temporary outputs that are still listed, for example when an exception thrown during a
// load skipped the clean-up after it.
TConfirmDocument::~TConfirmDocument()
{
    for (const QString &file : std::as_const(m_outputs))
        QFile::remove(file);
}

void TConfirmDocument::clear()
{
    // DocID survives `clear()`; every other field, the failure text included, is reset.
    const QString id = DocID;
    RNN.clear();
    FormCode.clear();
    Version.clear();
    FormKind.clear();
    FormName.clear();
    TaxPeriod.clear();
    CurrencyCode.clear();
    DeliveryKind.clear();
    TaxOrgCode.clear();
    IncomingNumber.clear();
    ChargeStatus.clear();
    Note.clear();
    ServerSigner.clear();
    ErrorText.clear();
    ProtocolVersion.clear();
    States.clear();
    ExtraData = {};
    InfoPrint = {};
    m_failure.clear();
    DocID = id;
}

TDocument *TConfirmDocument::entry() const
{
    // Looks the entry up again on each call, so it reflects the registry at that moment; an empty
    // DocID gives null without a lookup.
    return m_registry && !DocID.isEmpty() ? m_registry->FindById(DocID) : nullptr;
}

bool TConfirmDocument::canSave() const
{
    // The same condition `exportDocument` checks first; however, export also needs the
    // confirmation file to exist.
    return entry() != nullptr;
}

bool TConfirmDocument::fail(const QString &reason)
{
    // Returns false so callers can write `return fail(...)`; only the last reason is kept.
    m_failure = reason;
    return false;
}

bool TConfirmDocument::missing(const char *code, const QString &what)
{
    // Writes an error to the log and records a failure that names the missing file, so each
    // missing file is both logged and shown.
    AddLogMessage(QStringLiteral("[ConfirmDocument.Initialize] Не найдено сообщение с кодом возврата \"%1\". DocumentID=%2")
                      .arg(QString::fromLatin1(code), DocID),
        {}, LogError);
    return fail(QStringLiteral("Не найден файл: %1 (документ %2).").arg(what, DocID));
}

bool TConfirmDocument::loadHeader(const QString &docId)
{
    clear();
    DocID = docId;
    const TDocument *found = entry();
    if (!found)
        return fail(QStringLiteral("Документ %1 не найден в реестре отправленных документов.").arg(docId));
    RNN = found->RNN;
    // The registry code loses its first character: for example, "X123" becomes "123".
    FormCode = found->code.mid(1);
    Version = found->ver;
    FormKind = found->vidFNO;
    CurrencyCode = found->currcode;
    FormName = found->name;
    TaxPeriod = found->period;
    // Registry loads always use delivery kind 3; only `LoadFromRequestAnswer` takes the kind from
    // the data.
    DeliveryKind = DeliveryKindText(3);
    ChargeStatus = found->status;
    TaxOrgCode = found->NCode;
    return true;
}

std::optional<TConfirmDocument::Verified> TConfirmDocument::verifyStored(const QString &path, const QString &what,
    const QStringList &types, bool chargeFile)
{
    QDir().mkpath(m_tempFolder);
    Verified verified;
    // Each verification writes to a fresh GUID-named file under the temp folder, which is created
    // if needed.
    verified.file = QDir(m_tempFolder).filePath(newGuidText());
    // Listed before verifying, so the file is removed even when verification fails after the
    // content has been written.
    m_outputs << verified.file;
    const std::unique_ptr<TVerifyCryptoResultList> results = m_crypto.verify(path, verified.file);
    if (!TDisp::isValidSignature(results.get())) {
        // The charge-file flag only adds this log line; the failure itself is recorded the same
        // way for every file.
        if (chargeFile)
            AddLogMessage(QStringLiteral("[Verify] 475"), {}, LogError);
        // The reason shown is the text of the first item with a non-zero code, else the first
        // item's text, else a fixed text when there are no items.
        const TVerifyCryptoResult *first = results ? results->Items(0) : nullptr;
        QString reason;
        for (int i = 0; results && i < results->Count(); ++i) {
            if (results->Items(i)->Code != 0) {
                reason = results->Items(i)->ErrorText;
                break;
            }
        }
        if (reason.isEmpty())
            reason = first ? first->ErrorText : QStringLiteral("подпись не проверена");
        fail(QStringLiteral("Подпись файла не прошла проверку: %1 (%2).\n%3").arg(what, QDir::toNativeSeparators(path), reason));
        return std::nullopt;
    }
    // The signer of the first signature; `addConfirmationRow` and `LoadPrescription` show it as
    // ServerSigner.
    verified.signer = results->Items(0)->Signer;
    verified.xml = std::make_unique<XMLDocument>();
    // Only `OrvaError` is caught here; a failed parse is recorded as a failure.
    try {
        verified.xml->LoadFromFile(verified.file);
    } catch (const OrvaError &error) {
        fail(QStringLiteral("Не удалось прочитать файл: %1 (%2).\n%3").arg(what, QDir::toNativeSeparators(path), error.message()));
        return std::nullopt;
    }
    // The header as the delivery system's message file gives it: a `notify` root, or a
    // `message` root around the document; the authority's answers are a bare `document`.
    const XMLNode *root = verified.xml->Root();
    verified.document = documentNode(*verified.xml);
    if (root && root->GetName() == QLatin1String("notify")) {
        verified.type = QStringLiteral("notify");
        verified.dateTime = attribute(root, "datetime");
    } else if (root && root->GetName() == QLatin1String("message")) {
        verified.dateTime = attribute(root, "datetime");
        verified.type = attribute(verified.document, "type");
        verified.version = attribute(verified.document, "version");
        // A delivery note of the older delivery system names no type in its body: its
        // `referdoc` and `event` make it one.
        if (verified.type.isEmpty() && child(verified.document, "referdoc") && child(verified.document, "event"))
            verified.type = QStringLiteral("krt-note");
    } else if (verified.document) {
        verified.type = attribute(verified.document, "type");
        verified.version = attribute(verified.document, "version");
    } else if (!types.isEmpty()) {
        fail(QStringLiteral("Файл не является сообщением: %1 (%2).").arg(what, QDir::toNativeSeparators(path)));
        return std::nullopt;
    }
    // For example, a `message` root whose document names no type and lacks `referdoc` or `event`
    // has an empty type, so it fails against {"krt-note", "notify"}.
    if (!types.isEmpty() && !types.contains(verified.type)) {
        fail(QStringLiteral("Файл \"%1\" (%2) имеет тип сообщения \"%3\" вместо \"%4\".")
                 .arg(what, QDir::toNativeSeparators(path), verified.type, types.join(QStringLiteral("\", \""))));
        return std::nullopt;
    }
    return verified;
}

bool TConfirmDocument::addNoteRow(int &n, const QString &path, const char *code, const QString &what, int textId, int state)
{
    // A path that is empty or does not name a regular file counts as missing; that fails the whole
    // load.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return missing(code, what);
    const std::optional<Verified> note
        = verifyStored(path, what, { QStringLiteral("krt-note"), QStringLiteral("notify") });
    if (!note)
        return false;
    // The row's number is followed by the step text; the status comes from `state`, and the date
    // from the note's `datetime`.
    States.append({ QString::number(n) + text(textId), text(141), ProcessingStateText(state), note->dateTime });
    ++n;
    return true;
}

bool TConfirmDocument::LoadFromRegistry(const QString &docId)
{
    // Whatever the result, the verified temporary files are deleted afterwards; they are only
    // needed while each file is being parsed.
    const bool loaded = loadRegistrySteps(docId);
    for (const QString &file : std::as_const(m_outputs))
        QFile::remove(file);
    m_outputs.clear();
    return loaded;
}

bool TConfirmDocument::loadRegistrySteps(const QString &docId)
{
    if (!loadHeader(docId))
        return false;
    const TDocument &doc = *entry();
    const TPathOfMessage &paths = doc.PathOfMessage;
    int n = 1;
    // Amount rows come first. `firstStep` marks where the step rows begin, so `addConfirmationRow`
    // can fill in only the steps.
    addAmountRows(doc);
    const qsizetype firstStep = States.size();
    if (!addNoteRow(n, paths.vkrtmessagesent, "sent", QStringLiteral("уведомление об отправке"), 753, outdocstate::Sent))
        return false;
    if (!addNoteRow(n, paths.vkrtmessagedelivered, "delivered", QStringLiteral("уведомление о доставке"), 140,
            outdocstate::Delivered))
        return false;
    // Forwarding is optional. Without it the confirmation is row 3; with it, row 4.
    if (!paths.ovdsent.isEmpty() && QFileInfo(paths.ovdsent).isFile()) {
        const std::optional<Verified> ovd
            = verifyStored(paths.ovdsent, QStringLiteral("уведомление о передаче"), { QStringLiteral("rn-ovd-send") });
        if (!ovd)
            return false;
        States.append({ QString::number(n) + text(142), text(137), ProcessingStateText(outdocstate::Forwarded), ovd->dateTime });
        ++n;
    }
    // Charge rows are added only when the confirmation row succeeded.
    return addConfirmationRow(n, doc, firstStep) && addChargeRows(n, doc);
}

void TConfirmDocument::addAmountRows(const TDocument &doc)
{
    // With no amounts there is no heading row either.
    if (doc.reestr.isEmpty())
        return;
    States.append({ text(754), {}, {}, {} });
    for (const TReestrAmount &line : doc.reestr) {
        // For example, a line with KNO "123" starts with eight spaces, then "КНО 123", then a
        // space and the KBK, date and amount texts, and ends with the kind suffix and a period.
        QString row = kBlanks8;
        if (!line.KNO.isEmpty())
            row += QStringLiteral("КНО ") + line.KNO;
        row += QLatin1Char(' ') + text(145) + QLatin1Char(' ') + line.KBKText() + QLatin1Char(' ') + text(146)
            + QLatin1Char(' ') + line.payDate + QLatin1Char(' ') + text(147) + QLatin1Char(' ') + line.amount()
            + QLatin1Char(' ') + text(447) + amountSuffix(line.amountKind) + QLatin1Char('.');
        States.append({ row, {}, {}, {} });
    }
}

bool TConfirmDocument::addConfirmationRow(int &n, const TDocument &doc, qsizetype firstStep)
{
    const QString what = QStringLiteral("подтверждение налогового органа");
    const QString &path = doc.PathOfMessage.psrnconfirm;
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return missing("rn-confirm", what);
    const std::optional<Verified> confirm = verifyStored(path, what, { QStringLiteral("rn-confirm") });
    if (!confirm)
        return false;
    ServerSigner = confirm->signer;
    // `n` is 4 here only when the forwarding row was added (sent 1, delivered 2, forwarded 3), and
    // then the system text changes from 137 to 144.
    TConfirmState row { QString::number(n) + text(142), text(n == 4 ? 144 : 137), ProcessingStateText(doc.state), {} };
    const XMLNode *document = confirm->document;
    const XMLNode *link = child(document, "link");
    IncomingNumber = attribute(document, "rvkid");
    // Only a version "2" document whose `link` carries at least one extra-data attribute fills in
    // statuses and dates and rewrites the row's Delivery text.
    if (attribute(document, "version") == QLatin1String("2") && readExtraData(link)) {
        const QString linkDate = attribute(link, "date");
        // The amount heading and amount lines are not steps: they get no status or date.
        for (qsizetype i = firstStep; i < States.size(); ++i) {
            if (States[i].Status.isEmpty())
                States[i].Status = ProcessingStateText(outdocstate::Confirmed);
            if (States[i].DateAndTime.isEmpty())
                States[i].DateAndTime = linkDate;
        }
        if (row.Status.isEmpty())
            row.Status = ProcessingStateText(outdocstate::Confirmed);
        row.Delivery = QString::number(n) + text(142) + QLatin1Char(' ') + text(144);
    }
    // A version "1" confirmation dates the row with the message's `datetime`; any other version
    // uses the `link` date, which is empty when there is no `link`.
    row.DateAndTime = confirm->version == QLatin1String("1") ? confirm->dateTime : attribute(link, "date");
    // Defaults to "2" when there is no `link` or it lacks `kort_version`.
    ProtocolVersion = attributeOr(link, "kort_version", QStringLiteral("2"));
    if (ProtocolVersion == QLatin1String("2"))
        Note += QLatin1Char('\r') + kDeliveryDateNote;
    States.append(row);
    ++n;
    return true;
}

bool TConfirmDocument::readExtraData(const XMLNode *link)
{
    // The three fields are set even when the method returns false; `Shown` then stays as `clear()`
    // left it.
    ExtraData.Category = attributeOr(link, "categ_payer", kNotAvailable);
    ExtraData.ProcessingInfo = attributeOr(link, "info_vkrt_fno", kNotAvailable);
    ExtraData.AttachmentCount = attributeOr(link, "pril_count", kNotAvailable);
    if (ExtraData.Category == kNotAvailable && ExtraData.ProcessingInfo == kNotAvailable
        && ExtraData.AttachmentCount == kNotAvailable)
        return false;
    ExtraData.Shown = true;
    // A contract without number and date is no contract.
    const QString contract = contractFrom(link);
    // A contract counts only with both attributes present and not both empty; "№  от " is what two
    // empty attributes produce.
    if (!contract.isEmpty() && contract != QStringLiteral("№  от ")) {
        ExtraData.HasContract = true;
        ExtraData.Contract = contract;
    }
    return true;
}

bool TConfirmDocument::addChargeRows(int &n, const TDocument &doc)
{
    const TPathOfMessage &paths = doc.PathOfMessage;
    const auto exists = [](const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); };
    // With neither charge file present, no charge row is added and loading succeeds.
    if (!exists(paths.chdelivered) && !exists(paths.chresult))
        return true;
    // When both files exist, `chresult` is preferred; `chdelivered` is used only when there is no
    // result.
    const bool fromResult = exists(paths.chresult);
    // An empty type list accepts any root; the `true` flag only adds a log line on signature
    // failure.
    const std::optional<Verified> first = verifyStored(fromResult ? paths.chresult : paths.chdelivered,
        fromResult ? QStringLiteral("результат начисления") : QStringLiteral("уведомление о начислении"), {}, true);
    if (!first)
        return false;
    const XMLNode *firstCharge = child(first->document, "charge_doc");
    // Status is taken from the first file's `charge_doc` result under the first-result rules; the
    // date from its `makedate`.
    TConfirmState row { QString::number(n) + text(143), text(144), chargeStatusText(attribute(firstCharge, "result"), false),
        attribute(first->document, "makedate") };
    std::optional<Verified> second;
    // A second result overrides both the date and the status, the status under the second-result
    // letter rules.
    if (exists(paths.chresult1)) {
        second = verifyStored(paths.chresult1, QStringLiteral("второй результат начисления"), {}, true);
        if (!second)
            return false;
        row.DateAndTime = attribute(second->document, "makedate");
        row.Status = chargeStatusText(attribute(child(second->document, "charge_doc"), "result"), true);
    }
    States.append(row);
    ++n;

    // The "к начислению" suffix for `ctype` 4 applies only with a delivery version "2" and a
    // result version "3".
    const bool accrual = doc.chdeliveredVer == QLatin1String("2") && doc.chresultVer == QLatin1String("3");
    const auto details = [&](const Verified &file, const QString &resultVer, bool firstFile) {
        const XMLNode *charge = child(file.document, "charge_doc");
        QString officeFromFile;
        // With result version "3", every line of the file is prefixed with its office: the `kno`
        // element's text is preferred, then the `kno` attribute, and "КНО  " is used when both are
        // empty.
        if (resultVer == QLatin1String("3")) {
            QString kno = childText(charge, "kno");
            if (kno.isEmpty())
                kno = attribute(charge, "kno");
            officeFromFile = QStringLiteral("КНО ") + kno + QLatin1Char(' ');
        }
        // An office per detail is added only for the first file, with delivery version "2" and no
        // result version.
        const bool officePerDetail
            = firstFile && doc.chdeliveredVer == QLatin1String("2") && doc.chresultVer.isEmpty();
        for (const XMLNode *detail : chargeDetails(charge)) {
            QString line = kBlanks8 + officeFromFile;
            if (officePerDetail)
                line += QStringLiteral("КНО ") + attribute(detail, "kno") + QLatin1Char(' ');
            line += text(145) + QLatin1Char(' ') + attribute(detail, "kbk") + QLatin1Char(' ') + text(146) + QLatin1Char(' ')
                + attribute(detail, "taxdate") + QLatin1Char(' ') + text(147) + QLatin1Char(' ') + attribute(detail, "summ")
                + QLatin1Char(' ') + text(447);
            if (accrual && attribute(detail, "ctype") == QLatin1String("4"))
                line += QStringLiteral(" к начислению");
            States.append({ line + QLatin1Char('.'), {}, {}, {} });
        }
    };
    // The first file's details follow `doc.chresultVer`, and the second's follow
    // `doc.chresult1Ver`.
    details(*first, doc.chresultVer, true);
    if (second)
        details(*second, doc.chresult1Ver, false);
    return true;
}

bool TConfirmDocument::LoadPrescription(const QString &docId)
{
    // Same pattern as `LoadFromRegistry`: the steps run in the lambda, and the temporary outputs
    // are then deleted whatever the result.
    const bool loaded = [&] {
        if (!loadHeader(docId))
            return false;
        const TDocument &doc = *entry();
        const TPathOfMessage &paths = doc.PathOfMessage;
        int n = 1;
        if (!addNoteRow(n, paths.vkrtmessagesent, "sent", QStringLiteral("уведомление об отправке"), 753, outdocstate::Sent))
            return false;
        if (!addNoteRow(n, paths.vkrtmessagedelivered, "delivered", QStringLiteral("уведомление о доставке"), 140,
                outdocstate::Delivered))
            return false;
        const QString what = QStringLiteral("предписание налогового органа");
        // The refusal file is required; without it the load fails through `missing`.
        if (paths.prescriptionrefuse.isEmpty() || !QFileInfo(paths.prescriptionrefuse).isFile())
            return missing("rn-refuse", what);
        const std::optional<Verified> refuse = verifyStored(paths.prescriptionrefuse, what, { QStringLiteral("rn-refuse") });
        if (!refuse)
            return false;
        ServerSigner = refuse->signer;
        const XMLNode *link = child(refuse->document, "link");
        // Same date rule as the confirmation: a version "1" file uses the message's `datetime`,
        // otherwise the `link` date.
        TConfirmState row { QString::number(n) + text(142), text(137), ProcessingStateText(doc.state),
            refuse->version == QLatin1String("1") ? refuse->dateTime : attribute(link, "date") };
        ProtocolVersion = attributeOr(link, "kort_version", QStringLiteral("2"));
        if (ProtocolVersion == QLatin1String("2"))
            Note += QLatin1Char('\r') + kDeliveryDateNote;
        // The print header copies the fields that `loadHeader` already filled.
        InfoPrint.RNN = RNN;
        InfoPrint.FormCode = FormCode;
        InfoPrint.TaxPeriod = TaxPeriod;
        // Without an `error` element, the audit fields stay as `clear()` left them.
        if (const XMLNode *error = child(refuse->document, "error")) {
            InfoPrint.NameTaxpayer = attribute(error, "np_name");
            InfoPrint.AuditKind = AuditKindText(attribute(error, "check_type"));
            // `check_duration` is preferred. Otherwise the period is built from `from` and `to`,
            // which are empty when absent, giving "с  по ".
            InfoPrint.AuditPeriod = error->HasAttribute(QStringLiteral("check_duration"))
                ? attribute(error, "check_duration")
                : QStringLiteral("с ") + attribute(error, "check_duration_from") + QStringLiteral(" по ")
                    + attribute(error, "check_duration_to");
            InfoPrint.InjunctionNumber = attribute(error, "injunction_num");
            InfoPrint.InjunctionDate = attribute(error, "injunction_date");
            InfoPrint.ControlTaxOrg = attribute(error, "control_kno");
        }
        States.append(row);
        return true;
    }();
    for (const QString &file : std::as_const(m_outputs))
        QFile::remove(file);
    m_outputs.clear();
    return loaded;
}

bool TConfirmDocument::LoadFromRequestAnswer(const QString &id, const XMLNode &list, const QString &signer)
{
    // No signature is verified and no registry entry is needed; the caller supplies the signer.
    clear();
    DocID = id;
    const XMLNode *answer = nullptr;
    // The first item whose `client_guid` text equals `id` is taken; later duplicates are ignored.
    for (const XMLNode *item : list.Children()) {
        if (childText(item, "client_guid") == id) {
            answer = item;
            break;
        }
    }
    if (!answer)
        return fail(QStringLiteral("В ответе на запрос нет подтверждения документа %1.").arg(id));

    const auto take = [&](const char *name, QString &target) {
        if (const XMLNode *node = child(answer, name))
            target = elementText(node);
    };
    // `take` overwrites a field only when the child exists; a missing child keeps the cleared
    // value.
    take("client_guid", DocID);
    take("rnn", RNN);
    if (const XMLNode *node = child(answer, "doccode")) {
        // The type code and the version are split at the last "." ("d110.00.12"): a version
        // may have two digits.
        const QString code = elementText(node);
        const qsizetype dot = code.lastIndexOf(QLatin1Char('.'));
        const QString type = dot >= 0 ? code.left(dot) : code;
        Version = dot >= 0 ? code.mid(dot + 1) : QString();
        // The name is looked up only with a store and a non-empty type and version; a code without
        // a dot has an empty Version, so no name.
        FormName = m_store && !type.isEmpty() && !Version.isEmpty() ? m_store->GetDocName(type, Version) : QString();
        // Drops the type's first character: "d110.00" gives FormCode "110.00", and Version is
        // "12".
        FormCode = type.mid(1);
    }
    take("doctype", FormKind);
    take("taxperiod", TaxPeriod);
    int deliveryType = 0;
    if (const XMLNode *node = child(answer, "deliverytype")) {
        bool ok = false;
        // A value that is not a number becomes 0. The note is added only for types 1 and 2.
        deliveryType = elementText(node).trimmed().toInt(&ok);
        if (!ok)
            deliveryType = 0;
        DeliveryKind = DeliveryKindText(deliveryType);
        if (deliveryType == 1 || deliveryType == 2)
            Note += QStringLiteral("\rДата приема налоговой отчетности равна дате регистрации налоговой отчетности в налоговом органе.");
    }
    take("kno", TaxOrgCode);
    take("rvkid", IncomingNumber);
    QString version;
    if (const XMLNode *node = child(answer, "id_ds")) {
        const QString ds = elementText(node);
        // "VKRT_2" maps to "2" and "VKRT_3" to "3"; any other value is kept as it is, and a
        // missing `id_ds` leaves the version empty.
        version = ds == QLatin1String("VKRT_2") ? QStringLiteral("2") : ds == QLatin1String("VKRT_3") ? QStringLiteral("3") : ds;
    }
    ProtocolVersion = version;

    if (version == QLatin1String("2")) {
        // For types 1 and 2 the note is replaced rather than added to, so the sentence from above
        // appears once, without its period.
        if (deliveryType == 1 || deliveryType == 2)
            Note = QStringLiteral("\rДата приема налоговой отчетности равна дате регистрации налоговой отчетности в налоговом органе");
        else
            Note += QStringLiteral("\rДатой приема налоговой отчетности, в соответствии с налоговым кодексом Республики "
                                   "Казахстан является дата доставки налоговой отчетности (ст.69 п.9).");
    }
    ServerSigner = signer;

    int n = 1;
    // Rows read "n. text"; `n` counts only the steps, not the amount lines.
    const auto step = [&](int textId, int systemId, const QString &status, const QString &when) {
        States.append({ QString::number(n) + QStringLiteral(". ") + text(textId), text(systemId), status, when });
        ++n;
    };
    const QString received = childText(answer, "receivedate");
    // Only version "3" has a sent step, so delivery is row 2 there and row 1 otherwise.
    if (version == QLatin1String("3"))
        step(1843, 141, ProcessingStateText(outdocstate::Sent), received);
    step(1844, 141, ProcessingStateText(outdocstate::Delivered), childText(answer, "vkrtdatetime"));
    step(1845, 137, ProcessingStateText(outdocstate::Confirmed), received);
    if (const XMLNode *tarn = child(answer, "tarn-data")) {
        const QString status = attribute(tarn, "status");
        // Only the first letter of the status is used; a blank status leaves the row's status
        // empty.
        step(1846, 144, status.trimmed().isEmpty() ? QString() : PostingStateText(status.left(1)), attribute(tarn, "datetime"));
        // Each child of `tarn-data` becomes an amount line built from its `kbk`, `date` and `sum`.
        for (const XMLNode *item : tarn->Children()) {
            States.append({ kBlanks8 + text(145) + QLatin1Char(' ') + attribute(item, "kbk") + QLatin1Char(' ') + text(146)
                    + QLatin1Char(' ') + attribute(item, "date") + QLatin1Char(' ') + text(147) + QLatin1Char(' ')
                    + attribute(item, "sum") + QLatin1Char(' ') + text(447) + QLatin1Char('.'),
                {}, {}, {} });
        }
    }
    return true;
}

// --- the export ----------------------------------------------------------------------------

QString TConfirmDocument::missingConfirmationText()
{
    return QStringLiteral("Отсутствует подтверждение о доставке на сервер!");
}

QByteArray TConfirmDocument::exportDocument() const
{
    // Throws instead of returning empty, so `SaveSigned` writes nothing. A registry entry alone is
    // not enough: the confirmation file must exist too.
    const TDocument *doc = entry();
    if (!doc)
        throw ConfirmSaveError(
            QStringLiteral("Подтверждение документа %1 получено без записи в реестре отправленных документов: "
                           "сохранить его с подписью нельзя.")
                .arg(DocID));
    const TPathOfMessage &paths = doc->PathOfMessage;
    if (paths.psrnconfirm.isEmpty() || !QFileInfo(paths.psrnconfirm).isFile())
        throw ConfirmSaveError(missingConfirmationText());

    // Builds a `document` root holding `headinfo`, with `id` and `vkrtid` attributes, one child
    // per header field and then the three file groups.
    TMSXMLDOMDocument2 out;
    out.createNew(QStringLiteral("document"));
    const TMSXMLDOMNode head = out.documentElement().appendChildElement(QStringLiteral("headinfo"));
    head.setAttribute(QStringLiteral("id"), DocID);
    head.setAttribute(QStringLiteral("vkrtid"), doc->VKRTID);
    const auto field = [&](const char *name, const QString &value) {
        head.appendChildElement(QString::fromLatin1(name)).setText(value);
    };
    field("rnn", RNN);
    field("currcode", CurrencyCode);
    field("nccode", TaxOrgCode);
    field("period", TaxPeriod);
    field("vidfno", FormKind);
    field("code", FormCode + QLatin1Char('.') + Version);
    field("rvkid", IncomingNumber);
    field("name", FormName);
    const auto files = [&](const char *group, std::initializer_list<std::pair<const char *, const QString *>> members) {
        const TMSXMLDOMNode node = head.appendChildElement(QString::fromLatin1(group));
        for (const auto &[name, path] : members) {
            // Empty paths are skipped, but each group element is always written, possibly empty. A
            // file that cannot be read or is over the cap aborts the export with
            // `ConfirmSaveError`.
            if (path->isEmpty())
                continue;
            QByteArray bytes;
            try {
                bytes = readFileWithCap(*path, kMaxStoredFile);
            } catch (const OrvaError &error) {
                throw ConfirmSaveError(error.message());
            }
            node.appendChildElement(QString::fromLatin1(name)).setText(QString::fromLatin1(bytes.toBase64()));
        }
    };
    files("vkrtconfirm", { { "sent", &paths.vkrtmessagesent }, { "delivered", &paths.vkrtmessagedelivered } });
    // The confirmation file is stored under the name "delivered" in the `appserverconfirm` group.
    files("appserverconfirm", { { "psrnrefuse", &paths.psrnrefuse }, { "delivered", &paths.psrnconfirm } });
    files("tarnconfirm", { { "chdelivered", &paths.chdelivered }, { "chresult", &paths.chresult } });
    return out.xml(true, true);
}

void TConfirmDocument::SaveSigned(const QString &fileName) const
{
    // Exporting first means a missing entry or confirmation fails before any file is written. The
    // temporary file is removed on every exit by the scope guard.
    const QByteArray unsigned_ = exportDocument();
    QDir().mkpath(m_tempFolder);
    const QString aside = QDir(m_tempFolder).filePath(newGuidText());
    const auto removeAside = qScopeGuard([&] { QFile::remove(aside); });
    QByteArray signedBytes;
    try {
        saveFileAtomically(aside, unsigned_);
        // The file is signed in place; an empty answer means success.
        const QString failure = m_crypto.sign(aside);
        if (!failure.isEmpty())
            throw ConfirmSaveError(failure);
        // Read back with twice the cap, because the signed file is larger than the content.
        signedBytes = readFileWithCap(aside, kMaxStoredFile * 2);
        // Unchanged bytes mean nothing was signed, which is treated as a failure.
        if (signedBytes == unsigned_)
            throw ConfirmSaveError(GetStringOr(452, QStringLiteral("Ошибка при подписании файла.")));
        // The target is written only after signing succeeded, and atomically.
        saveFileAtomically(fileName, signedBytes);
    } catch (const ConfirmSaveError &) {
        throw;
    } catch (const OrvaError &error) {
        throw ConfirmSaveError(error.message());
    }
}

} // namespace orva

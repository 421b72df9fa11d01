/*
 * Moves signed documents between the desktop and removable or local media. SignedMediaWriter
 * writes a document the user signs, or re-signs an agency-signed one, then saves it whole or
 * splits it into parts through TDevideFileManager. For an agency it builds an envelope, keeps an
 * archive copy, splits the envelope and records the recipient in the outgoing registry.
 * openSignedDocument gathers a split set, from several disks when needed, and verifies its
 * signature into a temporary document file. receiveAgencyMedia verifies each agency part set found
 * in a folder and hands only the agencies' answers to the dispatcher. Every intermediate file
 * lives in Temp and is removed when its step ends.
 */
#include "session/signedmedia.h"

#include "delivery/disp.h"
#include "document/documentdata.h"
#include "document/documentwriter.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/commonname.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmldocument.h"
#include "foundation/xml/xmlescape.h"
#include "inbox/outdocmanager.h"
#include "media/partfiles.h"
#include "registry/reestr.h"
#include "registry/rwreestrdata.h"
#include "session/documentsend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace orva {

namespace {

// Resource text ids; GetStringOr falls back to the Russian text beside each use when the resource
// has none.
constexpr StringId kSigningFailed = 97;
constexpr StringId kCannotReplace = 791;
constexpr StringId kPartSizePrompt = 1749;
constexpr StringId kPartSizeCaption = 1750;
constexpr StringId kAgencyFileMissing = 150923;

// Selects which prompt refuse() shows; any value other than Information or Warning shows an error.
enum Box { Information, Warning, Error };

// Shared by the envelope's "to" element and the registry entry, so that the recipient recorded
// matches the one addressed.
const QString kAgencyApplication = QStringLiteral("is-authagency-client");
const QString kAgencySession = QStringLiteral("s-authagency");

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A folder of its own in Temp, for a file that must carry a given name; removed with all in it.
class WorkFolder
{
public:
    // The GUID name keeps concurrent writers apart, so a file may take the exact name the user
    // chose without meeting another file of that name.
    explicit WorkFolder(const QString &temp)
        : m_path(QDir(temp).filePath(newGuidText()))
    {
        if (!QDir().mkpath(m_path))
            throw FileError(QStringLiteral("Не удалось создать папку %1").arg(native(m_path)));
    }
    // Everything made inside is deleted here, so any file from the folder must be split or copied
    // out before the WorkFolder leaves scope.
    ~WorkFolder() { QDir(m_path).removeRecursively(); }
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;
    QString file(const QString &name) const { return QDir(m_path).filePath(name); }

private:
    QString m_path;
};

// Each pair becomes ` name="value"` with the value escaped for an attribute; for example {"log",
// "n"} gives ` log="n"`.
QByteArray attributes(std::initializer_list<std::pair<const char *, QString>> list)
{
    QByteArray out;
    for (const auto &[name, value] : list) {
        out += QByteArray(" ") + name + "=\"";
        appendEscapedXml(out, value, XmlEscape::Attribute);
        out += '"';
    }
    return out;
}

// The two-byte signature is compared low byte first: for 0x1234 the file must start with 0x34 then
// 0x12. An unopenable file, or one shorter than two bytes, is not a part.
bool isPartFile(const QString &path, quint16 signature)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(2);
    return head.size() == 2 && quint8(head.at(0)) == (signature & 0xFF) && quint8(head.at(1)) == (signature >> 8);
}

// The first result's own error text is preferred; a null list, an empty list, or a first result
// without text gives the generic message.
QString verifyFailure(const TVerifyCryptoResultList *results)
{
    const TVerifyCryptoResult *first = results ? results->Items(0) : nullptr;
    if (first && !first->ErrorText.isEmpty())
        return first->ErrorText;
    return QStringLiteral("Подпись документа не проверена");
}

} // namespace

SignedMediaWriter::SignedMediaWriter(SignedMediaContext context, SignedMediaPrompts &prompts)
    : m_context(std::move(context))
    , m_prompts(prompts)
{
}

// Shows the text and answers an outcome with no files, carrying the same text for the caller.
MediaSaveOutcome SignedMediaWriter::refuse(MediaSaveResult result, int box, const QString &text)
{
    switch (box) {
    case Information:
        m_prompts.information(text);
        break;
    case Warning:
        m_prompts.warning(text);
        break;
    default:
        m_prompts.error(text);
        break;
    }
    return { result, {}, text };
}

DriveKind SignedMediaWriter::driveOf(const QString &folder) const
{
    // A probe in the context replaces the real drive detection, so the drive kind can be chosen
    // without real disks.
    return m_context.probe ? m_context.probe(folder) : probeDriveKind(folder);
}

MediaSaveOutcome SignedMediaWriter::splitInto(const QString &file, const QString &folder, quint16 signature,
    qint64 partSize, DriveKind kind)
{
    TDevideFileManager manager(signature, m_context.tempFolder);
    try {
        const SplitOutcome split = manager.Split(file, folder, partSize, kind, &m_prompts);
        // A cancelled split still reports the parts written before the user stopped.
        if (split.cancelled)
            return { MediaSaveResult::Cancelled, split.parts, {} };
        return { MediaSaveResult::Saved, split.parts, {} };
    } catch (const OrvaError &error) {
        return refuse(MediaSaveResult::Refused, Error, error.message());
    }
}

std::pair<QString, QString> SignedMediaWriter::partSizeQuestion()
{
    // The note tells the user that each part file except the last is 44 bytes larger than the size
    // they type.
    return { GetStringOr(kPartSizeCaption, QStringLiteral("Разбиение файла на части")),
        GetStringOr(kPartSizePrompt, QStringLiteral("Размер части (байт):"))
            + QStringLiteral("\nФайл каждой части, кроме последней, на 44 байта больше: 22 байта заголовка и "
                             "22 байта данных сверх указанного размера.") };
}

MediaSaveOutcome SignedMediaWriter::placeSignedFile(const QString &signedFile, const QString &chosenFile)
{
    const QString folder = QFileInfo(chosenFile).absolutePath();
    const DriveKind kind = driveOf(folder);
    // Only local and removable disks take a signed document; anything else is refused before any
    // file is written.
    if (kind == DriveKind::Other)
        return refuse(MediaSaveResult::Refused, Error,
            QStringLiteral("Папка %1 не на локальном или съёмном диске: документ не сохранён").arg(native(folder)));
    const qint64 size = QFileInfo(signedFile).size();
    // A file that fits in one part is written under the chosen name; reading with the same cap
    // cannot truncate it, since its size was just checked.
    if (size <= kMediaPartSize) {
        try {
            // Taken as it is: a small signed file is neither compressed nor split.
            saveFileAtomically(chosenFile, readFileWithCap(signedFile, kMediaPartSize));
        } catch (const FileError &error) {
            // A failed atomic save is reported as not being able to replace the existing file,
            // followed by the error's own message.
            return refuse(MediaSaveResult::Refused, Error,
                GetStringOr(kCannotReplace, QStringLiteral("Не удалось удалить существующий файл.")) + QLatin1Char('\n')
                    + error.message());
        }
        return { MediaSaveResult::Saved, { chosenFile }, {} };
    }
    qint64 partSize = kMediaPartSize;
    // Only a fixed disk asks for the part size; a removable disk always uses kMediaPartSize. A
    // cancelled question stops the save, and an answer of zero or less keeps the default.
    if (kind == DriveKind::Fixed) {
        const auto [caption, prompt] = partSizeQuestion();
        const std::optional<qint64> asked = m_prompts.askPartSize(caption, prompt, kMediaPartSize);
        if (!asked)
            return { MediaSaveResult::Cancelled, {}, {} };
        if (*asked > 0)
            partSize = *asked;
    }
    // The parts are named after the chosen file.
    if (QFileInfo(signedFile).fileName() == QFileInfo(chosenFile).fileName())
        return splitInto(signedFile, folder, kOwnPartSignature, partSize, kind);
    // When the names differ, the signed file is copied under the chosen name into a fresh work
    // folder so the parts carry that name; the split finishes before the work folder is removed.
    try {
        WorkFolder work(m_context.tempFolder);
        const QString named = work.file(QFileInfo(chosenFile).fileName());
        if (!QFile::copy(signedFile, named))
            throw FileError(QStringLiteral("Не удалось скопировать файл %1").arg(native(signedFile)));
        return splitInto(named, folder, kOwnPartSignature, partSize, kind);
    } catch (const FileError &error) {
        return refuse(MediaSaveResult::Refused, Error, error.message());
    }
}

MediaSaveOutcome SignedMediaWriter::saveSignedDocument(TDocumentData &document, const QString &chosenFile)
{
    const QString folder = QFileInfo(chosenFile).absolutePath();
    const QString name = QFileInfo(chosenFile).fileName();
    try {
        WorkFolder work(m_context.tempFolder);
        // An entry in the agency-signed state means the agency's file is what goes to the medium,
        // not the document as it is now, so the user's own signing is skipped.
        const TDocument *entry = m_context.registry.FindById(document.GetId());
        if (entry && entry->state == outdocstate::AgencySigned) {
            const QString agencyFile = entry->PathOfMessage.authagencydocument;
            if (agencyFile.isEmpty() || !QFileInfo::exists(agencyFile))
                return refuse(MediaSaveResult::Refused, Warning,
                    GetStringOr(kAgencyFileMissing, QStringLiteral("Не найден файл документа, подписанного уполномоченным органом.")));
            // The agency file is signed again only, then written as base64 under the chosen name
            // and split with the agency signature at the default part size, without asking the
            // user.
            const QByteArray resigned = m_context.disp.SetCryptoOnlySign(readFileWithCap(agencyFile, kMaxMessageFileSize));
            if (resigned.isEmpty())
                return refuse(MediaSaveResult::Refused, Warning, QStringLiteral("Ошибка при подписывании документа!"));
            const QString encoded = work.file(name);
            saveFileAtomically(encoded, resigned.toBase64());
            MediaSaveOutcome outcome = splitInto(encoded, folder, kAgencyPartSignature, kMediaPartSize, driveOf(folder));
            // Only the parts are wanted on the medium, not a file under the chosen name.
            if (outcome.result == MediaSaveResult::Saved && QFileInfo(chosenFile).isFile())
                QFile::remove(chosenFile);
            return outcome;
        }

        // Only a document the send checks accept for media is signed.
        if (const QString refusal = DocumentSender::CanSend(document, true); !refusal.isEmpty())
            return refuse(MediaSaveResult::Refused, Information, refusal);
        const QString plain = work.file(newGuidText() + QStringLiteral(".xml"));
        // IdRenewal::Never writes the document with the id it has now.
        saveFileAtomically(plain, TDocumentWriter(document, IdRenewal::Never).envelopeBytes(QStringLiteral("rn-doc")));
        const QString signedFile = work.file(name);
        // An unsigned file must never reach the medium as if it were signed.
        if (!m_context.disp.SetCryptoSign(plain, signedFile) || !QFileInfo(signedFile).isFile())
            return refuse(MediaSaveResult::Refused, Error,
                GetStringOr(kSigningFailed, QStringLiteral("Ошибка при подписании документа.")));
        // The signed file sits in the work folder, so placing it must finish inside this scope.
        return placeSignedFile(signedFile, chosenFile);
    } catch (const OrvaError &error) {
        return refuse(MediaSaveResult::Refused, Error, error.message());
    }
}

QByteArray SignedMediaWriter::agencyEnvelope(TDocumentData &document, const QString &dateTime, const QString &fromClient,
    const QString &agencyClient)
{
    // The envelope is built by hand with CRLF line ends: a message element asking for signing
    // only, notification both ways, compression and no log, then our client as sender, the agency
    // as recipient, and the document itself.
    QByteArray out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    out += "<message"
        + attributes({ { "datetime", dateTime }, { "crypto", QStringLiteral("sign_only") }, { "notify", QStringLiteral("both") },
            { "compress", QStringLiteral("y") }, { "log", QStringLiteral("n") } })
        + ">\r\n";
    out += "<from"
        + attributes({ { "client", fromClient }, { "application", QStringLiteral("is-orva-client") },
            { "session", QStringLiteral("s-tax-payer") } })
        + "/>\r\n";
    out += "<to" + attributes({ { "client", agencyClient }, { "application", kAgencyApplication }, { "session", kAgencySession } })
        + "/>\r\n";
    out += TDocumentWriter(document, IdRenewal::Never).envelopeBytes(QStringLiteral("rn-doc"));
    out += "\r\n</message>";
    return out;
}

MediaSaveOutcome SignedMediaWriter::saveForAgency(TDocumentData &document, const QString &chosenFile,
    const QString &agencyClient)
{
    const QString folder = QFileInfo(chosenFile).absolutePath();
    MediaSaveOutcome outcome;
    try {
        // Without a repository there is nowhere to keep the archive copy, so nothing is written to
        // the medium.
        if (m_context.repositoryFolder.isEmpty())
            throw OrvaError(QStringLiteral("Не задана папка репозитория для архивной копии документа"));
        // As for a document sent: the copy is what the user keeps of what the agency got, and
        // it may renew the id, which the envelope and the registry entry must then carry.
        writeArchiveCopy(m_context.repositoryFolder, document);
        WorkFolder work(m_context.tempFolder);
        const QString envelope = work.file(QFileInfo(chosenFile).fileName());
        // The date and time are written as fourteen digits, year first down to seconds; the sender
        // is our delivery-system name without surrounding spaces.
        saveFileAtomically(envelope,
            agencyEnvelope(document, Clock::current().now().toString(QStringLiteral("yyyyMMddhhmmss")),
                m_context.disp.GetDSName().trimmed(), agencyClient));
        outcome = splitInto(envelope, folder, kAgencyPartSignature, kMediaPartSize, driveOf(folder));
    } catch (const OrvaError &error) {
        return refuse(MediaSaveResult::Refused, Error, error.message());
    }
    // Only a completed split goes on to the registry; a cancelled or refused one is answered as it
    // came.
    if (outcome.result != MediaSaveResult::Saved)
        return outcome;

    // The parts are on the medium: the registry must know whom they went to.
    TOutDocManager &registry = m_context.registry;
    const QString id = document.GetId();
    try {
        TReestr reestr;
        // The payment registry is read from the document as it is now, after the archive copy may
        // have renewed its id.
        TRWReestrData(document, TRWReestrData::Options { true }).FillRegistry(reestr);
        TDocument *entry = registry.FindById(id);
        // A document registered before keeps its entry, which is updated in place; otherwise a new
        // entry is added.
        if (!entry)
            entry = registry.Add(DocumentSender::newEntry(document, reestr));
        DocumentSender::fillEntry(*entry, reestr, m_context.ownerId);
        entry->state = outdocstate::PreparedForAgency;
        entry->recipclient = agencyClient;
        entry->recipapp = kAgencyApplication;
        entry->recipsession = kAgencySession;
        entry->recipname = TDisp::DefineRecipientName(agencyClient);
        // A registry that cannot be written becomes an exception here, so it is handled with the
        // other failures below.
        if (!registry.SaveToFile())
            throw OrvaError(registry.lastError());
    } catch (const std::exception &error) {
        // The parts are already on the medium, so a registry failure does not undo the save: the
        // result stays Saved, and the failure is logged, shown as a warning and returned as the
        // text.
        const QString why = QString::fromUtf8(error.what());
        AddLogMessage(QStringLiteral("Документ %1 сохранён для уполномоченного органа, но запись реестра не сохранена: %2")
                          .arg(id, why),
            {}, LogError);
        outcome.text = QStringLiteral("Части документа записаны, но реестр исходящих документов не сохранён: ") + why;
        m_prompts.warning(outcome.text);
    }
    return outcome;
}

namespace {

// The set of `chosenFile` gathered from its removable disk and the disks asked for after it.
// Answers the assembled file; empty with `open` filled when there is none. The set is a copy:
// every new disk is scanned again, which replaces the manager's sets.
QString assembleFromDisks(TDevideFileManager &manager, const FileList set, const QString &chosenFile,
    MediaPrompts &prompts, SignedOpen &open)
{
    // Every file after the first is removed at once; only the first assembled file is kept and
    // answered.
    const AssembleOutcome outcome = manager.AssembleRemovable(QFileInfo(chosenFile).absolutePath(), prompts, set.SetID);
    for (qsizetype i = 1; i < outcome.files.size(); ++i)
        QFile::remove(outcome.files.at(i));
    if (!outcome.files.isEmpty())
        return outcome.files.first();
    open.cancelled = outcome.cancelled;
    // When the manager gave no message of its own, the failure names the set so the user knows
    // which one was not gathered.
    open.failure = outcome.messages.isEmpty() ? QStringLiteral("Набор %1 не собран").arg(set.SetName)
                                              : outcome.messages.join(QLatin1Char('\n'));
    return {};
}

} // namespace

SignedOpen openSignedDocument(TDisp &disp, const QString &tempFolder, const QString &chosenFile, const SignedOpenMedia &media)
{
    SignedOpen open;
    QString file = chosenFile;
    QString assembled;
    // Runs on every return, including success: the assembled file is only an intermediate, and the
    // caller gets the separate verified file.
    const auto cleanup = qScopeGuard([&assembled] {
        if (!assembled.isEmpty())
            QFile::remove(assembled);
    });
    if (!QDir().mkpath(tempFolder)) {
        open.failure = QStringLiteral("Не удалось создать папку %1").arg(native(tempFolder));
        return open;
    }
    // A file that is not one of our own parts goes straight to signature verification.
    if (isPartFile(chosenFile, kOwnPartSignature)) {
        TDevideFileManager manager(kOwnPartSignature, tempFolder);
        manager.Scan(QFileInfo(chosenFile).absolutePath());
        const FileList *set = manager.setOf(chosenFile);
        if (!set) {
            // When the chosen file was rejected in the scan, the reason of that rejection is
            // shown; otherwise it is reported as not part of a signed document.
            const auto rejected = std::find_if(manager.Rejected.cbegin(), manager.Rejected.cend(),
                [&chosenFile](const RejectedPart &r) { return QFileInfo(r.path) == QFileInfo(chosenFile); });
            open.failure = native(chosenFile) + QStringLiteral(": ")
                + (rejected != manager.Rejected.cend() ? rejected->reason : QStringLiteral("не часть подписанного документа"));
            return open;
        }
        // Disks are asked for only when prompts were given, the set has no defect, parts are still
        // missing and the folder is on a removable drive; in every other case the set is assembled
        // from what was found.
        const bool fromDisks = media.prompts && set->defect.isEmpty() && set->Parts.size() < set->PartCount
            && (media.probe ? media.probe : DriveProbe(probeDriveKind))(QFileInfo(chosenFile).absolutePath())
                == DriveKind::Removable;
        try {
            assembled = fromDisks ? assembleFromDisks(manager, *set, chosenFile, *media.prompts, open) : manager.assembleSet(*set);
        } catch (const OrvaError &error) {
            open.failure = error.message();
            return open;
        }
        // An empty result has already recorded in `open` why there is no file or that the user
        // cancelled.
        if (assembled.isEmpty())
            return open;
        file = assembled;
    }
    // Each verification writes to its own GUID-named file, so earlier results are never
    // overwritten.
    const QString verified = QDir(tempFolder).filePath(newGuidText() + QStringLiteral(".ovz"));
    const std::unique_ptr<TVerifyCryptoResultList> results = disp.VerifyCryptoSign(file, verified);
    // A signature that is not valid, or a verification that left no file, leaves nothing behind:
    // the output is removed and the first result's error is reported.
    if (!TDisp::isValidSignature(results.get()) || !QFileInfo(verified).isFile()) {
        QFile::remove(verified);
        open.failure = verifyFailure(results.get());
        return open;
    }
    open.documentFile = verified;
    return open;
}

AgencyMediaOutcome receiveAgencyMedia(const SignedMediaContext &context, const QString &folder)
{
    AgencyMediaOutcome outcome;
    TDevideFileManager manager(kAgencyPartSignature, context.tempFolder);
    manager.Scan(folder);
    // Parts the scan rejected are reported but do not stop the sets that were found.
    for (const RejectedPart &rejected : std::as_const(manager.Rejected))
        outcome.failures.append(native(rejected.path) + QStringLiteral(": ") + rejected.reason);
    QStringList agencies;
    // Signers are compared by common name, so the allowed agencies are reduced to theirs once,
    // before the loop.
    for (const QString &agency : context.agencies)
        agencies.append(CommonNameOf(agency));

    for (const FileList &set : std::as_const(manager.Sets)) {
        const QString label = set.SetName + QStringLiteral(": ");
        QString assembled;
        QString verified;
        // The guard belongs to one loop pass: each `continue` and the end of the pass remove that
        // set's assembled and verified files.
        const auto cleanup = qScopeGuard([&] {
            if (!assembled.isEmpty())
                QFile::remove(assembled);
            if (!verified.isEmpty())
                QFile::remove(verified);
        });
        try {
            assembled = manager.assembleSet(set);
        } catch (const OrvaError &error) {
            outcome.failures.append(label + error.message());
            continue;
        }
        verified = QDir(context.tempFolder).filePath(newGuidText());
        const std::unique_ptr<TVerifyCryptoResultList> results = context.disp.VerifyCryptoSign(assembled, verified);
        if (!TDisp::isValidSignature(results.get())) {
            outcome.failures.append(label + verifyFailure(results.get()));
            continue;
        }
        // What comes on a medium may only be an agency's answer about one of our documents:
        // anything else would run another plugin on a file nobody sent.
        const QString signer = CommonNameOf(results->Items(0)->Signer);
        if (signer.isEmpty() || !agencies.contains(signer)) {
            outcome.failures.append(label + QStringLiteral("подписан не уполномоченным органом: ") + results->Items(0)->Signer);
            continue;
        }
        QString type;
        QString id;
        try {
            XMLDocument xml;
            xml.LoadFromFile(verified);
            const XMLNode *root = xml.Root();
            // The document may come wrapped in a message element or stand as the root; any other
            // root leaves the type and id empty, which the type check below refuses.
            const XMLNode *node = root && root->GetName() == QLatin1String("message")
                ? root->ChildByName(QStringLiteral("document"))
                : root;
            if (node && node->GetName() == QLatin1String("document")) {
                type = node->GetAttribute(QStringLiteral("type"));
                id = node->GetAttribute(QStringLiteral("id"));
            }
        } catch (const OrvaError &error) {
            outcome.failures.append(label + error.message());
            continue;
        }
        if (type != QLatin1String("uo-sign") && type != QLatin1String("uo-refuse")) {
            outcome.failures.append(label + QStringLiteral("тип \"%1\" не принимается с носителя").arg(type));
            continue;
        }
        // The id must be GUID text before it reaches the dispatcher as the message's DocID.
        if (!isGuidText(id)) {
            outcome.failures.append(label + QStringLiteral("идентификатор документа не GUID: ") + id);
            continue;
        }
        TDSMessage message;
        try {
            // The body is the assembled, still-signed file, read with the message size cap; the
            // verified text goes separately as BodyFileName.
            message.SetBody(readFileWithCap(assembled, kMaxMessageFileSize));
        } catch (const OrvaError &error) {
            outcome.failures.append(label + error.message());
            continue;
        }
        message.MsgType = type;
        message.DocID = id;
        // A new MsgID is made for the message and its date set to now, since a medium carries no
        // dispatcher envelope.
        message.MsgID = newGuidText();
        message.Sign = true;
        message.Version = QStringLiteral("1");
        message.DateTime = Clock::current().now().toString(QStringLiteral("yyyyMMddhhmmss"));
        message.BodyFileName = verified;
        const TReceiveOutcome received = context.disp.ProcessingRecieve(message);
        // Only a message the dispatcher reports as processed counts as accepted; any other outcome
        // adds its text as a failure for that set.
        if (received.kind == TReceiveOutcome::Processed)
            ++outcome.accepted;
        else
            outcome.failures.append(label + received.text);
    }
    return outcome;
}

} // namespace orva

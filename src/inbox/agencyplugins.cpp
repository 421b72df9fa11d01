/*
 * Handles two kinds of answer from an authorised agency: a refusal and a document the agency
 * signed. registerAgencyPlugins registers a factory for each. Each plugin first requires the
 * message's DocID to be a GUID, then uses PluginSteps to check the message signature and reach the
 * outgoing-document registry. The refusal stores the message body as <DocID>.rfs. The signed
 * answer extracts a Base64 document, verifies that document's own signature in the temp folder,
 * opens it through DocumentSession and stores it as <DocID>. Both write their file under the
 * folder from authAgencyFolder before they set the entry's state and path and save the registry.
 * Every file path is built with safeChildPath, and a rejected path becomes an XmlStructure plugin
 * exception.
 */
#include "inbox/agencyplugins.h"

#include "delivery/disp.h"
#include "document/documentdata.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/safepath.h"
#include "foundation/texts/resourcestr.h"
#include "foundation/xml/xmldocument.h"
#include "inbox/disppluginmanager.h"
#include "inbox/outdocmanager.h"
#include "registry/reestr.h"
#include "registry/rwreestrdata.h"
#include "session/documentsend.h"
#include "session/documentsession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

namespace orva {

namespace {

// Resource string id for the error shown when a refusal's entry is missing; the literal given with
// it at the call is the fallback text.
constexpr StringId kNotInRegistry = 900;
// Written only to the plugin's own log; the error thrown to the caller uses a separate text.
const QString kNotFound = QStringLiteral("Ссылка на документ не найдена в OutDocs.xml (в ProcessingRecieve)");

// Puts the log file first to match the plugins' call order; the default level is LogInfo.
void log(const QString &logFile, const QString &text, int level = LogInfo)
{
    AddLogMessage(text, logFile, level);
}

// The DocID names files: only a GUID may.
void checkDocId(const TDSMessage &message)
{
    // Runs before PluginSteps is constructed, so a bad id fails before any signature check or
    // registry access.
    if (!isGuidText(message.DocID))
        throw EDispPluginException(QStringLiteral("Идентификатор документа не GUID: ") + message.DocID,
            EDispPluginException::XmlStructure);
}

// Joins one file name under `folder`. A name that safeChildPath rejects is reported as an
// XmlStructure error, the same category as a malformed message.
QString inFolder(const QString &folder, const QString &name)
{
    try {
        return safeChildPath(folder, { name }, QStringLiteral("файл"));
    } catch (const UnsafePathError &error) {
        throw EDispPluginException(error.message(), EDispPluginException::XmlStructure);
    }
}

} // namespace

// The subfolder name is the entry's code without its first character, an underscore, then the
// version. For example, code "F100" with version "3" gives AuthAgency/100_3.
QString authAgencyFolder(const QString &repositoryFolder, const TDocument &entry, const QString &logFile)
{
    QString folder;
    try {
        folder = safeChildPath(repositoryFolder,
            { QStringLiteral("AuthAgency"), entry.code.mid(1) + QLatin1Char('_') + entry.ver }, QStringLiteral("папка документа"));
    } catch (const UnsafePathError &error) {
        throw EDispPluginException(error.message(), EDispPluginException::XmlStructure);
    }
    // mkpath also creates AuthAgency itself when needed. A failure is reported as CopyFailed, and
    // the creation is logged only when it actually happened.
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            throw EDispPluginException(QStringLiteral("Не удалось создать каталог ") + folder, EDispPluginException::CopyFailed);
        log(logFile, QStringLiteral("Создан каталог (в ProcessingRecieve): ") + folder);
    }
    return folder;
}

// Only a reference to the services is kept, so they must outlive the plugin.
TDispPlugin_UO_REFUSE::TDispPlugin_UO_REFUSE(AgencyPluginServices &services, const TDSMessage &message, QString logFile)
    : TDispPlugin(message, std::move(logFile))
    , m_services(services)
{
}

void TDispPlugin_UO_REFUSE::Execute()
{
    // Checks in this order: GUID id, verified signature, registry entry, then the file write. Any
    // failure throws before the entry is touched.
    checkDocId(Message);
    PluginSteps steps(m_services.base, Message, QStringLiteral("UO_REFUSE"), LogFile);
    // A signed refusal must verify before anything is filed.
    steps.verifiedFile();
    TOutDocManager &registry = steps.registry();
    // The pointer refers into the registry, so the changes made below are what steps.save()
    // persists.
    TDocument *entry = registry.FindById(Message.DocID);
    if (!entry) {
        log(LogFile, kNotFound, LogError);
        // Thrown as OrvaError, not EDispPluginException, using the resource text or its fallback.
        throw OrvaError(GetStringOr(kNotInRegistry, QStringLiteral("Документ не найден в исходящих.")));
    }
    const QString folder = authAgencyFolder(m_services.base.repositoryFolder, *entry, LogFile);
    const QString file = inFolder(folder, Message.DocID + QStringLiteral(".rfs"));
    // saveFileAtomically's FileError is turned into CopyFailed, so callers see only plugin
    // exceptions.
    try {
        saveFileAtomically(file, Message.Body());
    } catch (const FileError &error) {
        throw EDispPluginException(error.message(), EDispPluginException::CopyFailed);
    }
    // State and path are set only after the file exists, so the entry never points at an unwritten
    // file.
    entry->state = outdocstate::AgencyRefused;
    entry->PathOfMessage.authagencyrefuse = file;
    steps.save();
    log(LogFile, QStringLiteral("Сохранён в OutDocs.xml (в ProcessingRecieve); state=") + QString::number(entry->state));
    log(LogFile, QStringLiteral("Принятый от уполномоченного органа протокол сохранён (в ProcessingRecieve): ") + file);
}

TDispPlugin_UO_SIGN::TDispPlugin_UO_SIGN(AgencyPluginServices &services, const TDSMessage &message, QString logFile)
    : TDispPlugin(message, std::move(logFile))
    , m_services(services)
{
}

void TDispPlugin_UO_SIGN::Execute()
{
    // Same id check as the refusal. Here the id also names the temp files and the stored document.
    checkDocId(Message);
    PluginSteps steps(m_services.base, Message, QStringLiteral("UO_SIGN"), LogFile);
    const QByteArray signedDocument = signedDocumentOf(steps);
    const std::unique_ptr<DocumentSession> session = openSignedDocument(signedDocument);
    // Null means the document could not be opened. openSignedDocument has already logged that, and
    // the plugin returns normally without changing the registry.
    if (!session)
        return;
    TDocumentData &document = session->document();
    // The agency signed some document: it must be the one the message says, or its entry would
    // be made under one id and looked for under another.
    if (document.GetId().compare(Message.DocID, Qt::CaseInsensitive) != 0) {
        // GUID text can differ in letter case, so the comparison above ignores case. Only real
        // mismatches get here.
        log(LogFile, QStringLiteral("Идентификатор вложенного документа %1 не совпадает с DocID %2")
                         .arg(document.GetId(), Message.DocID),
            LogError);
        throw EDispPluginException(QStringLiteral("Вложенный документ ") + document.GetId() + QStringLiteral(" не ") + Message.DocID,
            EDispPluginException::XmlStructure);
    }
    fileSignedDocument(steps, document, signedDocument);
}

QByteArray TDispPlugin_UO_SIGN::signedDocumentOf(PluginSteps &steps)
{
    // This verification passes the agency list, so the outer message must carry an accepted agency
    // signature.
    const QString &verified = steps.verifiedFile(true, m_services.agencies);
    const std::unique_ptr<XMLDocument> xml = steps.load(verified);
    const XMLNode *node = xml->Root();
    if (node->GetName() == QLatin1String("message"))
        node = node->ChildByName(QStringLiteral("document"));
    if (!node)
        throw EDispPluginException(QStringLiteral("Не найден узел document."), EDispPluginException::XmlStructure);
    // AbortOnBase64DecodingErrors fails on any stray character instead of skipping it. The decode
    // result tests true only on success, and an empty payload is rejected too.
    const auto decoded = QByteArray::fromBase64Encoding(node->GetValue().trimmed().toLatin1(),
        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        throw EDispPluginException(QStringLiteral("Содержимое документа не в Base64"), EDispPluginException::XmlStructure);
    log(LogFile, QStringLiteral("Данные из CData декодированы успешно (в ProcessingRecieve)"));
    return decoded.decoded;
}

std::unique_ptr<DocumentSession> TDispPlugin_UO_SIGN::openSignedDocument(const QByteArray &signedDocument)
{
    // The signed bytes go to <DocID>.uos in the temp folder. The check is expected to produce
    // <DocID>.uov, which is what gets opened.
    const QString temp = m_services.base.tempFolder;
    const QString uos = inFolder(temp, Message.DocID + QStringLiteral(".uos"));
    const QString uov = inFolder(temp, Message.DocID + QStringLiteral(".uov"));
    // Removes both temp files on every exit from this method: an exception, the null return or the
    // normal return.
    const auto cleanup = qScopeGuard([&] {
        QFile::remove(uos);
        QFile::remove(uov);
    });
    saveFileAtomically(uos, signedDocument);
    const std::unique_ptr<TVerifyCryptoResultList> results = m_services.base.disp.VerifyCryptoSign(uos, uov);
    // Fails when the result list is not a valid signature or when no .uov file was produced. The
    // first result's error text is used when there is one.
    if (!TDisp::isValidSignature(results.get()) || !QFileInfo(uov).isFile()) {
        const TVerifyCryptoResult *first = results ? results->Items(0) : nullptr;
        throw EDispPluginException(first ? first->ErrorText : QStringLiteral("Подпись не проверена"),
            EDispPluginException::SignatureFailed);
    }
    std::unique_ptr<DocumentSession> session;
    try {
        // An OrvaError while opening is only logged and becomes a null result, which Execute
        // treats as a quiet stop.
        session = DocumentSession::open(m_services.store, uov, { .readOnly = false, .recalculate = true });
    } catch (const OrvaError &error) {
        log(LogFile, QStringLiteral("Ошибка при открытии вложенного документа (в ProcessingRecieve). ") + error.message(), LogError);
        return nullptr;
    }
    // A recalculation error is only logged; the document is still returned and filed.
    if (!session->recalculation().error.isEmpty())
        log(LogFile, QStringLiteral("Ошибка при пересчете служебных полей (в uDispPlugin): ") + session->recalculation().error,
            LogError);
    return session;
}

void TDispPlugin_UO_SIGN::fileSignedDocument(PluginSteps &steps, TDocumentData &document, const QByteArray &signedDocument)
{
    TOutDocManager &registry = steps.registry();
    // An existing entry is updated in place; otherwise a new one is built from the document's
    // registry data.
    TDocument *entry = registry.FindById(Message.DocID);
    TReestr reestr;
    TRWReestrData(document, TRWReestrData::Options { true }).FillRegistry(reestr);
    std::unique_ptr<TDocument> made;
    if (!entry) {
        log(LogFile, QStringLiteral("Ссылка на документ не найдена в OutDocs.xml, будет создана новая запись(в ProcessingRecieve)"));
        made = DocumentSender::newEntry(document, reestr);
        // The new entry takes the message's DocID, so later answers for this document find it by
        // that id.
        made->id = Message.DocID;
    }
    TDocument &target = entry ? *entry : *made;
    // ownerId may be empty, in which case an empty owner string is passed.
    DocumentSender::fillEntry(target, reestr, m_services.ownerId ? m_services.ownerId() : QString());
    target.RNN = reestr.rnn;
    target.name = document.name();
    target.code = document.type();
    target.ver = document.version();
    target.period = reestr.PeriodString();
    target.NCode = reestr.taxOfficeCode;
    target.vidFNO = reestr.KindCode();

    // The signed document is filed before the entry points at it.
    const QString folder = authAgencyFolder(m_services.base.repositoryFolder, target, LogFile);
    // The stored file is the bare DocID with no extension, unlike the refusal's .rfs.
    const QString file = inFolder(folder, Message.DocID);
    try {
        saveFileAtomically(file, signedDocument);
    } catch (const FileError &error) {
        throw EDispPluginException(error.message(), EDispPluginException::CopyFailed);
    }
    target.state = outdocstate::AgencySigned;
    target.PathOfMessage.authagencydocument = file;
    // A new entry joins the registry only after its file is written. If the write throws, `made`
    // is destroyed and nothing is added.
    if (made)
        registry.Add(std::move(made));
    steps.save();
    log(LogFile, QStringLiteral("Сохранён в OutDocs.xml (в ProcessingRecieve); state=") + QString::number(outdocstate::AgencySigned));
    log(LogFile, QStringLiteral("Принятый от уполномоченного органа документ сохранён (в ProcessingRecieve): ") + file);
}

void registerAgencyPlugins(TDispPluginManager &manager, AgencyPluginServices &services)
{
    // The factories capture `services` by reference, so it must outlive every plugin the manager
    // creates.
    manager.registerType(QStringLiteral("uo-sign"), [&services](const TDSMessage &message, const QString &logFile) {
        return std::make_unique<TDispPlugin_UO_SIGN>(services, message, logFile);
    });
    manager.registerType(QStringLiteral("uo-refuse"), [&services](const TDSMessage &message, const QString &logFile) {
        return std::make_unique<TDispPlugin_UO_REFUSE>(services, message, logFile);
    });
}

} // namespace orva

/*
 * Handles the answers that the authority and the delivery network send about outgoing documents.
 * Each plugin's Execute builds a PluginSteps and loads the verified answer. It reads a few
 * attributes, finds the registry entry the answer refers to and copies the raw message beside it.
 * It then updates the entry's state and message paths, saves the registry and reports the entry.
 * Some plugins skip a message already filed under the same path or with the same content, and
 * krt-note errors and rn-ovd-send leave a final state alone. The attribute and child helpers
 * accept null, so a missing node reads as empty text. registerAnswerPlugins maps each message type
 * name to its class.
 */
#include "inbox/answerplugins.h"

#include "delivery/disp.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "foundation/xml/xmldocument.h"
#include "inbox/disppluginmanager.h"
#include "inbox/kortnoteplugin.h"
#include "inbox/outdocmanager.h"
#include "inbox/pluginactions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace orva {

namespace {

// The closing log lines differ slightly; each plugin uses one of them as it stands.
const QString kEndedShort = QStringLiteral("Завершение выполнение плагина.");
const QString kEnded = QStringLiteral("Завершение выполнения плагина.");
const QString kEndedLong = QStringLiteral("Завершение выполнения плагина...");

// A null node gives an empty string, so chains such as attribute(child(x, "a"), "b") need no null
// checks.
QString attribute(const XMLNode *node, const char *name)
{
    return node ? node->GetAttribute(QLatin1String(name)) : QString();
}

// A null parent gives null, which lets child and attribute calls nest safely on missing nodes.
XMLNode *child(const XMLNode *node, const char *name)
{
    return node ? node->ChildByName(QLatin1String(name)) : nullptr;
}

// The answer document's child `name`; a structure error naming the node when it is missing.
const XMLNode *requiredChild(XMLDocument &answer, const char *name)
{
    // Looks under the answer's document node. The node name goes into the error text, e.g.
    // "request" for the remote-registration plugins.
    const XMLNode *node = child(PluginSteps::documentNode(answer), name);
    if (!node)
        throw EDispPluginException(QStringLiteral("Не найден узел %1.").arg(QLatin1String(name)),
            EDispPluginException::XmlStructure);
    return node;
}

// Throws NoRegistryEntry with the key that was looked up as its text; an empty key gives an empty
// text.
TDocument &entryOrFail(TDocument *entry, const QString &lookedFor)
{
    if (!entry)
        throw EDispPluginException(lookedFor, EDispPluginException::NoRegistryEntry);
    return *entry;
}

// An empty path, a file that cannot be opened or a size mismatch counts as different. Checking the
// size first avoids reading files that cannot match.
bool sameFileContent(const QString &path, const QByteArray &content)
{
    if (path.isEmpty())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != content.size())
        return false;
    return file.readAll() == content;
}

} // namespace

// Tries the signature time, then the message time. substringFrom1 takes characters 1 to 4, which
// count only when they are exactly four ASCII digits. If neither stamp qualifies, the current year
// from Clock is used.
QString confirmationYear(const QString &signatureTime, const QString &messageDateTime)
{
    for (const QString &stamp : { signatureTime, messageDateTime }) {
        const QString year = substringFrom1(stamp, 1, 4);
        if (year.size() == 4 && isAsciiDigits(year))
            return year;
    }
    return QString::number(Clock::current().today().year());
}

// --- krt-note ------------------------------------------------------------------------------

void TDispPlugin_KRT_NOTE::Execute()
{
    // The note is accepted with a delivery-node signature. Its referdoc id selects the entry, and
    // its event result drives the state.
    PluginSteps steps(m_services, Message, QStringLiteral("KRT_NOTE"), LogFile);
    steps.logStart();
    PluginSteps::requireGuid(Message.MsgID, QStringLiteral("Идентификатор сообщения"));
    // The older delivery node signs its notes as the newer one does.
    const std::unique_ptr<XMLDocument> note = steps.load(steps.verifiedFile(true, m_services.deliveryNodes));
    const XMLNode *root = note->Root();
    const XMLNode *document = root->GetName() == QLatin1String("message") ? child(root, "document") : nullptr;
    if (!document)
        throw EDispPluginException(QStringLiteral("Не найден узел message/document."), EDispPluginException::XmlStructure);
    const QString referId = attribute(child(document, "referdoc"), "id");
    const QString result = attribute(child(document, "event"), "result");
    // The error node is read only for result "error", so errorText stays empty for other results.
    const XMLNode *error = result == QLatin1String("error") ? child(document, "error") : nullptr;
    const QString errorText = attribute(error, "text");
    steps.log(QStringLiteral("Идентификатор сообщения: ") + Message.MsgID);
    steps.log(QStringLiteral("Код возврата: ") + result);
    steps.log(QStringLiteral("ReferDoc_ID : ") + referId);
    if (error)
        steps.log(QStringLiteral("Ошибка: %1 %2").arg(attribute(error, "code"), errorText));

    // An empty referdoc id skips the lookup, and entryOrFail then throws with an empty text.
    TDocument *found = referId.isEmpty() ? nullptr : steps.registry().Find({}, referId);
    TDocument &entry = steps.edit(entryOrFail(found, referId));
    const QString folder = steps.documentFolder(entry);
    // Only "sent" and "delivered" have a path slot, so only they are checked for a repeat.
    QString *path = result == QLatin1String("sent")        ? &entry.PathOfMessage.vkrtmessagesent
                    : result == QLatin1String("delivered") ? &entry.PathOfMessage.vkrtmessagedelivered
                                                           : nullptr;
    // A stored path equal to folder/MsgID marks this note as already filed, so nothing is copied
    // or changed.
    if (path && *path == QDir(folder).filePath(Message.MsgID)) {
        steps.log(QStringLiteral("Уведомление уже учтено: ") + Message.MsgID);
        steps.log(kEndedShort);
        return;
    }
    // The copy and date are taken for every result, including unknown ones, before the state is
    // decided.
    const QString copy = steps.copyRaw(folder);
    entry.date_time = Message.DateTime;
    if (result == QLatin1String("error")) {
        // An error moves any non-final state to DeliveryError. A final state is kept and logged.
        if (!TDispPlugin_KORT_NOTE::isFinalState(entry.state)) {
            entry.state = outdocstate::DeliveryError;
            entry.terror = errorText;
        } else {
            steps.log(QStringLiteral("Состояние документа не изменено: ") + QString::number(entry.state));
        }
    } else if (result == QLatin1String("sent")) {
        // States advance only one step: "sent" only from Handed and "delivered" only from Sent. A
        // late note never moves the state backwards, though its path is still recorded.
        if (entry.state == outdocstate::Handed)
            entry.state = outdocstate::Sent;
        *path = copy;
    } else if (result == QLatin1String("delivered")) {
        if (entry.state == outdocstate::Sent)
            entry.state = outdocstate::Delivered;
        *path = copy;
    } else {
        // An unknown result still saves the copy and date; only the state is untouched.
        steps.log(QStringLiteral("Неизвестный код возврата: ") + result, LogError);
    }
    steps.save();
    steps.report(entry);
    steps.log(kEndedShort);
}

// --- rn-refuse -----------------------------------------------------------------------------

void TDispPlugin_RN_REFUSE::Execute()
{
    PluginSteps steps(m_services, Message, QStringLiteral("RN_REFUSE"), LogFile);
    steps.logStart();
    PluginSteps::requireGuid(Message.MsgID, QStringLiteral("Идентификатор сообщения"));
    const std::unique_ptr<XMLDocument> answer = steps.load(steps.verifiedAnswer());
    const XMLNode *document = PluginSteps::documentNode(*answer);
    const QString version = attribute(document, "version");
    const QString linkId = attribute(child(document, "link"), "id");
    const QString linkType = attribute(child(document, "link"), "type");
    const QString errorText = attribute(child(document, "error"), "text");
    steps.log(QStringLiteral("Идентификатор сообщения: ") + Message.MsgID);
    steps.log(QStringLiteral("Link_Type: ") + linkType);
    steps.log(QStringLiteral("Link_ID  : ") + linkId);
    steps.log(QStringLiteral("ErrorText: ") + errorText);
    steps.log(QStringLiteral("Ver: ") + version);
    // The pending request is released before any id check. A request-reg-data refusal ends here
    // with no registry change.
    steps.releaseRequest(Message.MsgType, linkType);
    if (linkType == QLatin1String("request-reg-data")) {
        steps.log(kEnded);
        return;
    }
    PluginSteps::requireGuid(Message.DocID, QStringLiteral("Идентификатор документа"));
    // Only versions 2 and 3 queue a window keyed by Link_ID, so only they require it to be a GUID.
    const bool shown = version == QLatin1String("2") || version == QLatin1String("3");
    // The refusal's window opens the document's files by this id.
    if (shown)
        PluginSteps::requireGuid(linkId, QStringLiteral("Link_ID"));
    TDocument &entry = steps.edit(entryOrFail(steps.registry().FindById(Message.DocID), Message.DocID));
    const QString copy = steps.copyRaw(steps.documentFolder(entry));
    entry.state = outdocstate::Refused;
    entry.terror = errorText;
    // Version 3 goes to prescriptionrefuse, and every other version to psrnrefuse. For example,
    // version "1" is logged and stored as version 2, but no window is queued for it below.
    if (version == QLatin1String("3")) {
        entry.PathOfMessage.prescriptionrefuse = copy;
    } else {
        if (version != QLatin1String("2"))
            steps.log(QStringLiteral("Неизвестная версия отказа: \"%1\"; отказ записан как версии 2").arg(version),
                LogError);
        entry.PathOfMessage.psrnrefuse = copy;
    }
    steps.save();
    steps.report(entry);
    // Queued only after the save, so the window reads the registry with the refusal already
    // recorded.
    if (version == QLatin1String("2"))
        steps.queue(PluginAction::PreviewRefusal, linkId);
    else if (version == QLatin1String("3"))
        steps.queue(PluginAction::ShowPrescription, linkId);
    steps.log(kEnded);
}

// --- rn-confirm ----------------------------------------------------------------------------

void TDispPlugin_RN_CONFIRM::Execute()
{
    PluginSteps steps(m_services, Message, QStringLiteral("RN_CONFIRM"), LogFile);
    steps.logStart();
    PluginSteps::requireGuid(Message.MsgID, QStringLiteral("Идентификатор сообщения"));
    const std::unique_ptr<XMLDocument> answer = steps.load(steps.verifiedAnswer());
    const XMLNode *link = child(PluginSteps::documentNode(*answer), "link");
    const QString linkType = attribute(link, "type");
    const QString linkId = attribute(link, "id");
    const QString rvkid = attribute(link, "rvkid");
    // Version "1" answers carry no link date, so the message time stands in.
    const QString linkDate = Message.Version == QLatin1String("1") ? Message.DateTime : attribute(link, "date");
    steps.log(QStringLiteral("Идентификатор сообщения: ") + Message.MsgID);
    steps.log(QStringLiteral("Link_Type : ") + linkType);
    steps.log(QStringLiteral("Link_ID   : ") + linkId);
    steps.log(QStringLiteral("Link_RVKID: ") + rvkid);
    steps.log(QStringLiteral("Link_Date : ") + linkDate);
    steps.releaseRequest(Message.MsgType, linkType);
    // The entry is found by Link_ID, not by the message's DocID.
    PluginSteps::requireGuid(linkId, QStringLiteral("Link_ID"));
    TDocument &entry = steps.edit(entryOrFail(steps.registry().FindById(linkId), linkId));
    const QString copy = steps.copyRaw(steps.documentFolder(entry));
    entry.state = outdocstate::Confirmed;
    entry.rvkid = rvkid;
    entry.PathOfMessage.psrnconfirm = copy;
    steps.save();
    steps.report(entry);
    // The archive copy, by which the outgoing window finds a confirmation whose file is gone.
    const QString year = confirmationYear(steps.firstSignatureTime(), Message.DateTime);
    // Stored as <repository>/Uved/<year>/<Link_ID>, with the year taken from confirmationYear.
    const QString archive = QDir(m_services.repositoryFolder).filePath(QStringLiteral("Uved/") + year);
    // An empty name from copyRawAs means the copy failed. That is only logged, because the
    // registry is already saved with the confirmation.
    if (!QDir().mkpath(archive) || steps.copyRawAs(archive, linkId).isEmpty())
        steps.log(QStringLiteral("Не удалось сохранить копию уведомления в ") + archive, LogError);
    steps.log(QStringLiteral("Запуск отображения уведомления..."));
    steps.queue(PluginAction::ShowConfirmation, linkId);
    steps.log(kEndedLong);
}

// --- rn-ovd-send ---------------------------------------------------------------------------

void TDispPlugin_RN_OVD_SEND::Execute()
{
    PluginSteps steps(m_services, Message, QStringLiteral("RN_OVD_SEND"), LogFile);
    PluginSteps::requireGuid(Message.MsgID, QStringLiteral("Идентификатор сообщения"));
    // Only the signature check matters; the answer's content is not read.
    steps.verifiedAnswer();
    PluginSteps::requireGuid(Message.DocID, QStringLiteral("Идентификатор документа"));
    TDocument &entry = steps.edit(entryOrFail(steps.registry().FindById(Message.DocID), Message.DocID));
    const QString folder = steps.documentFolder(entry);
    // A stored path equal to folder/MsgID means this forwarding was already filed, so nothing
    // changes.
    if (entry.PathOfMessage.ovdsent == QDir(folder).filePath(Message.MsgID)) {
        steps.log(QStringLiteral("Сообщение уже учтено: ") + Message.MsgID);
        return;
    }
    // Forwarding comes after the authority's answer only by chance of the network: it never
    // takes back a final state.
    if (TDispPlugin_KORT_NOTE::isFinalState(entry.state))
        steps.log(QStringLiteral("Состояние документа не изменено: ") + QString::number(entry.state));
    else
        entry.state = outdocstate::Forwarded;
    // The forwarding copy is linked even when the state was kept.
    entry.PathOfMessage.ovdsent = steps.copyRaw(folder);
    steps.save();
    steps.report(entry);
}

// --- rn-doc-list ---------------------------------------------------------------------------

void TDispPlugin_RN_DOC_LIST::Execute()
{
    PluginSteps steps(m_services, Message, QStringLiteral("RN_DOC_LIST"), LogFile);
    steps.logStart();
    const std::unique_ptr<XMLDocument> answer = steps.load(steps.verifiedAnswer());
    const XMLNode *document = PluginSteps::documentNode(*answer);
    QString linkId;
    QString linkType;
    const TDocument *last = nullptr;
    for (const XMLNode *item : document->Children()) {
        if (item->GetName() == QLatin1String("link")) {
            linkId = attribute(item, "id");
            linkType = attribute(item, "type");
            continue;
        }
        if (item->GetName() != QLatin1String("document"))
            continue;
        const QString id = attribute(item, "id");
        const QString status = attribute(item, "status");
        const QString errorText = attribute(item, "errortext");
        // A non-GUID id is not looked up. It is logged cut to 80 characters and the item is
        // skipped.
        TDocument *found = isGuidText(id) ? steps.registry().FindById(id) : nullptr;
        if (!found) {
            steps.log(QStringLiteral("Ссылка на документ не найдена в OutDocs.xml; Document_ID: ") + id.left(80), LogError);
            continue;
        }
        TDocument &entry = steps.edit(*found);
        // "0" means Refused with the error text. "100" and "101" are stored as those numbers, and
        // "102" as 102 with the error text. Everything else becomes Confirmed, e.g. "7" is logged
        // and still confirmed.
        if (status == QLatin1String("0")) {
            entry.state = outdocstate::Refused;
            entry.terror = errorText;
        } else if (status == QLatin1String("100") || status == QLatin1String("101")) {
            entry.state = status.toInt();
        } else if (status == QLatin1String("102")) {
            entry.state = 102;
            entry.terror = errorText;
        } else {
            if (status != QLatin1String("1") && status != QLatin1String("2"))
                steps.log(QStringLiteral("Неизвестный код состояния документа %1: \"%2\"; принят как принятый")
                              .arg(id, status.left(40)),
                    LogError);
            entry.state = outdocstate::Confirmed;
        }
        // The server reference and message time are set for every matched item, whatever its
        // status.
        entry.serverreferens = attribute(item, "referens");
        entry.date_time = Message.DateTime;
        last = &entry;
    }
    // One save for the whole answer: each save rewrites the registry.
    if (last) {
        steps.save();
        // Only the last updated entry is reported, even when several changed.
        steps.report(*last);
    }
    steps.log(QStringLiteral("Идентификатор сообщения: ") + Message.MsgID);
    steps.log(QStringLiteral("Link_Type: ") + linkType);
    steps.log(QStringLiteral("Link_ID  : ") + linkId);
    steps.releaseRequest(Message.MsgType, linkType);
    // The wait form is closed and the request released even when no item matched.
    m_services.disp.CloseWaitForm();
    steps.log(kEndedLong);
}

// --- charge-result-notify ------------------------------------------------------------------

void TDispPlugin_CHARGE_RESULT_NOTIFY::Execute()
{
    PluginSteps steps(m_services, Message, QStringLiteral("CHARGE_RESULT_NOTIFY"), LogFile);
    steps.logStart();
    PluginSteps::requireGuid(Message.MsgID, QStringLiteral("Идентификатор сообщения"));
    const std::unique_ptr<XMLDocument> answer = steps.load(steps.verifiedAnswer());
    const XMLNode *document = PluginSteps::documentNode(*answer);
    // Only the first character of the version counts, e.g. "3.1" gives "3".
    const QString versionDigit = substringFrom1(attribute(document, "version"), 1, 1);
    const QString id = attribute(document, "id");
    const XMLNode *charge = child(document, "charge_doc");
    const QString result = attribute(charge, "result");
    steps.log(QStringLiteral("Идентификатор сообщения: ") + Message.MsgID);
    steps.log(QStringLiteral("Document_ID         : ") + id);
    steps.log(QStringLiteral("Document_MakeDate   : ") + attribute(document, "makedate"));
    steps.log(QStringLiteral("Charge_Doc_Referens : ") + attribute(charge, "referens"));
    steps.log(QStringLiteral("Charge_Doc_RVKID    : ") + attribute(charge, "rvkid"));
    steps.log(QStringLiteral("Charge_Doc_Result   : ") + result);
    PluginSteps::requireGuid(id, QStringLiteral("Document_ID"));
    TDocument &entry = steps.edit(entryOrFail(steps.registry().FindById(id), id));
    const QString folder = steps.documentFolder(entry);
    TPathOfMessage &paths = entry.PathOfMessage;
    // The same result again (the same message, or the same content under another id) is
    // already filed: it must not become a second result.
    const QString target = QDir(folder).filePath(Message.MsgID);
    // Empty slots are skipped. sameFileContent compares the raw body with the bytes of each filed
    // copy.
    for (const QString *filed : { &paths.chdelivered, &paths.chresult, &paths.chresult1 }) {
        if (!filed->isEmpty() && (*filed == target || sameFileContent(*filed, Message.Body()))) {
            steps.log(QStringLiteral("Результат начисления уже учтён: ") + *filed);
            steps.log(kEndedShort);
            return;
        }
    }
    const QString copy = steps.copyRaw(folder);
    // Counts as filed only when the path is set and its file still exists.
    const bool resultFiled = !paths.chresult.isEmpty() && QFileInfo::exists(paths.chresult);
    // Version 2 marks chdeliveredVer. Version 3 marks chresult1Ver when a result is already filed,
    // otherwise chresultVer. Other versions mark nothing.
    if (versionDigit == QLatin1String("2"))
        entry.chdeliveredVer = QStringLiteral("2");
    else if (versionDigit == QLatin1String("3"))
        (resultFiled ? entry.chresult1Ver : entry.chresultVer) = QStringLiteral("3");
    entry.status = result;
    // "C", "c" and "B" replace chdelivered. "G", "E" and "g" fill chresult when it is empty, or
    // chresult1 when the first result's file exists and the version is 3. Otherwise the copy is
    // kept but no path links it; any other letter still sets the status.
    if (result == QLatin1String("C") || result == QLatin1String("c") || result == QLatin1String("B")) {
        paths.chdelivered = copy;
    } else if (result == QLatin1String("G") || result == QLatin1String("E") || result == QLatin1String("g")) {
        if (paths.chresult.isEmpty())
            paths.chresult = copy;
        else if (resultFiled && versionDigit == QLatin1String("3"))
            paths.chresult1 = copy;
    }
    steps.save();
    steps.report(entry);
    steps.log(kEndedShort);
}

// --- comparison-reg-data -------------------------------------------------------------------

void TDispPlugin_COMPARISON_REG_DATA::Execute()
{
    PluginSteps steps(m_services, Message, QStringLiteral("COMPARISON_REG_DATA"), LogFile);
    steps.logStart();
    const std::unique_ptr<XMLDocument> answer = steps.load(steps.verifiedAnswer());
    // This answer's root must itself be <reports>; no registry entry is read or changed.
    const XMLNode *reports = answer->Root();
    if (reports->GetName() != QLatin1String("reports"))
        throw EDispPluginException(QStringLiteral("Не найден узел reports."), EDispPluginException::XmlStructure);
    steps.log(QStringLiteral("Идентификатор сообщения: ") + Message.MsgID);
    steps.log(QStringLiteral("Reports_vkrtid: ") + attribute(child(reports, "document"), "vkrtid"));
    m_services.disp.CloseWaitForm();
    steps.log(kEndedLong);
}

// --- remote-reg-status ---------------------------------------------------------------------

void TDispPlugin_REMOTE_REG_STATUS::Execute()
{
    PluginSteps steps(m_services, Message, QStringLiteral("REMOTE_REG_STATUS"), LogFile);
    steps.logStart();
    PluginSteps::requireGuid(Message.MsgID, QStringLiteral("Идентификатор сообщения"));
    const std::unique_ptr<XMLDocument> answer = steps.load(steps.verifiedAnswer());
    const XMLNode *request = requiredChild(*answer, "request");
    const QString vkrtid = attribute(request, "vkrtid");
    const QString ordreferens = attribute(request, "ordreferens");
    steps.log(QStringLiteral("Идентификатор сообщения: ") + Message.MsgID);
    steps.log(QStringLiteral("Request_vkrtid       : ") + vkrtid);
    steps.log(QStringLiteral("Request_ordreferens  : ") + ordreferens);
    // Looked up by vkrtid in the same way krt-note looks up its referdoc id; an empty vkrtid fails
    // through entryOrFail.
    TDocument *found = vkrtid.isEmpty() ? nullptr : steps.registry().Find({}, vkrtid);
    TDocument &entry = steps.edit(entryOrFail(found, vkrtid));
    // Each status is copied under a fresh GUID, so there is no repeat check and the path always
    // names the latest copy.
    entry.PathOfMessage.remoteregstatus = steps.copyRawAs(steps.documentFolder(entry), newGuidText());
    // States in this list are left as they are; any other state becomes Confirmed.
    static const QList<int> kKept = { 2, 3, 20, 21, 102 };
    if (!kKept.contains(entry.state))
        entry.state = outdocstate::Confirmed;
    entry.orderreference = ordreferens;
    steps.save();
    steps.report(entry);
    steps.log(kEndedLong);
}

// --- confirm-remote-reg-status -------------------------------------------------------------

void TDispPlugin_CONFIRM_REMOTE_REG_STATUS::Execute()
{
    PluginSteps steps(m_services, Message, QStringLiteral("CONFIRM_REMOTE_REG_STATUS"), LogFile);
    steps.logStart();
    PluginSteps::requireGuid(Message.MsgID, QStringLiteral("Идентификатор сообщения"));
    const std::unique_ptr<XMLDocument> answer = steps.load(steps.verifiedAnswer());
    const XMLNode *request = requiredChild(*answer, "request");
    const QString localId = attribute(request, "localid");
    const QString ordreferens = attribute(request, "ordreferens");
    const QString result = attribute(request, "result");
    const QString note = attribute(request, "note");
    steps.log(QStringLiteral("Идентификатор сообщения: ") + Message.MsgID);
    steps.log(QStringLiteral("Request_localid      : ") + localId);
    steps.log(QStringLiteral("Request_ordreferens  : ") + ordreferens);
    steps.log(QStringLiteral("Request_result       : ") + result);
    steps.log(QStringLiteral("Request_note         : ") + note);
    // localid is used first. ordreferens is used only when localid is empty, and the error text
    // names whichever key was tried.
    TDocument *found = !localId.isEmpty()         ? steps.registry().FindById(localId)
                       : !ordreferens.isEmpty() ? steps.registry().FindByOrderReference(ordreferens)
                                                : nullptr;
    TDocument &entry = steps.edit(entryOrFail(found, localId.isEmpty() ? ordreferens : localId));
    entry.PathOfMessage.confirmremoteregstatus = steps.copyRawAs(steps.documentFolder(entry), newGuidText());
    // An empty result leaves the state as it is, but the copy is still linked and saved.
    if (!result.isEmpty()) {
        const QString trimmed = result.trimmed();
        // Accepted only when the trimmed text is all ASCII digits and under four characters. For
        // example, " 2 " gives 2 (Confirmed), "12" goes to the default branch and "x1" becomes -1.
        const int code = isAsciiDigits(trimmed) && trimmed.size() < 4 ? trimmed.toInt() : -1;
        switch (code) {
        case 0:
            entry.state = outdocstate::Refused;
            entry.terror = note;
            break;
        case 1:
            entry.state = outdocstate::RegistrationResult1;
            break;
        case 2:
            entry.state = outdocstate::Confirmed;
            break;
        case 3:
            entry.state = outdocstate::RegistrationResult3;
            break;
        default:
            // The file is kept and linked; only the state is left as it was.
            steps.log(QStringLiteral("Результат не распознан, состояние не изменено: \"%1\"").arg(result.left(40)),
                LogError);
        }
    }
    steps.save();
    steps.report(entry);
    steps.log(kEndedLong);
}

void registerAnswerPlugins(TDispPluginManager &manager, PluginServices &services)
{
    // A template lambda gives one factory per plugin class. The factories capture `services` by
    // reference, so it must outlive the manager's use of them.
    const auto add = [&]<typename Plugin>(const char *type) {
        manager.registerType(QLatin1String(type), [&services](const TDSMessage &message, const QString &logFile) {
            return std::make_unique<Plugin>(services, message, logFile);
        });
    };
    add.operator()<TDispPlugin_KRT_NOTE>("krt-note");
    add.operator()<TDispPlugin_RN_REFUSE>("rn-refuse");
    add.operator()<TDispPlugin_RN_CONFIRM>("rn-confirm");
    add.operator()<TDispPlugin_RN_OVD_SEND>("rn-ovd-send");
    add.operator()<TDispPlugin_RN_DOC_LIST>("rn-doc-list");
    add.operator()<TDispPlugin_CHARGE_RESULT_NOTIFY>("charge-result-notify");
    add.operator()<TDispPlugin_COMPARISON_REG_DATA>("comparison-reg-data");
    add.operator()<TDispPlugin_REMOTE_REG_STATUS>("remote-reg-status");
    add.operator()<TDispPlugin_CONFIRM_REMOTE_REG_STATUS>("confirm-remote-reg-status");
}

} // namespace orva

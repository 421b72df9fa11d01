/*
 * Applies a delivery note to the outgoing registry. The note must verify as signed by a delivery
 * node, and its notify root gives the referred document id and a result code. The matching
 * registry entry gets a new state, a note path and the message date, then is saved and reported.
 * Results 1 and 2 record the copied note's path and 3 records the error text, while states in
 * isFinalState keep their value.
 */
#include "inbox/kortnoteplugin.h"
#include "inbox/refssyncplugin.h"

#include "delivery/crypto/testpki.h"
#include "foundation/guid.h"
#include "foundation/logging/logging.h"
#include "foundation/xml/xmldocument.h"
#include "inbox/answerplugins.h"
#include "inbox/disppluginmanager.h"
#include "inbox/outdocmanager.h"

#include <QDir>

namespace orva {

namespace {

const QString kPrefix = QStringLiteral("KORT_NOTE");

QString childText(const XMLNode &node, const char *name)
{
    const XMLNode *child = node.ChildByName(QLatin1String(name));
    return child ? child->GetValue() : QString();
}

} // namespace

TDispPlugin_KORT_NOTE::TDispPlugin_KORT_NOTE(PluginServices &services, const TDSMessage &message, QString logFile)
    : TDispPlugin(message, std::move(logFile))
    , m_services(services)
{
}

bool TDispPlugin_KORT_NOTE::isFinalState(int state)
{
    // The listed states include three raw numbers with no named constant. Any other value may be
    // changed by a note.
    switch (state) {
    case outdocstate::Confirmed:
    case outdocstate::Refused:
    case outdocstate::AgencySigned:
    case outdocstate::AgencyRefused:
    case outdocstate::RegistrationResult3:
    case outdocstate::RegistrationResult1:
    case 100:
    case 101:
    case 102:
        return true;
    default:
        return false;
    }
}

void TDispPlugin_KORT_NOTE::Execute()
{
    PluginSteps steps(m_services, Message, kPrefix, LogFile);
    steps.log(QStringLiteral("Запуск выполнения плагина..."));
    steps.rawFile();
    // A note is taken only signed by a delivery node, whatever the envelope says.
    const QString &verified = steps.verifiedFile(true, m_services.deliveryNodes);
    const std::unique_ptr<XMLDocument> note = steps.load(verified);
    const XMLNode *notify = note->Root();
    if (notify->GetName() != QLatin1String("notify"))
        throw EDispPluginException(QStringLiteral("Не найден узел notify."), EDispPluginException::XmlStructure);
    const QString dateTime = notify->GetAttribute(QStringLiteral("datetime"));
    const QString referUuid = childText(*notify, "refer_uuid");
    const QString result = childText(*notify, "result");
    const XMLNode *error = notify->ChildByName(QStringLiteral("error"));
    const QString errorCode = error ? error->GetAttribute(QStringLiteral("code")) : QString();
    const QString errorText = error ? error->GetValue() : QString();
    steps.log(QStringLiteral("Идентификатор сообщения: ") + Message.MsgID);
    steps.log(QStringLiteral("Notify_DateTime  : ") + dateTime);
    steps.log(QStringLiteral("Notify_Refer_UUID: ") + referUuid);
    steps.log(QStringLiteral("Notify_Result    : ") + result);
    steps.log(QStringLiteral("Notify_ErrorCode : ") + errorCode);
    steps.log(QStringLiteral("Notify_ErrorText : ") + errorText);

    TOutDocManager &registry = steps.registry();
    // An empty refer_uuid is not looked up and fails the same way as an unknown one, with the uuid
    // as the exception text.
    TDocument *entry = referUuid.isEmpty() ? nullptr : registry.Find({}, referUuid);
    if (!entry)
        throw EDispPluginException(referUuid, EDispPluginException::NoRegistryEntry);
    steps.edit(*entry);

    const QString folder = steps.documentFolder(*entry);
    // target stays empty when MsgID is not a GUID, which turns the duplicate check below off.
    const QString target = isGuidText(Message.MsgID) ? QDir(folder).filePath(Message.MsgID) : QString();
    QString *path = result == QLatin1String("1")     ? &entry->PathOfMessage.vkrtmessagesent
                    : result == QLatin1String("2") ? &entry->PathOfMessage.vkrtmessagedelivered
                                                    : nullptr;
    // When the path recorded for this result already names folder/<MsgID>, the note counts as
    // handled. It ends here before any copy, state change or save.
    if (path && !target.isEmpty() && *path == target) {
        steps.log(QStringLiteral("Уведомление уже учтено: ") + Message.MsgID);
        steps.log(QStringLiteral("Завершение выполнение плагина."));
        return;
    }
    const QString copy = steps.copyRaw(folder);
    // The date is updated for every result, final state or not.
    entry->date_time = Message.DateTime;
    const bool final = isFinalState(entry->state);
    if (result == QLatin1String("3")) {
        if (!final) {
            entry->state = outdocstate::DeliveryError;
            entry->terror = errorText;
        }
    } else if (result == QLatin1String("1")) {
        // A late "handed on" never takes back "delivered".
        if (!final && entry->state != outdocstate::Delivered)
            entry->state = outdocstate::Sent;
        *path = copy;
    } else if (result == QLatin1String("2")) {
        if (!final)
            entry->state = outdocstate::Delivered;
        *path = copy;
    } else {
        // An unknown result changes no state and sets no path, but the new date is still saved and
        // the entry reported.
        steps.log(QStringLiteral("Неизвестный результат доставки: ") + result, LogError);
    }
    if (final)
        steps.log(QStringLiteral("Состояние документа не изменено: ") + QString::number(entry->state));
    steps.save();
    steps.report(*entry);
    steps.log(QStringLiteral("Завершение выполнение плагина."));
}

QStringList defaultDeliveryNodes()
{
    return { crypto::TestPki::participant(crypto::TestPki::kDeliveryNode) };
}

void registerRegistryPlugins(TDispPluginManager &manager, PluginServices &services)
{
    // services is captured by reference. The answer and refs-sync plugins are registered through
    // the same manager after kort-note.
    manager.registerType(QStringLiteral("kort-note"), [&services](const TDSMessage &message, const QString &logFile) {
        return std::make_unique<TDispPlugin_KORT_NOTE>(services, message, logFile);
    });
    registerAnswerPlugins(manager, services);
    registerRefsSyncPlugin(manager, services);
}

} // namespace orva

#include "inbox/pluginactions.h"

#include "delivery/disp.h"
#include "foundation/logging/logging.h"

namespace orva {

QString PluginAction::kindName(Kind kind)
{
    switch (kind) {
    case ShowConfirmation:
        return QStringLiteral("show-confirmation");
    case ShowPrescription:
        return QStringLiteral("show-prescription");
    case PreviewRefusal:
        return QStringLiteral("preview-refusal");
    case AskRestart:
        return QStringLiteral("ask-restart");
    case ReportSyncError:
        return QStringLiteral("sync-error");
    }
    return QString::number(int(kind));
}

PluginActionQueue::PluginActionQueue(QObject *parent)
    : QObject(parent)
{
}

void PluginActionQueue::add(const PluginAction &action)
{
    if (!m_pending.contains(action))
        m_pending.append(action);
}

QList<PluginAction> PluginActionQueue::take()
{
    return std::exchange(m_pending, {});
}

void PluginActionQueue::setHandler(PluginAction::Kind kind, Handler handler)
{
    m_handlers.insert(int(kind), std::move(handler));
}

void PluginActionQueue::run()
{
    // A window may spin the event loop, and a receive may end inside it: that one's actions
    // join this run instead of starting a second.
    if (m_running)
        return;
    m_running = true;
    while (!m_pending.isEmpty()) {
        const PluginAction action = m_pending.takeFirst();
        const Handler handler = m_handlers.value(int(action.kind));
        if (!handler) {
            AddLogMessage(QStringLiteral("[Disp.Receive] Окно не открыто (нет обработчика): %1 %2")
                              .arg(PluginAction::kindName(action.kind), action.docId),
                QLatin1String(TDisp::kLogFile), LogInfo);
            continue;
        }
        try {
            handler(action);
        } catch (const std::exception &error) {
            AddLogMessage(QStringLiteral("[Disp.Receive] Окно %1 %2 не открыто: %3")
                              .arg(PluginAction::kindName(action.kind), action.docId,
                                  QString::fromUtf8(error.what())),
                QLatin1String(TDisp::kLogFile), LogError);
        }
    }
    m_running = false;
}

void PluginActionQueue::runAfterReceive(TDisp &disp)
{
    connect(&disp, &TDisp::receiveFinished, this, &PluginActionQueue::run);
}

void PluginActionQueue::noteResult(const QString &msgId, const PluginEntryResult &result)
{
    m_results.insert(msgId, result);
}

std::optional<PluginEntryResult> PluginActionQueue::takeResult(const QString &msgId)
{
    const auto it = m_results.find(msgId);
    if (it == m_results.end())
        return std::nullopt;
    PluginEntryResult result = *it;
    m_results.erase(it);
    return result;
}

} // namespace orva

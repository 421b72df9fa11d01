#include "inbox/refssyncplugin.h"

#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/disppluginmanager.h"
#include "inbox/pluginactions.h"
#include "repository/refssync.h"

#include <QDir>
#include <QFileInfo>

namespace orva {

namespace {

constexpr StringId kSyncDone = 150918;

QString homeOf(const PluginServices &services)
{
    return QFileInfo(services.repositoryFolder).absolutePath();
}

} // namespace

TDispPlugin_refs_sync::TDispPlugin_refs_sync(PluginServices &services, const TDSMessage &message, QString logFile)
    : TDispPlugin(message, std::move(logFile))
    , m_services(services)
{
}

void TDispPlugin_refs_sync::Execute()
{
    PluginSteps steps(m_services, Message, QStringLiteral("refs_sync"), LogFile);
    steps.logStart();
    steps.rawFile();
    // The answer rewrites local files: only one the authority signed is taken.
    const SyncApplyOutcome outcome = ApplyAnswer(homeOf(m_services), steps.verifiedAnswer());
    PluginAction action;
    if (!outcome.error.isEmpty()) {
        AddLogMessage(QStringLiteral("Ошибка синхронизации справочников: ") + outcome.error, LogFile, LogError);
        action.kind = PluginAction::ReportSyncError;
        action.text = outcome.error;
    } else if (outcome.booksChanged) {
        action.kind = PluginAction::AskRestart;
        action.text = GetStringOr(kSyncDone,
                          QStringLiteral("Синхронизация справочника успешно завершена "))
            + QLatin1Char('(') + outcome.directory + QStringLiteral(") ")
            + QDir::toNativeSeparators(outcome.targetPath);
    }
    if (!action.text.isEmpty()) {
        if (m_services.actions)
            m_services.actions->add(action);
        else
            steps.log(QStringLiteral("Окно не открыто (очереди нет): ") + action.text);
    }
    steps.log(QStringLiteral("Завершение выполнения плагина..."));
}

void registerRefsSyncPlugin(TDispPluginManager &manager, PluginServices &services)
{
    manager.registerType(QStringLiteral("refs-sync"), [&services](const TDSMessage &message, const QString &logFile) {
        return std::make_unique<TDispPlugin_refs_sync>(services, message, logFile);
    });
}

} // namespace orva

// The main window's part in reference-book synchronisation: what it shows after a receive
// applied (or failed to apply) the authority's changes, and the close that follows a restart
// agreed to.

#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/pluginactions.h"
#include "repository/refssync.h"
#include "ui/mainwindow/mainwindow.h"

#include <QTimer>

namespace orva {

namespace {

constexpr StringId kMessageCaption = 757;

QString caption()
{
    return GetStringOr(kMessageCaption, QStringLiteral("Сообщение"));
}

} // namespace

void TfmMain::setUpSyncActions()
{
    m_pluginActions->setHandler(PluginAction::ReportSyncError, [this](const PluginAction &action) {
        m_services.prompts.error(this, action.text, caption());
    });
    m_pluginActions->setHandler(PluginAction::AskRestart, [this](const PluginAction &action) {
        const QString question = action.text + QStringLiteral("\n\n")
            + QStringLiteral("Синхронизация справочников завершена.\nДля корректной работы справочников необходимо "
                             "перезагрузить приложение.\nЗавершить работу приложения?");
        if (m_services.prompts.ask(this, question, caption(), QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
        AddLogMessage(QStringLiteral("Завершение приложения после синхронизации справочников"),
            QString::fromLatin1(kSyncLogFile), LogInfo);
        // The normal close, after the receive has ended: an unsaved document asks its own
        // question, and keeping it keeps the program running.
        QTimer::singleShot(0, this, [this] {
            m_exitAgreed = true;
            if (!close())
                m_exitAgreed = false;
        });
    });
}

} // namespace orva

// The main window's part in reference-book synchronisation: the menu of requests and the
// period of a FROM_TO request, what it shows after a receive applied (or failed to apply) the
// authority's changes, and the close that follows a restart agreed to.

#include "delivery/disp.h"
#include "foundation/logging/logging.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/pluginactions.h"
#include "inbox/refssyncrequest.h"
#include "repository/refssync.h"
#include "startup/startup.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/syncdialogs.h"

#include <QMenu>
#include <QTimer>

namespace orva {

namespace {

constexpr StringId kMessageCaption = 757;

constexpr StringId kSyncMenuUnreadable = 150901;

QString caption()
{
    return GetStringOr(kMessageCaption, QStringLiteral("Сообщение"));
}

// A request's questions as the main window's dialog and boxes.
class WindowSyncPrompts : public SyncRequestPrompts
{
public:
    WindowSyncPrompts(QWidget *parent, MainPrompts &prompts)
        : m_parent(parent)
        , m_prompts(prompts)
    {
    }
    std::optional<SyncPeriod> askPeriod() override
    {
        const QDate today = Clock::current().today();
        // A period whose start lies after its end is shown over the dialog, which stays open.
        QWidget *over = nullptr;
        TfmSyncPeriod dialog(today.addMonths(-1), today,
            [this, &over](const QString &text) { m_prompts.error(over, text, caption()); }, m_parent);
        over = &dialog;
        if (m_prompts.runDialog(dialog) != QDialog::Accepted)
            return std::nullopt;
        return SyncPeriod { dialog.from(), dialog.to() };
    }
    void inform(const QString &text) override { m_prompts.inform(m_parent, text, caption()); }

private:
    QWidget *m_parent;
    MainPrompts &m_prompts;
};

} // namespace

bool TfmMain::buildReferenceMenus()
{
    fillSyncMenu(true);
    fillWebLinkMenu(true);
    m_referenceMenusBuilt = true;
    return true;
}

void TfmMain::fillSyncMenu(bool reportFailure)
{
    QMenu *menu = syncMenu();
    menu->clear();
    QList<TSyncMenuItemsInfo> items;
    try {
        items = readSyncMenus(syncListPath(m_context.programFolder));
    } catch (const OrvaError &error) {
        AddLogMessage(QStringLiteral("[TfmMain.SyncMenu] ") + error.message(), {}, LogError);
        if (reportFailure)
            m_services.prompts.error(this,
                GetStringOr(kSyncMenuUnreadable, QStringLiteral("Ошибка загрузки меню синхронизации справочников."))
                    + QLatin1Char('\n') + error.message(),
                caption());
        return;
    }
    for (const TSyncMenuItemsInfo &item : items) {
        const QString text = item.tag > 0 ? GetStringOr(item.tag, item.name) : item.name;
        QAction *action = menu->addAction(text);
        action->setObjectName(QStringLiteral("sync:") + item.mode);
        action->setData(item.mode);
        connect(action, &QAction::triggered, this, [this, mode = item.mode] { syncRequestCommand(mode); });
    }
}

void TfmMain::syncRequestCommand(const QString &mode)
{
    QString error;
    if (!m_disp) {
        error = QStringLiteral("Система доставки не загружена.");
    } else {
        WindowSyncPrompts prompts(this, m_services.prompts);
        error = RequestAll(*m_disp, m_context.programFolder, mode, prompts).error;
    }
    if (error.isEmpty())
        return;
    AddLogMessage(QStringLiteral("Синхронизация справочников завершилась не удачно: ") + error, {}, LogError);
    m_services.prompts.error(this, error, caption());
}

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

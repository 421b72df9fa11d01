// The main window's part in the notices of desk audits: the list made at start-up, the
// confirmations and the warning when the window first shows, and the journal.

#include "delivery/disp.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/remotenoticelist.h"
#include "repository/store.h"
#include "startup/startup.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/notices/noticejournal.h"
#include "ui/notices/noticewarning.h"
#include "users/manageruser.h"

#include <QShowEvent>

namespace orva {

bool TfmMain::loadNoticeList()
{
    const TUserInfo *user = m_users->CurrentUser();
    OpenedNoticeList opened
        = openNoticeList(TRemoteNoticeList::fileNameOf(m_context.store), user ? user->rnn : QString());
    m_notices = std::move(opened.list);
    m_notices->setDispatcher(m_disp.get());
    // A notice file that does not read must not keep the taxpayer from working.
    if (!opened.warning.isEmpty())
        m_services.prompts.warning(this, opened.warning);
    return true;
}

void TfmMain::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_noticesAtShowDone || !m_ready || !m_notices)
        return;
    m_noticesAtShowDone = true;
    // Queued, so that the window is on the screen before anything goes out or opens over it.
    QMetaObject::invokeMethod(this, [this] {
        confirmWaitingNotices();
        QMetaObject::invokeMethod(this, &TfmMain::showNoticeWarning, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void TfmMain::confirmWaitingNotices()
{
    if (!m_notices)
        return;
    const QList<TNotice *> waiting = m_notices->Select(1);
    if (waiting.isEmpty())
        return;
    TSendResult result;
    if (!m_notices->ConfirmNotices(waiting, result))
        AddLogMessage(QStringLiteral("[TfmMain] Получение уведомлений не подтверждено: ") + result.Message, {},
            LogError);
}

void TfmMain::showNoticeWarning()
{
    if (!m_notices || m_noticeWarning || m_servicesFreed)
        return;
    const QList<TNotice *> notices = m_notices->Select(0);
    if (notices.isEmpty())
        return;
    auto *warning = new TfmNoticeWarning(*m_notices, notices, m_services.prompts, this);
    m_noticeWarning = warning;
    m_services.prompts.runDialog(*warning);
    delete warning;
}

void TfmMain::noticeJournalCommand()
{
    if (!m_notices)
        return;
    if (m_noticeJournal) {
        m_noticeJournal->raise();
        m_noticeJournal->activateWindow();
        return;
    }
    NoticeJournalContext context;
    context.list = m_notices.get();
    context.disp = m_disp.get();
    context.homeFolder = m_context.programFolder;
    context.repositoryFolder = m_context.store.RootPath();
    context.tempFolder = m_context.store.TempPath();
    const TUserInfo *user = m_users->CurrentUser();
    context.userName = user ? (user->fullName.isEmpty() ? user->login : user->fullName) : QString();
    auto *journal = new TfmNoticeJournal(context, m_services.prompts, this);
    journal->setAttribute(Qt::WA_DeleteOnClose);
    m_noticeJournal = journal;
    journal->show();
}

} // namespace orva

/*
 * Lists the notices of the context's remote notice list in a grid, with a command menu to request,
 * import from media, view, print and export to CSV. reload selects the list again, rebuilds every
 * row through noticetexts::journalRow and keeps the current notice selected when it is still
 * present. Reload runs after construction, after retranslation, after an import and after every
 * child dialog. Child dialogs run through runDialog, which holds them in m_dialog while they run
 * and deletes them afterwards. Messages, file choices and previews all go through WindowPrompts,
 * and the commands that need the list do nothing when the context has none.
 */
#include "ui/notices/noticejournal.h"

#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/advice.h"
#include "inbox/remotenoticelist.h"
#include "ui/notices/advicewindow.h"
#include "ui/notices/noticereports.h"
#include "ui/notices/noticerequest.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QSysInfo>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace orva {

namespace {

// One menu action: object name, string id, fallback text, shortcut and the slot it triggers.
struct JournalCommand
{
    const char *name;
    StringId textId;
    const char *fallback;
    const char *keys;
    void (TfmNoticeJournal::*slot)();
};

// Array order is menu order, and a separator is inserted before the print entry.
const JournalCommand kCommands[] = {
    { "acRequest", 162007, "Запросить уведомление", "Ctrl+R", &TfmNoticeJournal::requestCommand },
    { "acImport", 162020, "Прием с магнитного носителя", "Ctrl+M", &TfmNoticeJournal::importCommand },
    { "acView", 162021, "Просмотр уведомления", "Return", &TfmNoticeJournal::viewCommand },
    { "acPrint", 162022, "Печать журнала", "Ctrl+P", &TfmNoticeJournal::printCommand },
    { "acExport", 162023, "Экспорт журнала в CSV", "Ctrl+E", &TfmNoticeJournal::exportCommand },
};

} // namespace

TfmNoticeJournal::TfmNoticeJournal(NoticeJournalContext context, WindowPrompts prompts, QWidget *parent)
    : QDialog(parent)
    , m_context(std::move(context))
    , m_prompts(std::move(prompts))
{
    setObjectName(QStringLiteral("fmNoticeJournal"));
    auto *layout = new QVBoxLayout(this);
    m_menuBar = new QMenuBar(this);
    m_menu = m_menuBar->addMenu(QString());
    m_menu->setObjectName(QStringLiteral("mmCommands"));
    for (const JournalCommand &row : kCommands) {
        auto *action = new QAction(this);
        action->setObjectName(QString::fromLatin1(row.name));
        // Shortcuts are window-wide. Adding the actions to the dialog as well makes them work
        // without the menu open; "Return" views the current notice.
        action->setShortcut(QKeySequence(QString::fromLatin1(row.keys)));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, row.slot);
        if (row.slot == &TfmNoticeJournal::printCommand)
            m_menu->addSeparator();
        m_menu->addAction(action);
        addAction(action);
    }
    layout->setMenuBar(m_menuBar);
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("grNotices"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->verticalHeader()->hide();
    // The column count comes from the journal headers.
    m_grid->setColumnCount(int(noticetexts::journalHeaders().size()));
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // A double-click opens the same view as the menu command.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &TfmNoticeJournal::viewCommand);
    layout->addWidget(m_grid);
    setMinimumSize(900, 360);
    retranslate();
    reload();
}

QAction *TfmNoticeJournal::command(const char *name) const
{
    // Actions are found by object name; retranslate expects every name in kCommands to exist.
    return findChild<QAction *>(QString::fromLatin1(name));
}

void TfmNoticeJournal::retranslate()
{
    setWindowTitle(GetStringOr(162009, QStringLiteral("Журнал учета приема и обработки извещений и электронных уведомлений")));
    m_menu->setTitle(GetStringOr(162041, QStringLiteral("Команды")));
    for (const JournalCommand &row : kCommands)
        command(row.name)->setText(GetStringOr(row.textId, QString::fromUtf8(row.fallback)));
    // The grid is reloaded afterwards because journalRow renders the receiving method as language
    // text.
    m_grid->setHorizontalHeaderLabels(noticetexts::journalHeaders());
    // The receiving method is a text of the language.
    reload();
}

void TfmNoticeJournal::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void TfmNoticeJournal::reload()
{
    // The current notice is captured before the rebuild and selected again only if Select returns
    // the same pointer.
    const TNotice *current = noticeAt(m_grid->currentRow());
    m_rows = m_context.list ? m_context.list->Select(2) : QList<TNotice *>();
    m_grid->clearContents();
    m_grid->setRowCount(int(m_rows.size()));
    for (int row = 0; row < m_rows.size(); ++row) {
        const QStringList cells = noticetexts::journalRow(*m_rows.at(row));
        for (int column = 0; column < cells.size(); ++column)
            m_grid->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    const int again = int(m_rows.indexOf(current));
    if (again >= 0)
        m_grid->setCurrentCell(again, 0);
    m_grid->resizeColumnsToContents();
}

QList<TNotice *> TfmNoticeJournal::selectedNotices() const
{
    QList<int> rows;
    // The selected rows are sorted so notices come in grid order rather than selection order; rows
    // without a notice are skipped.
    for (const QModelIndex &index : m_grid->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    QList<TNotice *> notices;
    for (const int row : rows)
        if (TNotice *notice = noticeAt(row))
            notices << notice;
    return notices;
}

void TfmNoticeJournal::runDialog(QDialog *dialog)
{
    // Delete-on-close is turned off so the dialog outlives its run and is deleted here. m_dialog
    // points to it only while it runs, and the reload shows whatever it changed.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    m_dialog = dialog;
    m_prompts.runDialog(*dialog);
    m_dialog = nullptr;
    delete dialog;
    reload();
}

void TfmNoticeJournal::requestCommand()
{
    if (!m_context.list)
        return;
    const QList<TNotice *> selected = selectedNotices();
    // With nothing selected, or when the user declines to request for the selection, the request
    // dialog opens instead.
    if (selected.isEmpty()
        || !m_prompts.confirmed(this,
            GetStringOr(993, QStringLiteral("Запросить уведомления по выбранным извещениям?")))) {
        runDialog(new TfmNoticeRequest(*m_context.list, m_prompts, this));
        return;
    }
    QList<TNotice *> included;
    // Only notices confirmed by confirmRepeatedRequest are sent; if none are confirmed, nothing is
    // sent.
    for (TNotice *notice : selected)
        if (confirmRepeatedRequest(*notice, m_prompts, this))
            included << notice;
    if (included.isEmpty())
        return;
    TSendResult result;
    // A failure shows the send result's message, and success shows a confirmation.
    if (!m_context.list->GetNoticeToServer(included, result))
        m_prompts.error(this, result.Message);
    else
        m_prompts.inform(this, GetStringOr(989, QStringLiteral("Запрос уведомления отправлен.")));
}

void TfmNoticeJournal::importCommand()
{
    if (!m_context.list)
        return;
    const QString file = m_prompts.openFile(this,
        GetStringOr(162024, QStringLiteral("Выберите путь к дистанционному уведомлению на магнитном носителе")),
        {}, QStringLiteral("*"));
    // A cancelled file choice does nothing.
    if (file.isEmpty())
        return;
    // Without a delivery client, the import stops with an error before reading the file.
    if (!m_context.disp) {
        m_prompts.error(this, QStringLiteral("Клиент доставки не подключён: подпись файла не проверить."));
        return;
    }
    try {
        const AdviceImportResult result = importAdviceFromMedia(
            *m_context.list, *m_context.disp, file, m_context.repositoryFolder, m_context.tempFolder);
        // The grid is reloaded before the warnings appear, so imported notices show even when some
        // were skipped.
        reload();
        QStringList problems = result.warnings;
        if (result.skipped > 0)
            problems << QStringLiteral("Уведомлений без номера пропущено: %1.").arg(result.skipped);
        if (!problems.isEmpty())
            m_prompts.warning(this, problems.join(QLatin1Char('\n')));
    } catch (const OrvaError &error) {
        m_prompts.error(this, error.message());
    }
}

void TfmNoticeJournal::viewCommand()
{
    const TNotice *notice = noticeAt(m_grid->currentRow());
    // Only notices in one of the two advice states open; any other state is ignored without a
    // message.
    if (!notice
        || (notice->state != noticestate::AdviceReceived && notice->state != noticestate::AdviceFromMedia))
        return;
    TAdvice shown;
    try {
        const QList<TAdvice> advices = advicefile::read(notice->noticepath, m_context.disp, m_context.tempFolder);
        // The advice whose number equals the notice's regnum is shown, otherwise the file's first
        // advice. A file with no advice, or a read error, shows an error and opens no dialog.
        const auto found = std::find_if(advices.begin(), advices.end(),
            [notice](const TAdvice &advice) { return advice.uvedprnum == notice->regnum; });
        if (found == advices.end() && advices.isEmpty())
            throw OrvaError(QStringLiteral("В файле %1 нет уведомления").arg(notice->noticepath));
        shown = found != advices.end() ? *found : advices.first();
    } catch (const OrvaError &error) {
        m_prompts.error(this, error.message());
        return;
    }
    runDialog(new TfmAdvice(shown, m_context.homeFolder, m_prompts, this));
}

void TfmNoticeJournal::printCommand()
{
    try {
        // The report covers the rows as last loaded, with the user name and this machine's host
        // name.
        const Report report = noticeJournalReport(m_context.homeFolder, m_rows, m_context.userName,
            QSysInfo::machineHostName());
        m_prompts.preview(this, report, GetStringOr(160167, QStringLiteral("Журнал извещений и электронных уведомлений")));
    } catch (const OrvaError &error) {
        m_prompts.error(this, error.message());
    }
}

void TfmNoticeJournal::exportCommand()
{
    const QString path = m_prompts.saveFile(this, GetStringOr(162023, QStringLiteral("Экспорт журнала в CSV")),
        QStringLiteral("notices.csv"), QStringLiteral("CSV (*.csv)"));
    if (path.isEmpty())
        return;
    try {
        // The CSV is written from the same report as the print, so both carry the same content.
        noticeJournalReport(m_context.homeFolder, m_rows, m_context.userName, QSysInfo::machineHostName())
            .writeCsv(path);
    } catch (const OrvaError &error) {
        m_prompts.error(this, error.message());
    }
}

} // namespace orva

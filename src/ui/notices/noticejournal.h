#pragma once
// The journal of notices and electronic advices: every notice of the taxpayer in a grid, with
// the request of advices, the import of an advice from removable media, the advice view and
// the journal's report (printed, as PDF or CSV).

#include "ui/prompts/windowprompts.h"

#include <QDialog>
#include <QList>

class QAction;
class QMenu;
class QMenuBar;
class QTableWidget;

namespace orva {

class TDisp;
class TRemoteNoticeList;
struct TNotice;

struct NoticeJournalContext
{
    TRemoteNoticeList *list = nullptr;
    TDisp *disp = nullptr; // verifies media files; null: the import says why it cannot
    QString homeFolder; // the report templates
    QString repositoryFolder; // Notice/ copies
    QString tempFolder;
    QString userName;
};

class TfmNoticeJournal : public QDialog
{
    Q_OBJECT

public:
    TfmNoticeJournal(NoticeJournalContext context, WindowPrompts prompts, QWidget *parent = nullptr);

    QTableWidget *grid() const { return m_grid; }
    QAction *command(const char *name) const;
    // The notice shown in a row of the grid.
    TNotice *noticeAt(int row) const { return m_rows.value(row); }
    // Reads the grid again from the list.
    void reload();

    // "Запросить уведомление" for the selected notices (the request window when none is).
    void requestCommand();
    // "Прием с магнитного носителя".
    void importCommand();
    // "Просмотр уведомления" of the current notice (states 3 and 4).
    void viewCommand();
    // The journal's report in its preview, and straight to CSV.
    void printCommand();
    void exportCommand();

    // The request and advice windows; null while none is open.
    QDialog *openDialog() const { return m_dialog; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void runDialog(QDialog *dialog);
    QList<TNotice *> selectedNotices() const;

    NoticeJournalContext m_context;
    WindowPrompts m_prompts;
    QMenuBar *m_menuBar = nullptr;
    QMenu *m_menu = nullptr;
    QTableWidget *m_grid = nullptr;
    QList<TNotice *> m_rows;
    QDialog *m_dialog = nullptr;
};

} // namespace orva

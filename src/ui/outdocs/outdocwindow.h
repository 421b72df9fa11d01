#pragma once
// The outgoing documents window: the registry's entries the user may see, filtered as he
// chose, with the requests to the authority about them, their confirmations, the sent
// document, deleting and the filter dialog. One window at a time, opened by the main window.

#include "inbox/outdocqueries.h"
#include "ui/confirm/confirmwindow.h"
#include "ui/prompts/windowprompts.h"

#include <QDialog>

#include <functional>

class QAction;
class QComboBox;
class QCheckBox;
class QDateEdit;
class QLabel;
class QMenu;
class QMenuBar;
class QTableView;

namespace orva {

class OutDocFilterProxy;
class OutDocTableModel;
class TDisp;
class TOutDocManager;

struct OutDocWindowContext
{
    TOutDocManager *registry = nullptr;
    TDisp *disp = nullptr; // null: the requests say that there is no delivery client
    QString repositoryFolder;
    QString iniFileName; // client.ini, which keeps the filter
    QString login;
    QString userId;
    bool mayQuery = false; // the requests, the confirmation view and the filter
    bool mayDelete = false;
    // The confirmation and prescription windows.
    ConfirmWindowContext confirm;
    // Opens a sent document in the main window, read-only: `agencySigned` for a document an
    // authorised agency signed (verified first), else a saved copy.
    std::function<void(const QString &file, bool agencySigned)> openDocument;
    // The main window's status panel of the filter; an empty text clears it.
    std::function<void(const QString &text)> showFilterText;
    // The review protocol of an authorised agency in its viewer.
    std::function<void(const QString &file)> showProtocol;
    // The confirmation-request window, modal; empty: not available in this build.
    std::function<void()> openConfirmationRequests;
    // The differences of two documents of the same kind, the earlier one first.
    std::function<void(const QString &before, const QString &after)> compareDocuments;
    // The converter dialog locked to a kept file, converting it into itself.
    std::function<void(const QString &file)> convertDocument;
};

// The filter dialog: the state item and the date range; OK writes nothing itself.
class TfmOutDocFilter : public QDialog
{
    Q_OBJECT

public:
    explicit TfmOutDocFilter(const OutDocFilter &filter, QWidget *parent = nullptr);
    OutDocFilter filter() const;

    QComboBox *stateBox() const { return m_state; }
    QCheckBox *fromCheck() const { return m_fromCheck; }
    QDateEdit *fromEdit() const { return m_from; }
    QCheckBox *toCheck() const { return m_toCheck; }
    QDateEdit *toEdit() const { return m_to; }

private:
    QComboBox *m_state = nullptr;
    QCheckBox *m_fromCheck = nullptr;
    QDateEdit *m_from = nullptr;
    QCheckBox *m_toCheck = nullptr;
    QDateEdit *m_to = nullptr;
};

class TfmOutDoc : public QDialog
{
    Q_OBJECT

public:
    TfmOutDoc(OutDocWindowContext context, WindowPrompts prompts, QWidget *parent = nullptr);
    ~TfmOutDoc() override;

    QTableView *grid() const { return m_grid; }
    QAction *command(const char *name) const;
    OutDocFilterProxy *rows() const { return m_proxy; }
    // The entry ids of the selected rows, in the order they were selected.
    QStringList selectedIds() const;
    QString currentId() const;
    // Selects the rows of these ids (tests, and the selection kept over a reload).
    void selectIds(const QStringList &ids);

    // Commands.
    void RequestDocStatus();
    void RequestConfirmation();
    void ViewConfirmation();
    void DeleteEntry();
    void OpenSentDocument();
    void FilterCommand();
    void SelectAll();
    void ShowAgencyProtocol();
    // "Запросить уведомления по представленным ФНО": the confirmation-request window.
    void OpenConfirmationRequests();
    // "Сравнить с …": the saved copy of the selected sent document with a file the user
    // chooses, or the saved copies of two selected sent documents, the earlier sent first.
    void CompareWith();
    // "Сконвертировать форму": the saved copy of the selected sent document converted in place
    // (its ".bak" copy kept).
    void ConvertForm();

    // Applies the stored filter again (after the filter dialog, or from outside).
    void reloadWithStoredFilter();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildCommands();
    void retranslate();
    void updateCommands();
    void tell(const OutDocOutcome &outcome);
    // The saved copy of `id`'s entry; empty (and the user told 374) when there is none.
    QString savedCopyFor(const QString &id);

    OutDocWindowContext m_context;
    WindowPrompts m_prompts;
    OutDocTableModel *m_model = nullptr;
    OutDocFilterProxy *m_proxy = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QMenu *m_menu = nullptr;
    QMenu *m_popup = nullptr;
    QTableView *m_grid = nullptr;
};

} // namespace orva

#pragma once
// The page presenter of a document window: the tree of the document's forms, the hint pane
// and one tab per page of the current form for the sheet shown, with the element views laid
// over each page's canvas. Questions and messages go through ViewPrompts, so the presenter
// runs and is tested without anyone at the screen.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>
#include <tuple>

class QScrollArea;
class QSplitter;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace orva {

class BaseElement;
class BoundView;
class Form;
class LookupComboBoxView;
class TDocumentData;

// The boxes the presenter and its views show.
class ViewPrompts
{
public:
    virtual ~ViewPrompts() = default;
    // A refused value or another notice; OK only.
    virtual void information(QWidget *parent, const QString &text) = 0;
    virtual void error(QWidget *parent, const QString &text) = 0;
    virtual bool confirm(QWidget *parent, const QString &text) = 0;
    // Opens a help topic file.
    virtual void openHelp(const QString &path) = 0;
};

// Message boxes and the help window.
class WidgetPrompts : public ViewPrompts
{
public:
    void information(QWidget *parent, const QString &text) override;
    void error(QWidget *parent, const QString &text) override;
    bool confirm(QWidget *parent, const QString &text) override;
    void openHelp(const QString &path) override;
};

class TShowControler : public QObject
{
    Q_OBJECT

public:
    // Builds the frame inside `host` and makes the document's first form current; shows no
    // page yet. `prompts` defaults to message boxes; neither is owned.
    TShowControler(
        QWidget *host, int languageId, TDocumentData &document, ViewPrompts *prompts = nullptr);
    ~TShowControler() override;

    TDocumentData &document() const { return m_document; }
    Form *currentForm() const { return m_form; }
    int languageId() const { return m_languageId; }
    ViewPrompts &prompts() const { return *m_prompts; }

    // Builds the tabs of page or sheet `n` of the current form; nothing when out of range.
    void ShowPage(int n);
    // Adds a sheet to the current list form and shows it.
    void AddPage(bool append);
    // Deletes the current sheet; the last sheet of a form is emptied instead, never deleted.
    void DeletePage();
    // The page or sheet shown.
    int CurrentPage() const { return m_currentPage; }
    // Runs the exit pipeline of the focused view and moves the focus off it; true when the
    // focus really left (no check refused the value). Flushes the current form's changes.
    bool CommitEdit();
    void SetForm(Form *form);
    void ToggleHintPane();
    bool isHintPaneVisible() const;
    void ConfirmDeleteRow(int sheet, int row);
    // The pop-up delete-row button over a row's cell (the Servis/ShowDeleteRowPopupButton
    // setting); off by default.
    void setShowDeleteRowButton(bool show) { m_showDeleteRowButton = show; }
    bool IsIdentityLocked(const BaseElement &element) const;

    // The views of the page built last, in creation order.
    const QList<BoundView *> &views() const { return m_views; }
    // The view of `element` for (sheet, row); null when none is shown.
    BoundView *viewOf(const BaseElement &element, int sheet, int row) const;
    QTabWidget *tabs() const { return m_tabs; }
    QTreeWidget *tree() const { return m_tree; }
    QTextBrowser *hintPane() const { return m_hint; }
    // Problems met while the last page was built (cells without a position), also logged.
    const QStringList &buildProblems() const { return m_problems; }

    // A lock of one element's view for one sheet and row, kept over page builds.
    void setRowLock(BaseElement &element, int sheet, int row, bool locked);
    bool isRowLocked(const BaseElement &element, int sheet, int row) const;

    // Opens the help topic of a hint-pane link: a topic of the tax code, or of the user guide
    // for "guide:" + topic. False (and a log line) for a target that is not a relative topic
    // path.
    bool openHelpLink(const QString &target);
    // The hint pane's rich text for an element's help text, links made clickable.
    static QString hintHtml(const QString &help);

    // Runs the exit pipeline of the view being edited without moving the focus: the one that
    // has the focus, and one that was left without a focus change being reported. False when a
    // value was refused; that view then has the focus again.
    bool commitPendingEdits();

    // Used by the views.
    void viewEntered(BoundView &view);
    void viewLeft(BoundView &view, Qt::FocusReason reason);
    void showTextMessage(const QString &text) { Q_EMIT OnTextMessage(text); }
    void requestDeleteRow(BoundView &view);
    void addDeferredLookup(LookupComboBoxView *view);

Q_SIGNALS:
    void OnPageShown(orva::Form *form);
    void OnTextMessage(const QString &text);

protected:
    // Commits a field before the keyboard or the mouse moves on from it, also where the window
    // system reports no focus change (an inactive window, no window manager).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The exit pipeline of `view`; false when it refused the value.
    bool runCommit(BoundView &view);
    void buildFrame(QWidget *host);
    void fillTree();
    void onTreeActivated(QTreeWidgetItem *item);
    void clearTabs();
    BoundView *focusedView() const;
    void returnFocus(BoundView &view);

    TDocumentData &m_document;
    int m_languageId;
    std::unique_ptr<ViewPrompts> m_ownPrompts;
    ViewPrompts *m_prompts;
    Form *m_form = nullptr;
    int m_currentPage = 0;
    QPointer<QWidget> m_host;
    QTreeWidget *m_tree = nullptr;
    QSplitter *m_splitter = nullptr;
    QTextBrowser *m_hint = nullptr;
    QTabWidget *m_tabs = nullptr;
    QList<BoundView *> m_views;
    QHash<QWidget *, BoundView *> m_viewOfWidget;
    QList<QPointer<QWidget>> m_deferredLookups;
    std::map<std::tuple<const BaseElement *, int, int>, bool> m_rowLocks;
    QStringList m_problems;
    QPointer<QWidget> m_deleteRowButton;
    // The view typed into since its value was last committed; the view committed by the key
    // that is moving the focus away from it (its focus-out then runs nothing twice).
    BoundView *m_pending = nullptr;
    BoundView *m_justCommitted = nullptr;
    bool m_inExit = false; // the exit pipeline is running
    bool m_movingFocus = false; // the presenter moves the focus itself
    bool m_building = false;
    bool m_showDeleteRowButton = false;
};

} // namespace orva

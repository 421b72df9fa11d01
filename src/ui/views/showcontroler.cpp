/*
 * Presents a document window. A splitter holds the forms tree, and beside it the hint pane above
 * one tab per page of the current form. Activating a tree node flushes the current form and shows
 * sheet 1 of the form found by the node's id. ShowPage tears down the old tabs and rebuilds each
 * page from PageLayoutPlanner's plans: a scroll area over a PageCanvas, with views created in tab
 * order and indexed by widget. Values are committed through each view's exit pipeline from three
 * paths: focus-out (viewLeft), key and mouse presses (eventFilter), and CommitEdit or
 * commitPendingEdits before a structural change. m_pending, m_justCommitted, m_inExit,
 * m_movingFocus and m_building keep one value from being committed twice and pull the focus back
 * to a refused field. Sheet and row changes commit first, change the form, then rebuild the page.
 */
#include "ui/views/showcontroler.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/form.h"
#include "document/multirowform.h"
#include "document/multisheetform.h"
#include "document/page.h"
#include "formula/recalctriggers.h"
#include "foundation/logging/logging.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"
#include "ui/help/helpwindow.h"
#include "ui/models/interfacelanguage.h"
#include "ui/views/elementviews.h"
#include "ui/views/inputrules.h"
#include "ui/views/pagecanvas.h"
#include "ui/views/pagelayout.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>

namespace orva {

namespace {

// Ids of texts that text() reads from TResourceStr.
constexpr int kCannotAddSheet = 763;
constexpr int kDeleteRowHint = 937;
constexpr int kDeleteRowQuestion = 938;

QString text(int id)
{
    return TResourceStr::instance().GetString(id);
}

} // namespace

void WidgetPrompts::information(QWidget *parent, const QString &message)
{
    QMessageBox::information(parent, programTitle(), message);
}

void WidgetPrompts::error(QWidget *parent, const QString &message)
{
    QMessageBox::critical(parent, programTitle(), message);
}

bool WidgetPrompts::confirm(QWidget *parent, const QString &message)
{
    return QMessageBox::question(parent, programTitle(), message) == QMessageBox::Yes;
}

void WidgetPrompts::openHelp(const QString &path)
{
    // The help window opens over the active window, with the path made relative to HelpFolder().
    ShowHelp(QApplication::activeWindow(), QDir(HelpFolder()).relativeFilePath(path));
}

// ---------------------------------------------------------------------------------------------

TShowControler::TShowControler(
    QWidget *host, int languageId, TDocumentData &document, ViewPrompts *prompts)
    : QObject(host)
    , m_document(document)
    , m_languageId(languageId)
    , m_prompts(prompts)
    , m_host(host)
{
    // With no prompts given, the presenter owns a WidgetPrompts, so m_prompts is never null
    // afterwards.
    if (!m_prompts) {
        m_ownPrompts = std::make_unique<WidgetPrompts>();
        m_prompts = m_ownPrompts.get();
    }
    buildFrame(host);
    const QList<Form *> forms = m_document.forms();
    // A document without forms leaves m_form null; ShowPage then only clears the tabs.
    if (!forms.isEmpty())
        m_form = forms.first();
}

TShowControler::~TShowControler()
{
    // The views go before the document they observe.
    clearTabs();
}

void TShowControler::buildFrame(QWidget *host)
{
    auto *layout = new QHBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, host);
    split->setObjectName(QStringLiteral("FormSplitter"));
    split->setHandleWidth(5);
    layout->addWidget(split);

    m_tree = new QTreeWidget(split);
    m_tree->setObjectName(QStringLiteral("FormTree"));
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumWidth(50);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setAccessibleName(QStringLiteral("Формы документа"));
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem *item) { onTreeActivated(item); });
    fillTree();

    m_splitter = new QSplitter(Qt::Vertical, split);
    m_splitter->setObjectName(QStringLiteral("PagePanel"));
    m_splitter->setHandleWidth(5);
    m_hint = new QTextBrowser(m_splitter);
    m_hint->setObjectName(QStringLiteral("HintPane"));
    m_hint->setOpenLinks(false);
    m_hint->setOpenExternalLinks(false);
    m_hint->setAccessibleName(QStringLiteral("Подсказка"));
    QPalette colours = m_hint->palette();
    colours.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xE1));
    m_hint->setPalette(colours);
    connect(m_hint, &QTextBrowser::anchorClicked, this,
        [this](const QUrl &url) { openHelpLink(url.toString(QUrl::None)); });
    m_tabs = new QTabWidget(m_splitter);
    m_tabs->setObjectName(QStringLiteral("PageTabs"));
    // The tabs take any extra height; the hint pane starts at 60 pixels.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({ 60, 600 });
    split->setStretchFactor(1, 1);
    // The tree as wide as its longest caption, within reason; a tooltip shows any cut text.
    int treeWidth = 180;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        int depth = 0;
        for (QTreeWidgetItem *up = (*it)->parent(); up; up = up->parent())
            ++depth;
        // Example: an item at depth 1 needs its text advance + 2 indentations + 24; the result is
        // at least 180 and is capped at 360 below.
        treeWidth = qMax(treeWidth,
            m_tree->fontMetrics().horizontalAdvance((*it)->text(0))
                + (depth + 1) * m_tree->indentation() + 24);
    }
    split->setSizes({ qMin(treeWidth, 360), 800 });
}

void TShowControler::fillTree()
{
    TTreeList nodes;
    try {
        // On failure the error is logged and the tree stays empty; pages can still be shown
        // through SetForm and ShowPage.
        nodes = m_document.store().ReadTree(m_document.type(), m_document.version());
    } catch (const std::exception &) {
        AddLogMessage(QStringLiteral("[ShowControler] Нет дерева форм документа %1 версии %2")
                          .arg(m_document.type(), m_document.version()),
            {}, LogError);
        return;
    }
    // Nodes come depth first; the stack holds the last node of each level.
    QList<QTreeWidgetItem *> parents;
    for (const TTreeDefs &node : nodes) {
        QString caption = node.name;
        bool isId = false;
        const int id = caption.trimmed().toInt(&isId);
        // A caption that is a number becomes that resource string, but only in a multilingual
        // document whose resources have that id.
        if (m_document.isMultilang() && isId && TResourceStr::instance().hasString(id))
            caption = TResourceStr::instance().GetString(id);
        // Levels below 1 count as top level.
        const int level = qMax(1, node.level);
        // The stack is popped back to this node's parent level: a level-2 node after a level-3
        // node keeps only the level-1 entry.
        while (parents.size() >= level)
            parents.removeLast();
        QTreeWidgetItem *item
            = parents.isEmpty() ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(parents.last());
        item->setText(0, caption);
        item->setToolTip(0, caption);
        item->setData(0, Qt::UserRole, node.id);
        // Example: a level-3 node right under a level-1 node A hangs below A and is pushed twice.
        // A following level-3 node then hangs below it.
        while (parents.size() < level - 1)
            parents.append(item); // a skipped level hangs below its nearest ancestor
        parents.append(item);
    }
    m_tree->expandAll();
}

void TShowControler::onTreeActivated(QTreeWidgetItem *item)
{
    // A double-click also toggles the item's expansion in QTreeWidget; this re-expands everything.
    m_tree->expandAll();
    // The leaving form's changes are flushed even when the node turns out not to be a form.
    if (m_form)
        m_form->FlushChanges();
    // The node id stored by fillTree; a node that names no form changes nothing.
    Form *form = item ? m_document.FindForm(item->data(0, Qt::UserRole).toString()) : nullptr;
    if (!form)
        return;
    SetForm(form);
    ShowPage(1);
}

void TShowControler::SetForm(Form *form)
{
    // A null form keeps the current one.
    if (form)
        m_form = form;
}

void TShowControler::clearTabs()
{
    // The QPointer is null once the button has deleted itself on its timer.
    if (m_deleteRowButton)
        delete m_deleteRowButton.data();
    // Set during teardown so focus-outs and events from dying widgets are ignored by viewLeft and
    // eventFilter.
    m_building = true;
    m_deferredLookups.clear();
    m_views.clear();
    m_viewOfWidget.clear();
    // These point at views about to be destroyed.
    m_pending = nullptr;
    m_justCommitted = nullptr;
    if (m_tabs) {
        // removeTab does not delete the page, so each scroll area is deleted here, taking its
        // canvas and the view widgets with it.
        while (m_tabs->count() > 0) {
            QWidget *page = m_tabs->widget(0);
            m_tabs->removeTab(0);
            delete page;
        }
    }
    m_building = false;
}

void TShowControler::ShowPage(int n)
{
    // For an invalid n, the current tabs stay if the current sheet is still valid; otherwise they
    // are cleared.
    if (!m_form || !PageLayoutPlanner::isValidSheet(*m_form, n)) {
        // Nothing to show instead; but views of a sheet that is gone never stay.
        if (!m_form || !PageLayoutPlanner::isValidSheet(*m_form, m_currentPage))
            clearTabs();
        return;
    }
    // Hidden while rebuilding; shown again once every page's views exist.
    m_tabs->hide();
    clearTabs();
    m_building = true;
    m_currentPage = n;
    m_problems.clear();
    // Only multi-row forms get a white scroll background.
    const bool white = m_form->kind() == FormKind::MultiRow;
    for (const PlannedPage &plan : PageLayoutPlanner::planForm(*m_form, n)) {
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setObjectName(plan.page->code());
        if (white) {
            QPalette colours = scroll->palette();
            colours.setColor(QPalette::Window, Qt::white);
            scroll->setPalette(colours);
        }
        auto *canvas = new PageCanvas(*plan.page, plan.canvasSize);
        // Views are made in reading order, which makes it the tab order too.
        for (int index : plan.tabOrder) {
            const PlannedView &planned = plan.views.at(index);
            BoundView *view
                = createElementView(*this, *planned.element, planned.sheet, planned.row, canvas);
            if (!view)
                continue;
            QWidget &widget = view->widget();
            // Zero-width or zero-height rects become 1 pixel.
            widget.setGeometry(planned.rect.left(), planned.rect.top(),
                qMax(planned.rect.width(), 1), qMax(planned.rect.height(), 1));
            // Centred labels moved themselves; keep their left.
            if (auto *label = dynamic_cast<LabelView *>(view);
                label && planned.element->show().centre)
                widget.move(qRound((plan.page->backgroundWidth() - widget.width()) / 2.0),
                    planned.rect.top());
            view->applyEnabled();
            m_views.append(view);
            // Lets focusedView and eventFilter go from a widget back to its view.
            m_viewOfWidget.insert(&widget, view);
            // The filter is installed only on views with an exit pipeline.
            if (view->hasExitPipeline())
                widget.installEventFilter(this);
        }
        scroll->setWidget(canvas);
        m_tabs->addTab(scroll, plan.page->name());
        for (const QString &problem : plan.problems) {
            m_problems.append(problem);
            AddLogMessage(QStringLiteral("[ShowControler.ShowPage] ") + problem, {}, LogError);
        }
    }
    // Building ends before the signal and the dependent states, so the views react to them
    // normally.
    m_building = false;
    Q_EMIT OnPageShown(m_form);
    m_tabs->show();
    for (Page *page : m_form->pages())
        page->ApplyDependentStates();
    // Copied and cleared first: lookups registered while init fields apply wait for the next
    // build, and QPointer skips widgets deleted meanwhile.
    const QList<QPointer<QWidget>> deferred = m_deferredLookups;
    m_deferredLookups.clear();
    for (const QPointer<QWidget> &widget : deferred) {
        if (auto *lookup = dynamic_cast<LookupComboBoxView *>(widget.data()))
            lookup->applyInitField();
    }
}

void TShowControler::addDeferredLookup(LookupComboBoxView *view)
{
    m_deferredLookups.append(QPointer<QWidget>(view));
}

void TShowControler::AddPage(bool append)
{
    // No form, or a refused value: no sheet is added.
    if (!m_form || !CommitEdit())
        return;
    if (auto *rows = dynamic_cast<MultiRowForm *>(m_form)) {
        // A prepend (append false) that the form forbids shows an error and adds nothing.
        if (!append && !rows->CanAddSheet()) {
            m_prompts->error(m_host, text(kCannotAddSheet));
            return;
        }
        m_currentPage = rows->AddSheet(true);
    } else if (auto *sheets = dynamic_cast<MultiSheetForm *>(m_form)) {
        // Other form kinds add nothing; the current page is only rebuilt.
        m_currentPage = sheets->AddSheet();
    }
    ShowPage(m_currentPage);
}

void TShowControler::DeletePage()
{
    // Only list forms delete sheets, and only after the edit is committed.
    if (!m_form || !m_form->isList() || !CommitEdit())
        return;
    const int sheet = m_currentPage;
    if (auto *rows = dynamic_cast<MultiRowForm *>(m_form))
        rows->DeleteSheet(sheet);
    else if (auto *sheets = dynamic_cast<MultiSheetForm *>(m_form))
        sheets->DeleteSheet(sheet);
    if (m_form->sheetCount() < 1) {
        // The form had one sheet: it stays, emptied, so the form always has a page to show.
        if (auto *rows = dynamic_cast<MultiRowForm *>(m_form))
            rows->AddSheet(false);
        else if (auto *sheets = dynamic_cast<MultiSheetForm *>(m_form))
            sheets->AddSheet();
    }
    // Steps back one sheet, clamped to the count: deleting sheet 3 of 3 shows sheet 2, and
    // deleting sheet 1 shows sheet 1.
    if (m_currentPage > 1)
        --m_currentPage;
    m_currentPage = qMin(m_currentPage, m_form->sheetCount());
    // Totals over the deleted rows live anywhere in the document: Yes recalculates all of it.
    const RecalcOutcome outcome = runRecalcTrigger(m_document, RecalcTrigger::SheetDeleted, m_form,
        [this](const QString &question) { return m_prompts->confirm(m_host, question); });
    // The error is shown, but the page is still rebuilt.
    if (!outcome.error.isEmpty())
        m_prompts->error(m_host, outcome.error);
    ShowPage(m_currentPage);
}

BoundView *TShowControler::focusedView() const
{
    if (!m_host)
        return nullptr;
    // The window's focus widget stays set while another application is active.
    for (QWidget *widget = m_host->window()->focusWidget(); widget;
         widget = widget->parentWidget()) {
        // Walking up the parents maps an inner focused widget to the view that owns it.
        if (BoundView *view = m_viewOfWidget.value(widget))
            return view;
    }
    return nullptr;
}

bool TShowControler::runCommit(BoundView &view)
{
    // Views without a pipeline, and disabled ones, accept with no checks.
    if (!view.hasExitPipeline() || !view.widget().isEnabled())
        return true;
    // While the pipeline runs, focus changes and boxes it causes do not start another commit.
    m_inExit = true;
    const bool accepted = view.commit();
    m_inExit = false;
    // Pending is cleared only when it was this view.
    if (accepted && m_pending == &view)
        m_pending = nullptr;
    return accepted;
}

bool TShowControler::commitPendingEdits()
{
    // Called from inside a running pipeline: nothing more to commit.
    if (m_inExit)
        return true;
    BoundView *focused = focusedView();
    // A pending view other than the focused one goes first; if it is refused, the focus returns to
    // it on a queued call.
    if (m_pending && m_pending != focused && !runCommit(*m_pending)) {
        returnFocus(*m_pending);
        return false;
    }
    if (focused) {
        if (!runCommit(*focused)) {
            focused->widget().setFocus(Qt::OtherFocusReason);
            return false;
        }
        // The focus usually moves on next; its focus-out need not run the pipeline again.
        m_justCommitted = focused;
    }
    return true;
}

bool TShowControler::CommitEdit()
{
    if (m_inExit)
        return true;
    bool left = true;
    BoundView *focused = focusedView();
    if (m_pending && m_pending != focused && !runCommit(*m_pending)) {
        returnFocus(*m_pending);
        return false;
    }
    if (focused) {
        // After acceptance the focus goes to the tree or the host, with m_movingFocus set so the
        // field's focus-out does not commit again.
        left = runCommit(*focused);
        if (left) {
            m_movingFocus = true;
            if (m_tree->isVisible())
                m_tree->setFocus(Qt::OtherFocusReason);
            else
                m_host->setFocus(Qt::OtherFocusReason);
            m_movingFocus = false;
        } else {
            focused->widget().setFocus(Qt::OtherFocusReason);
        }
    }
    // Flushed even when the value was refused.
    if (m_form)
        m_form->FlushChanges();
    return left;
}

bool TShowControler::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Only key and mouse presses, and none while a pipeline runs or a page is built.
    if ((type != QEvent::KeyPress && type != QEvent::MouseButtonPress) || m_inExit || m_building)
        return QObject::eventFilter(watched, event);
    // The filter is installed only on view widgets, so the cast holds.
    BoundView *view = m_viewOfWidget.value(static_cast<QWidget *>(watched));
    if (!view)
        return QObject::eventFilter(watched, event);
    // A field left without a reported focus change is committed before another one takes input.
    if (m_pending && m_pending != view) {
        BoundView *pending = m_pending;
        // On refusal the event is swallowed, so the new field gets no input.
        if (!runCommit(*pending)) {
            returnFocus(*pending);
            return true;
        }
        m_pending = nullptr;
    }
    // A mouse press stops after the pending check.
    if (type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Tab and Backtab commit before the focus moves; m_justCommitted then tells viewLeft to skip.
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        if (!runCommit(*view))
            return true; // refused: the focus stays, the box has said why
        m_justCommitted = view;
        return QObject::eventFilter(watched, event);
    }
    // Any other key marks this view as typed into.
    m_justCommitted = nullptr;
    m_pending = view;
    return QObject::eventFilter(watched, event);
}

void TShowControler::viewEntered(BoundView &view)
{
    m_hint->clear();
    m_hint->setHtml(hintHtml(view.element().options().help));
    // Only for rowset cells (row > 0) that are enabled, and only when the setting is on.
    if (m_showDeleteRowButton && view.row() > 0 && view.element().isInRowset()
        && view.widget().isEnabled()) {
        // The delete-row button above the row's cell, closing itself after two seconds.
        if (m_deleteRowButton)
            delete m_deleteRowButton.data();
        auto *button = new QToolButton(view.widget().parentWidget());
        button->setObjectName(QStringLiteral("DeleteRowButton"));
        button->setText(QStringLiteral("✕"));
        button->setToolTip(text(kDeleteRowHint));
        button->setAccessibleName(text(kDeleteRowHint));
        button->setFocusPolicy(Qt::NoFocus);
        // 26 × 21 pixels, placed 25 pixels above the cell.
        button->setGeometry(view.widget().x(), view.widget().y() - 25, 26, 21);
        // The page may be rebuilt before the click, so the lookup by widget then finds nothing and
        // nothing is deleted.
        QPointer<QWidget> target(&view.widget());
        connect(button, &QToolButton::clicked, this, [this, target]() {
            if (BoundView *bound = target ? m_viewOfWidget.value(target) : nullptr)
                requestDeleteRow(*bound);
        });
        // Deletes itself after 2000 ms; the QPointer member then reads null.
        QTimer::singleShot(2000, button, &QObject::deleteLater);
        button->show();
        m_deleteRowButton = button;
    }
}

void TShowControler::viewLeft(BoundView &view, Qt::FocusReason reason)
{
    if (m_justCommitted == &view) {
        // The key that moved the focus has committed the value already.
        m_justCommitted = nullptr;
        return;
    }
    // Skipped while the presenter moves the focus itself, builds a page or runs a pipeline.
    if (m_inExit || m_movingFocus || m_building || !view.hasExitPipeline())
        return;
    // A popup or a menu taking the focus is not leaving the field; another window taking it
    // is, since nothing reports when the focus later moves on inside an inactive window.
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::MouseFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
    case Qt::ActiveWindowFocusReason:
        break;
    default:
        return;
    }
    // Disabled or hidden fields are not committed on focus loss.
    if (!view.widget().isEnabled() || !view.widget().isVisible())
        return;
    if (!runCommit(view))
        returnFocus(view);
}

void TShowControler::returnFocus(BoundView &view)
{
    QPointer<QWidget> target(&view.widget());
    m_inExit = true; // the field the focus went to must not run its own checks meanwhile
    // Queued with delay 0 so the focus change in progress finishes first; m_inExit stays true
    // until the focus is back.
    QTimer::singleShot(0, this, [this, target]() {
        m_movingFocus = true;
        if (target)
            target->setFocus(Qt::OtherFocusReason);
        m_movingFocus = false;
        m_inExit = false;
    });
}

void TShowControler::requestDeleteRow(BoundView &view)
{
    // Queued: the button's click handler returns before the page is rebuilt under it.
    const int sheet = view.sheet();
    const int row = view.row();
    QTimer::singleShot(0, this, [this, sheet, row]() { ConfirmDeleteRow(sheet, row); });
}

void TShowControler::ConfirmDeleteRow(int sheet, int row)
{
    Q_UNUSED(sheet);
    // Declined, or the current edit refused: nothing is deleted.
    if (!m_prompts->confirm(m_host, text(kDeleteRowQuestion)) || !CommitEdit())
        return;
    if (auto *rows = dynamic_cast<MultiRowForm *>(m_form)) {
        // Only multi-row forms delete rows; sheet 1 is shown afterwards.
        rows->DeleteRow(row);
        ShowPage(1);
    }
}

void TShowControler::ToggleHintPane()
{
    m_hint->setVisible(!m_hint->isVisible());
}

bool TShowControler::isHintPaneVisible() const
{
    // isHidden is false unless the pane was hidden explicitly, so this is true even before the
    // window is on screen.
    return !m_hint->isHidden();
}

bool TShowControler::IsIdentityLocked(const BaseElement &element) const
{
    return element.page().isIdentificationElement(element);
}

BoundView *TShowControler::viewOf(const BaseElement &element, int sheet, int row) const
{
    // A linear search over the views of the page built last.
    for (BoundView *view : m_views) {
        if (&view->element() == &element && view->sheet() == sheet && view->row() == row)
            return view;
    }
    return nullptr;
}

void TShowControler::setRowLock(BaseElement &element, int sheet, int row, bool locked)
{
    // Stored even when no view shows the element now, so later builds can apply it.
    m_rowLocks[{ &element, sheet, row }] = locked;
    if (BoundView *view = viewOf(element, sheet, row))
        view->applyEnabled();
}

bool TShowControler::isRowLocked(const BaseElement &element, int sheet, int row) const
{
    const auto found = m_rowLocks.find({ &element, sheet, row });
    // An entry that is missing counts as unlocked.
    return found != m_rowLocks.end() && found->second;
}

QString TShowControler::hintHtml(const QString &help)
{
    // A link is an anchor with a quoted href; both captures are non-greedy.
    static const QRegularExpression link(
        QStringLiteral("<a\\s+href\\s*=\\s*[\"'](.*?)[\"']>(.+?)</a>"),
        QRegularExpression::CaseInsensitiveOption);
    QString html;
    qsizetype from = 0;
    for (auto it = link.globalMatch(help); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Text between links, link targets and link texts are all escaped, so any other markup
        // shows as plain text.
        html += help.mid(from, match.capturedStart() - from).toHtmlEscaped();
        html += QStringLiteral("<a href=\"%1\">%2</a>")
                    .arg(match.captured(1).toHtmlEscaped(), match.captured(2).toHtmlEscaped());
        from = match.capturedEnd();
    }
    html += help.mid(from).toHtmlEscaped();
    // Newlines become breaks after escaping, so the inserted tags are not escaped.
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    return html;
}

bool TShowControler::openHelpLink(const QString &target)
{
    // "guide:" + topic opens the user guide in the interface language; any other target is a
    // topic of the tax code.
    static const QLatin1String guide("guide:");
    if (target.startsWith(guide)) {
        const QString language
            = m_languageId == 1252 ? QStringLiteral("kz") : QStringLiteral("ru");
        const QString topic = target.mid(guide.size());
        const QString folder = m_document.store().ProgramPath() + QStringLiteral("Help");
        const std::optional<QString> path = helpTopicPath(folder, language, topic);
        // helpTopicPath gives no path for a target it rejects; the rejection is logged.
        if (!path) {
            AddLogMessage(
                QStringLiteral("[ShowControler] Ссылка подсказки отклонена: ") + target, {}, LogError);
            return false;
        }
        m_prompts->openHelp(*path);
        return true;
    }
    QString helpFile;
    // Tax-code topics exist only for ids 1251 and 1252; any other id returns false without a log
    // line.
    if (m_languageId == 1251)
        helpFile = QStringLiteral("codex_nk_ru");
    else if (m_languageId == 1252)
        helpFile = QStringLiteral("codex_nk_kz");
    else
        return false;
    const QString folder = m_document.store().ProgramPath() + QStringLiteral("Help");
    const std::optional<QString> path = helpTopicPath(folder, helpFile, target);
    if (!path) {
        AddLogMessage(
            QStringLiteral("[ShowControler] Ссылка подсказки отклонена: ") + target, {}, LogError);
        return false;
    }
    m_prompts->openHelp(*path);
    return true;
}

} // namespace orva

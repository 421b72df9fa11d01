/*
 * Runs a modal grid over every row of a multi-row form: ListWizardModel supplies the rows and
 * columns, and each cell is edited by the element's own bound view, created on demand and laid
 * over the cell. An event filter on the grid and on the open editor routes the keys. Enter, F2 or
 * a typed character opens the editor; Enter or Tab commits and moves on; Escape cancels; Down and
 * Up on the last row add or remove a row. At most one editor exists at a time, and m_changed
 * collects whether any value, row or sheet changed.
 */
#include "ui/docwindow/listwizard.h"

#include "document/baseelement.h"
#include "document/multirowform.h"
#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "ui/views/elementviews.h"
#include "ui/views/showcontroler.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QTableView>
#include <QVBoxLayout>

namespace orva {

namespace {

constexpr StringId kWizardCaption = 40;
constexpr StringId kCloseWhileEditing = 1725;
constexpr StringId kLastRowEmpty = 1753;

// Where the wizard stood when it was last closed in this run.
QByteArray &rememberedGeometry()
{
    // Function-local static, so every wizard in the process shares one geometry. It stays empty
    // until reject first stores one.
    static QByteArray geometry;
    return geometry;
}

bool hasEditor(const BaseElement &element)
{
    // Labels and static memos get no editor. Every other element type is treated as editable.
    switch (element.elementType()) {
    case ElementType::Label:
    case ElementType::StaticMemo:
        return false;
    default:
        return true;
    }
}

bool isEnter(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

// A key that starts editing a cell by typing into it.
bool startsTyping(const QKeyEvent *event)
{
    // A key with Control, Alt or Meta never starts an edit. Only a single letter, digit or space
    // does, so navigation keys and punctuation stay with the grid.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    return text.size() == 1 && (text.at(0).isLetterOrNumber() || text.at(0) == QLatin1Char(' '));
}

// Column titles cut with an ellipsis where the column is narrower than the title; the full
// title is the section's tooltip.
class ElidingHeader : public QHeaderView
{
public:
    explicit ElidingHeader(QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
    }

protected:
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override
    {
        QHeaderView::initStyleOptionForIndex(option, logicalIndex);
        // The title must fit the section width minus the margin on both sides. For example, a
        // 120-pixel section with a 4-pixel margin leaves 112 pixels before the ellipsis.
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, option, this);
        // Measured in bold: the current column's title is drawn bold.
        QFont bold = font();
        bold.setBold(true);
        option->text = QFontMetrics(bold).elidedText(
            option->text, Qt::ElideRight, sectionSize(logicalIndex) - 2 * margin);
    }
};

} // namespace

bool OpenListWizard(
    QWidget *parent, TShowControler &presenter, Form &form, const ListWizardOptions &options)
{
    // A form that is not a multi-row form returns false here with no message of its own.
    auto *rows = dynamic_cast<MultiRowForm *>(&form);
    if (!rows)
        return false;
    std::unique_ptr<TListWizard> wizard;
    // If the constructor throws OrvaError, the wizard never opens. The message goes to the
    // options' prompts, or to the presenter's prompts when none were given.
    try {
        wizard = std::make_unique<TListWizard>(parent, presenter, *rows, options);
    } catch (const OrvaError &error) {
        ViewPrompts &prompts = options.prompts ? *options.prompts : presenter.prompts();
        prompts.error(parent, error.message());
        return false;
    }
    // exec blocks until the dialog closes; changed then reports whether any edit, row or sheet
    // change was counted.
    wizard->exec();
    return wizard->changed();
}

// ---------------------------------------------------------------------------------------------

TListWizard::TListWizard(QWidget *parent, TShowControler &presenter, MultiRowForm &form,
    const ListWizardOptions &options)
    : QDialog(parent)
    , m_presenter(presenter)
    , m_form(form)
    , m_prompts(options.prompts ? *options.prompts : presenter.prompts())
    , m_model(std::make_unique<ListWizardModel>(form))
{
    m_model->setTaxpayerRefresh(options.taxpayerRefresh);
    setObjectName(QStringLiteral("ListWizard"));
    setWindowTitle(GetString(kWizardCaption));
    setModal(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("WizardGrid"));
    m_grid->setAccessibleName(GetString(kWizardCaption));
    m_grid->setModel(m_model.get());
    // Cells are edited with the element's own view, never with a generic delegate.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setTabKeyNavigation(false);
    // The grid owns the header, and setHorizontalHeader replaces its default one, so eliding
    // applies to the column titles.
    auto *header = new ElidingHeader(m_grid);
    m_grid->setHorizontalHeader(header);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A column takes its element's width only when that width is positive; other columns keep the
    // grid's default.
    for (int column = 0; column < m_model->columnCount(); ++column) {
        if (const BaseElement *element = m_model->elementAt(column);
            element && element->show().width > 0)
            m_grid->setColumnWidth(column, element->show().width);
    }
    // Keys reaching the grid pass through eventFilter first, which is how Enter, F2, typing and
    // the last-row Down and Up are handled.
    m_grid->installEventFilter(this);
    connect(m_grid, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        // A double click is ignored while an editor is open, so a second view is never created
        // over another cell.
        if (!m_editor && index.isValid()) {
            m_grid->setCurrentIndex(index);
            startEditing();
        }
    });

    // The editor stays over its cell when the grid scrolls or a column is resized.
    connect(
        m_grid->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TListWizard::placeEditor);
    connect(
        m_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, &TListWizard::placeEditor);
    connect(header, &QHeaderView::sectionResized, this, &TListWizard::placeEditor);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_grid);
    // A geometry saved by an earlier wizard in this run is restored; otherwise the wizard starts
    // at 900 by 420.
    if (!rememberedGeometry().isEmpty())
        restoreGeometry(rememberedGeometry());
    else
        resize(900, 420);
    // If the model has no rows or columns, index(0, 0) is invalid and no cell becomes current.
    setCurrent(0, 0);
}

TListWizard::~TListWizard()
{
    // The editor observes its element; it goes before the wizard's model and grid.
    delete m_editorWidget.data();
}

BoundView *TListWizard::editor() const
{
    // m_editor is a raw pointer. The editor counts as open only while the QPointer still holds its
    // widget, so a widget destroyed elsewhere makes editor() answer null.
    return m_editorWidget ? m_editor : nullptr;
}

void TListWizard::placeEditor()
{
    if (QWidget *widget = m_editorWidget.data()) {
        // The editor is inset one pixel on each side: a cell at (100, 20) that is 80 by 24 gives
        // an editor at (101, 21) that is 78 by 22.
        const QModelIndex index = m_model->index(m_editedRow, m_editedColumn);
        widget->setGeometry(m_grid->visualRect(index).adjusted(1, 1, -1, -1));
    }
}

void TListWizard::setCurrent(int row, int column)
{
    const QModelIndex index = m_model->index(row, column);
    if (index.isValid())
        m_grid->setCurrentIndex(index);
}

bool TListWizard::startEditing(const QKeyEvent *typed)
{
    if (editor())
        return false;
    const QModelIndex index = m_grid->currentIndex();
    if (!m_model->isCellEditable(index))
        return false;
    BaseElement &element = *m_model->elementAt(index.column());
    if (!hasEditor(element))
        return false;
    m_grid->scrollTo(index);
    // The view is bound to the form row from recordId, not to the grid row, and to the sheet that
    // form row lies on.
    const int row = m_model->recordId(index.row());
    const int sheet = m_form.sheetOfRow(row);
    BoundView *view = createElementView(m_presenter, element, sheet, row, m_grid->viewport());
    if (!view)
        return false;
    // applyEnabled decides whether the element takes input for this row. A disabled widget is
    // deleted at once and nothing opens.
    view->applyEnabled();
    QWidget &widget = view->widget();
    if (!widget.isEnabled()) {
        // Locked for this row (a lookup choice of the same row locks it).
        delete &widget;
        return false;
    }
    m_editor = view;
    m_editorWidget = &widget;
    m_editedRow = index.row();
    m_editedColumn = index.column();
    // The value before editing is kept so that both finishing and cancelling can tell whether
    // anything was stored.
    m_valueBefore = element.GetValue(sheet, row);
    placeEditor();
    widget.installEventFilter(this);
    // While the editor is open the grid takes no focus, so a click on it leaves the editor
    // open and the editor's checks run once, when Enter closes it.
    m_grid->setFocusPolicy(Qt::NoFocus);
    widget.show();
    widget.setFocus(Qt::OtherFocusReason);
    if (typed) {
        // The key is typed into the editor, through its own key filter, replacing the value.
        if (auto *line = qobject_cast<QLineEdit *>(&widget)) {
            // A line without an input mask gets its whole text selected, so the typed key replaces
            // it. A masked line is cleared and its cursor set to position 0 instead.
            if (line->inputMask().isEmpty()) {
                line->selectAll();
            } else {
                line->clear();
                line->setCursorPosition(0);
            }
        }
        // Fresh press and release events carry the key to the editor, because the grid's filter
        // consumes the original once startEditing returns.
        QKeyEvent press(QEvent::KeyPress, typed->key(), typed->modifiers(), typed->text());
        QCoreApplication::sendEvent(&widget, &press);
        QKeyEvent release(QEvent::KeyRelease, typed->key(), typed->modifiers(), typed->text());
        QCoreApplication::sendEvent(&widget, &release);
    }
    return true;
}

bool TListWizard::finishEditing()
{
    BoundView *view = editor();
    if (!view)
        return true;
    // Only a view with an exit pipeline and an enabled widget runs commit. When commit refuses,
    // the editor keeps focus and stays open.
    if (view->hasExitPipeline() && view->widget().isEnabled() && !view->commit()) {
        view->widget().setFocus(Qt::OtherFocusReason);
        return false;
    }
    m_form.FlushChanges();
    const int sheet = m_form.sheetOfRow(view->row());
    if (view->element().GetValue(sheet, view->row()) != m_valueBefore)
        m_changed = true;
    closeEditor();
    // closeEditor leaves m_editedRow and m_editedColumn set, and moveOn compares them with the
    // current cell.
    moveOn();
    return true;
}

void TListWizard::cancelEditing()
{
    if (!editor())
        return;
    // A tick or a choice is stored when it is made; what was stored stays.
    const int sheet = m_form.sheetOfRow(m_editor->row());
    if (m_editor->element().GetValue(sheet, m_editor->row()) != m_valueBefore)
        m_changed = true;
    closeEditor();
}

void TListWizard::closeEditor()
{
    // Deleted before the grid takes the focus: the view's own leave handling must not run
    // its checks a second time.
    QWidget *widget = m_editorWidget.data();
    // Both pointers are cleared before the delete, so editor() already answers null while the
    // widget is being destroyed.
    m_editor = nullptr;
    m_editorWidget.clear();
    delete widget;
    // The grid had NoFocus while the editor was open; it gets its normal focus policy and the
    // focus back.
    m_grid->setFocusPolicy(Qt::StrongFocus);
    m_grid->setFocus(Qt::OtherFocusReason);
    // The first value of an empty table makes its record: the grid is reset then.
    const QModelIndex current = m_grid->currentIndex();
    m_model->refresh();
    if (!m_grid->currentIndex().isValid())
        setCurrent(current.row(), current.column());
}

void TListWizard::moveOn()
{
    const QModelIndex current = m_grid->currentIndex();
    // The selection advances only when the current cell is still the one that was edited.
    if (current.row() != m_editedRow || current.column() != m_editedColumn)
        return;
    // The order is the next column, then column 0 of the next row, then a new row; for example, in
    // a 3-column grid, finishing (1, 2) moves to (2, 0).
    if (current.column() + 1 < m_model->columnCount())
        setCurrent(current.row(), current.column() + 1);
    else if (current.row() + 1 < m_model->rowCount())
        setCurrent(current.row() + 1, 0);
    else
        appendRow();
}

void TListWizard::showSheet(int sheet)
{
    // The page is switched only when the presenter is showing this form.
    if (m_presenter.currentForm() == &m_form)
        m_presenter.ShowPage(sheet);
}

void TListWizard::appendRow()
{
    // An invalid current index has column -1, so qMax makes it column 0.
    const int column = qMax(0, m_grid->currentIndex().column());
    // The row count before appending is the index that the new row takes.
    const int row = m_model->rowCount();
    switch (m_model->appendRow()) {
    case ListWizardModel::AppendOutcome::LastRowEmpty:
        m_prompts.error(
            this, GetStringOr(kLastRowEmpty, QStringLiteral("Заполните последнюю строку")));
        return;
    case ListWizardModel::AppendOutcome::AppendedWithSheet:
        // After the append, sheetCount is the new last sheet, and that sheet is shown.
        showSheet(m_form.sheetCount());
        break;
    case ListWizardModel::AppendOutcome::Appended:
        break;
    case ListWizardModel::AppendOutcome::ReadOnly:
        return;
    }
    m_changed = true;
    // The new row follows the former last one; a new sheet may bring empty rows after it.
    setCurrent(row, column);
}

void TListWizard::removeLastRow()
{
    const int column = qMax(0, m_grid->currentIndex().column());
    switch (m_model->removeLastRowIfEmpty()) {
    case ListWizardModel::RemoveOutcome::NotEmpty:
    case ListWizardModel::RemoveOutcome::ReadOnly:
        return;
    case ListWizardModel::RemoveOutcome::RemovedWithSheet:
        // The sheet shown may be the one that went.
        if (m_presenter.currentForm() == &m_form && m_presenter.CurrentPage() > m_form.sheetCount())
            m_presenter.ShowPage(m_form.sheetCount());
        break;
    case ListWizardModel::RemoveOutcome::Removed:
        break;
    }
    m_changed = true;
    // The new last row becomes current, in the column the user was in.
    setCurrent(m_model->rowCount() - 1, column);
}

void TListWizard::reject()
{
    if (editor()) {
        // Closing is refused while an editor is open, and the geometry is stored only on a close
        // that goes through.
        m_prompts.information(this,
            GetStringOr(kCloseWhileEditing, QStringLiteral("Завершите редактирование ячейки")));
        return;
    }
    rememberedGeometry() = saveGeometry();
    QDialog::reject();
}

bool TListWizard::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Key presses on the grid and on the open editor are handled here, and returning true
        // consumes them. All other events go on to QDialog.
        if (watched == m_grid)
            return gridKey(key);
        if (watched == m_editorWidget.data())
            return editorKey(key);
    }
    return QDialog::eventFilter(watched, event);
}

bool TListWizard::gridKey(QKeyEvent *event)
{
    // While an editor is open, the grid leaves every key to normal handling.
    if (editor())
        return false;
    const QModelIndex current = m_grid->currentIndex();
    const bool onLastRow = current.isValid() && current.row() == m_model->rowCount() - 1;
    if (isEnter(event) || event->key() == Qt::Key_F2) {
        startEditing();
        return true;
    }
    // Down and Up act only without modifiers and only on the last row. Up on a last row with data,
    // or on a read-only form, falls through to normal grid navigation.
    if (event->key() == Qt::Key_Down && onLastRow && event->modifiers() == Qt::NoModifier) {
        appendRow();
        return true;
    }
    if (event->key() == Qt::Key_Up && onLastRow && event->modifiers() == Qt::NoModifier) {
        if (m_model->isRowEmpty(current.row()) && !m_model->isReadOnly()) {
            removeLastRow();
            return true;
        }
        return false;
    }
    if (startsTyping(event)) {
        startEditing(event);
        return true;
    }
    return false;
}

bool TListWizard::editorKey(QKeyEvent *event)
{
    // Tab acts like Enter. The result of finishEditing is ignored, so a refused value still
    // consumes the key and leaves the editor open.
    if (isEnter(event) || event->key() == Qt::Key_Tab) {
        finishEditing();
        return true;
    }
    if (event->key() == Qt::Key_Escape) {
        cancelEditing();
        return true;
    }
    return false;
}

} // namespace orva

/*
 * The outgoing documents window and its filter dialog. A table model over the registry feeds a
 * filter proxy, and the grid shows the proxy, so every grid row number is a proxy row and ids come
 * from `m_proxy->idAt`. The commands are actions built from `kCommands`, switched on by the
 * context's rights and named so that `command()` finds them again for the texts and the pop-up
 * menu. Each command takes the current or selected ids, looks the entry up in the registry and
 * passes the work to the query helpers or the context's callbacks; results reach the user through
 * the prompts. The filter is kept in the ini file: the dialog's result is written there and
 * `reloadWithStoredFilter` reads it back into the proxy.
 */
#include "ui/outdocs/outdocwindow.h"

#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "inbox/outdocmanager.h"
#include "ui/outdocs/outdoctablemodel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace orva {

namespace {

// Rights the commands need.
enum class Needs { Query, Delete, Nothing };

// One menu command: the action's object name, which is also the key `command()` finds it by; its
// text id and fixed text; an optional shortcut; the right it needs; and the slot it triggers.
struct OutDocCommand
{
    const char *name;
    StringId textId; // 0: the fixed text
    const char *text;
    const char *keys;
    Needs needs;
    void (TfmOutDoc::*slot)();
};

// Menu order. `buildCommands` puts a separator before the `SelectAll` row, so the rows above it
// form one group and the rows below it another.
const OutDocCommand kCommands[] = {
    { "miRequestState", 353, "Запрос состояния обработки", nullptr, Needs::Query, &TfmOutDoc::RequestDocStatus },
    { "miRequestConfirm", 354, "Запрос уведомления", nullptr, Needs::Query, &TfmOutDoc::RequestConfirmation },
    { "miViewConfirm", 355, "Просмотр уведомления", nullptr, Needs::Query, &TfmOutDoc::ViewConfirmation },
    { "miFilter", 356, "Фильтр", "Ctrl+F", Needs::Query, &TfmOutDoc::FilterCommand },
    { "miDeleteRecord", 357, "Удалить запись", "Del", Needs::Delete, &TfmOutDoc::DeleteEntry },
    { "miSelectAll", 712, "Выделить все записи", "Ctrl+A", Needs::Nothing, &TfmOutDoc::SelectAll },
    { "miAgencyProtocol", 0, "Протокол рассмотрения декларации в уполномоченном органе", nullptr, Needs::Nothing,
        &TfmOutDoc::ShowAgencyProtocol },
    { "miConfirmRequests", 0, "Запросить уведомления по представленным ФНО", nullptr, Needs::Query,
        &TfmOutDoc::OpenConfirmationRequests },
    { "miCompareWith", 165529, "Сравнить с …", nullptr, Needs::Nothing, &TfmOutDoc::CompareWith },
    { "miConvertForm", 0, "Сконвертировать форму", nullptr, Needs::Nothing, &TfmOutDoc::ConvertForm },
};

// Resource text ids for the window's other texts. Each use also passes a fixed text for
// `GetStringOr` to fall back on.
constexpr StringId kTitleText = 352;
constexpr StringId kCloseText = 283;
constexpr StringId kPopupDeleteText = 280;
constexpr StringId kFilterStateText = 360;
constexpr StringId kFromText = 728;
constexpr StringId kToText = 729;
constexpr StringId kCancelText = 220;
constexpr StringId kCompareTitleText = 165523;
constexpr StringId kCompareSelectionText = 165530;

// With id 0 the fixed text is used without a lookup; otherwise the resource text is used, with the
// fixed text as its fallback.
QString textOf(const OutDocCommand &row)
{
    const QString fixed = QString::fromUtf8(row.text);
    return row.textId == 0 ? fixed : GetStringOr(row.textId, fixed);
}

} // namespace

// --- the filter dialog ---------------------------------------------------------------------

TfmOutDocFilter::TfmOutDocFilter(const OutDocFilter &filter, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmFiltr"));
    setWindowTitle(GetStringOr(356, QStringLiteral("Фильтр")));
    auto *layout = new QFormLayout(this);
    m_state = new QComboBox(this);
    m_state->setObjectName(QStringLiteral("cbState"));
    // The combo's items come in the filter's item order, so the combo index is `filter.item`;
    // `filter()` reads it back the same way.
    for (int item = 0; item < OutDocFilter::kItemCount; ++item)
        m_state->addItem(OutDocFilter::itemText(item));
    m_state->setCurrentIndex(filter.item);
    layout->addRow(GetStringOr(kFilterStateText, QStringLiteral("Статус")), m_state);
    // Builds one bound of the date range: a check box that says whether the bound is set, next to
    // a date edit that the box enables.
    const auto dateRow = [&](QCheckBox *&check, QDateEdit *&edit, const QDate &date, StringId caption,
                             const char *fallback, const char *name) {
        auto *row = new QWidget(this);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        check = new QCheckBox(row);
        // With no bound the edit shows today, disabled and unchecked. `filter()` ignores its value
        // while the box is unchecked.
        edit = new QDateEdit(date.isValid() ? date : QDate::currentDate(), row);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        edit->setCalendarPopup(true);
        check->setChecked(date.isValid());
        edit->setEnabled(date.isValid());
        connect(check, &QCheckBox::toggled, edit, &QWidget::setEnabled);
        line->addWidget(check);
        line->addWidget(edit, 1);
        layout->addRow(GetStringOr(caption, QString::fromUtf8(fallback)), row);
    };
    dateRow(m_fromCheck, m_from, filter.from, kFromText, "Дата с", "deFrom");
    dateRow(m_toCheck, m_to, filter.to, kToText, "по", "deTo");
    // Dates mean nothing for "all".
    const auto datesFollowItem = [this](int item) {
        // Both boxes follow the item, and an edit is enabled only when its box is also checked.
        // Going back from item 0 to another item therefore restores each edit as its box left it.
        for (QCheckBox *check : { m_fromCheck, m_toCheck })
            check->setEnabled(item > 0);
        m_from->setEnabled(item > 0 && m_fromCheck->isChecked());
        m_to->setEnabled(item > 0 && m_toCheck->isChecked());
    };
    connect(m_state, &QComboBox::currentIndexChanged, this, datesFollowItem);
    // Run once by hand: `setCurrentIndex` was called before the connection was made, so its signal
    // did not reach this lambda.
    datesFollowItem(filter.item);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Cancel)->setText(GetStringOr(kCancelText, QStringLiteral("Отмена")));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addRow(buttons);
}

// A bound is copied only when its box is checked; otherwise it stays at `OutDocFilter`'s default.
OutDocFilter TfmOutDocFilter::filter() const
{
    OutDocFilter filter;
    filter.item = m_state->currentIndex();
    if (m_fromCheck->isChecked())
        filter.from = m_from->date();
    if (m_toCheck->isChecked())
        filter.to = m_to->date();
    return filter;
}

// --- the window ----------------------------------------------------------------------------

TfmOutDoc::TfmOutDoc(OutDocWindowContext context, WindowPrompts prompts, QWidget *parent)
    : QDialog(parent)
    , m_context(std::move(context))
    , m_prompts(std::move(prompts))
{
    setObjectName(QStringLiteral("fmOutDoc"));
    setWindowFlag(Qt::Window);
    auto *layout = new QVBoxLayout(this);
    m_menuBar = new QMenuBar(this);
    // The menu title is left empty here; `retranslate` fills it.
    m_menu = m_menuBar->addMenu(QString());
    m_menu->setObjectName(QStringLiteral("mmOutDoc"));
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("pmOutDoc"));
    layout->setMenuBar(m_menuBar);

    m_model = new OutDocTableModel(*m_context.registry, this);
    m_proxy = new OutDocFilterProxy(this);
    m_proxy->setSourceModel(m_model);
    // The user must be set on the proxy before `reloadWithStoredFilter` applies the filter,
    // because the proxy's row test uses both.
    m_proxy->setUser(m_context.login, m_context.userId);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grOutDoc"));
    m_grid->setModel(m_proxy);
    // Rows are read-only and selected whole. Extended selection lets status requests cover several
    // entries and `CompareWith` take two.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    connect(m_grid, &QTableView::doubleClicked, this, &TfmOutDoc::OpenSentDocument);
    connect(m_grid, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &at) { m_popup->popup(m_grid->viewport()->mapToGlobal(at)); });
    layout->addWidget(m_grid);
    // Must run before `retranslate`, which finds the actions by name and would otherwise get null
    // from `command()`.
    buildCommands();
    // A reload of the registry resets the model: the current row is found again by its id.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
        [this] { setProperty("keptIds", selectedIds()); });
    // Reselects the kept ids after the reset, then re-evaluates the protocol command for the
    // current entry that results.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        selectIds(property("keptIds").toStringList());
        updateCommands();
    });
    resize(1200, 420);
    retranslate();
    reloadWithStoredFilter();
    // Measured on the rows in view (Qt samples a large table).
    m_grid->resizeColumnsToContents();
}

// The filter text in the main window's status panel belongs to this window, so it is cleared when
// the window goes away.
TfmOutDoc::~TfmOutDoc()
{
    if (m_context.showFilterText)
        m_context.showFilterText(QString());
}

void TfmOutDoc::buildCommands()
{
    // Each action is also added to the window itself; with `Qt::WindowShortcut`, its shortcut then
    // works anywhere in the window.
    for (const OutDocCommand &row : kCommands) {
        auto *action = new QAction(this);
        action->setObjectName(QString::fromLatin1(row.name));
        if (row.keys)
            action->setShortcut(QKeySequence(QString::fromLatin1(row.keys)));
        action->setShortcutContext(Qt::WindowShortcut);
        // The rights are fixed here, once. Afterwards `updateCommands` changes only the
        // agency-protocol action.
        const bool allowed = row.needs == Needs::Nothing || (row.needs == Needs::Query && m_context.mayQuery)
            || (row.needs == Needs::Delete && m_context.mayDelete);
        action->setEnabled(allowed);
        action->setProperty("allowed", allowed);
        connect(action, &QAction::triggered, this, row.slot);
        if (row.slot == &TfmOutDoc::SelectAll)
            m_menu->addSeparator();
        m_menu->addAction(action);
        addAction(action);
    }
    m_menu->addSeparator();
    auto *close = new QAction(this);
    close->setObjectName(QStringLiteral("miClose"));
    // Closing goes through `QDialog::close`, like Enter in `keyPressEvent`.
    connect(close, &QAction::triggered, this, &QDialog::close);
    m_menu->addAction(close);
    // The pop-up menu: deleting, the confirmation and the agency's protocol.
    auto *popupDelete = new QAction(this);
    // The pop-up has its own delete action, with its own text but the same slot and right. The
    // other two pop-up items are the menu's own actions, so they share its enabled state.
    popupDelete->setObjectName(QStringLiteral("pmDelete"));
    popupDelete->setEnabled(m_context.mayDelete);
    connect(popupDelete, &QAction::triggered, this, &TfmOutDoc::DeleteEntry);
    m_popup->addAction(popupDelete);
    m_popup->addAction(command("miViewConfirm"));
    m_popup->addAction(command("miAgencyProtocol"));
}

// Searches the window's children by object name; returns null for a name that no action has.
QAction *TfmOutDoc::command(const char *name) const
{
    return findChild<QAction *>(QString::fromLatin1(name));
}

// Called at construction and on every language change. It also re-sends the filter text, because
// that text is translated too.
void TfmOutDoc::retranslate()
{
    setWindowTitle(GetStringOr(kTitleText, QStringLiteral("Исходящие документы")));
    m_menu->setTitle(GetStringOr(kTitleText, QStringLiteral("Исходящие документы")));
    for (const OutDocCommand &row : kCommands)
        command(row.name)->setText(textOf(row));
    command("miClose")->setText(GetStringOr(kCloseText, QStringLiteral("Закрыть")));
    command("pmDelete")->setText(GetStringOr(kPopupDeleteText, QStringLiteral("Удалить")));
    m_model->retranslate();
    if (m_context.showFilterText)
        m_context.showFilterText(m_proxy->filter().statusText());
}

void TfmOutDoc::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void TfmOutDoc::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_grid->setFocus();
    // Runs only when nothing is selected, so a selection made before the window is shown is kept.
    // Otherwise the last proxy row gets the selection.
    if (m_proxy->rowCount() > 0 && selectedIds().isEmpty())
        m_grid->selectRow(m_proxy->rowCount() - 1);
}

void TfmOutDoc::keyPressEvent(QKeyEvent *event)
{
    // Enter is the window's OK and Escape its cancel: both close it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Only the agency protocol depends on the entry: it is enabled just when the current entry exists
// in the registry and its state is `AgencyRefused`.
void TfmOutDoc::updateCommands()
{
    const bool hasRow = !currentId().isEmpty();
    const QString id = currentId();
    const TDocument *entry = hasRow ? m_context.registry->FindById(id) : nullptr;
    command("miAgencyProtocol")->setEnabled(entry && entry->state == outdocstate::AgencyRefused);
}

// Ranges can repeat a row, so each id is kept once, at its first position. For example, select row
// 3 and then Ctrl-click row 1, and the result is id 3 followed by id 1.
QStringList TfmOutDoc::selectedIds() const
{
    QStringList ids;
    // The selection model exists only once the grid has a model, so an earlier call returns an
    // empty list.
    if (!m_grid->selectionModel())
        return ids;
    // Qt keeps the selection ranges in the order they were made.
    for (const QItemSelectionRange &range : m_grid->selectionModel()->selection())
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const QString id = m_proxy->idAt(row);
            if (!ids.contains(id))
                ids << id;
        }
    return ids;
}

// This is the grid's current row, which can differ from the selection. It is empty when there is
// no current row.
QString TfmOutDoc::currentId() const
{
    const QModelIndex current = m_grid->currentIndex();
    return current.isValid() ? m_proxy->idAt(current.row()) : QString();
}

// Ids the proxy does not show, because they are filtered out or gone, are skipped. The current
// index ends on the last id found; `NoUpdate` moves it without touching the selection.
void TfmOutDoc::selectIds(const QStringList &ids)
{
    QItemSelectionModel *selection = m_grid->selectionModel();
    selection->clearSelection();
    for (const QString &id : ids) {
        const int row = m_proxy->rowOfId(id);
        if (row < 0)
            continue;
        const QModelIndex index = m_proxy->index(row, 0);
        selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    }
    updateCommands();
}

// A new filter changes the proxy's rows, so the selection is kept by id around `setFilter`.
void TfmOutDoc::reloadWithStoredFilter()
{
    const QStringList kept = selectedIds();
    m_proxy->setFilter(OutDocFilter::read(m_context.iniFileName));
    selectIds(kept);
    if (m_context.showFilterText)
        m_context.showFilterText(m_proxy->filter().statusText());
}

// An empty text means there is nothing to say. `Failed` is shown as an error and any other kind as
// information.
void TfmOutDoc::tell(const OutDocOutcome &outcome)
{
    if (outcome.text.isEmpty())
        return;
    if (outcome.kind == OutDocOutcome::Failed)
        m_prompts.error(this, outcome.text);
    else
        m_prompts.inform(this, outcome.text);
}

// Needs a delivery client. The request covers the selected ids together with the current one, and
// the table is reloaded only on `Done`, so that changed states show.
void TfmOutDoc::RequestDocStatus()
{
    if (!m_context.disp) {
        m_prompts.error(this, QStringLiteral("Клиент доставки не подключен."));
        return;
    }
    OutDocRequests requests(*m_context.disp, *m_context.registry);
    const OutDocOutcome outcome = requests.requestDocStatus(selectedIds(), currentId(), true);
    tell(outcome);
    if (outcome.kind == OutDocOutcome::Done)
        reloadWithStoredFilter();
}

void TfmOutDoc::RequestConfirmation()
{
    if (!m_context.disp) {
        m_prompts.error(this, QStringLiteral("Клиент доставки не подключен."));
        return;
    }
    OutDocRequests requests(*m_context.disp, *m_context.registry);
    tell(requests.requestConfirmation(currentId()));
}

// The source decides the window: an error text wins; `Missing` only informs the user;
// `Prescription` opens the prescription window; any other source opens the confirmation window.
// The context is copied so that this window is the parent.
void TfmOutDoc::ViewConfirmation()
{
    const QString id = currentId();
    if (id.isEmpty())
        return;
    QString error;
    const ConfirmationSource source
        = confirmationSourceOf(*m_context.registry, m_context.repositoryFolder, id, &error);
    if (!error.isEmpty()) {
        m_prompts.error(this, error);
        return;
    }
    if (source == ConfirmationSource::Missing) {
        m_prompts.inform(this, outDocText(kConfirmationFilesMissingText));
        return;
    }
    ConfirmWindowContext confirm = m_context.confirm;
    confirm.parent = this;
    if (source == ConfirmationSource::Prescription)
        showPrescription(confirm, id);
    else
        showConfirmation(confirm, id);
}

// The user is asked only when the entry exists and `deleteRefusal` gives nothing. Otherwise
// `deleteEntry` runs without a question and its outcome is reported.
void TfmOutDoc::DeleteEntry()
{
    const QString id = currentId();
    if (id.isEmpty())
        return;
    const TDocument *entry = m_context.registry->FindById(id);
    if (entry && !deleteRefusal(*entry)
        && m_prompts.ask(this, outDocText(kAskDeleteEntryText), {}, QMessageBox::Yes | QMessageBox::No)
            != QMessageBox::Yes)
        return;
    tell(deleteEntry(*m_context.registry, id));
}

// `agencyDocumentOf` has three results. No value means the entry is not an agency document and its
// saved copy is opened. An empty text means it is an agency document but the file is missing. Any
// other text is a file that is opened as agency-signed.
void TfmOutDoc::OpenSentDocument()
{
    const QString id = currentId();
    if (id.isEmpty())
        return;
    const TDocument *entry = m_context.registry->FindById(id);
    if (!entry) {
        AddLogMessage(QStringLiteral("Документ не найден в исходящих (OpenSendedDocument); DocID=") + id, {}, LogError);
        m_prompts.warning(this, QStringLiteral("Данный документ не найден в исходящих!"));
        return;
    }
    if (const std::optional<QString> agency = agencyDocumentOf(*entry)) {
        if (agency->isEmpty()) {
            m_prompts.warning(this, outDocText(kSavedCopyMissingText));
            return;
        }
        AddLogMessage(QStringLiteral("Запуск открытия подписанного УО документа (OpenSendedDocument)"));
        if (m_context.openDocument)
            m_context.openDocument(*agency, true);
        return;
    }
    const QString copy = savedCopyOf(m_context.repositoryFolder, *entry);
    if (copy.isEmpty()) {
        m_prompts.inform(this, outDocText(kSavedCopyMissingText));
        return;
    }
    if (m_context.openDocument)
        m_context.openDocument(copy, false);
}

// Shared by compare and convert: it tells the user when there is no copy, so callers only need to
// stop on an empty result.
QString TfmOutDoc::savedCopyFor(const QString &id)
{
    const TDocument *entry = m_context.registry->FindById(id);
    const QString copy = entry ? savedCopyOf(m_context.repositoryFolder, *entry) : QString();
    if (copy.isEmpty())
        m_prompts.inform(this, outDocText(kSavedCopyMissingText));
    return copy;
}

// One or two selected entries. With one, the second file is chosen by the user. With two, the
// earlier-sent entry goes first: if the second selected entry was sent before the first, they
// swap.
void TfmOutDoc::CompareWith()
{
    QStringList ids = selectedIds();
    if (ids.size() > 2 || ids.isEmpty()) {
        m_prompts.inform(this,
            GetStringOr(kCompareSelectionText,
                QStringLiteral("Выберите один или два отправленных документа одного вида.")));
        return;
    }
    if (!m_context.compareDocuments)
        return;
    if (ids.size() == 2) {
        const TDocument *first = m_context.registry->FindById(ids.at(0));
        const TDocument *second = m_context.registry->FindById(ids.at(1));
        // The entry's date text is parsed as dd.MM.yyyy. An unparsable or missing date on either
        // side keeps the selection order, because an invalid date is never found earlier than a
        // valid one.
        const auto sent = [](const TDocument *entry) {
            return entry ? QDate::fromString(entry->date, QStringLiteral("dd.MM.yyyy")) : QDate();
        };
        if (sent(second).isValid() && sent(second) < sent(first))
            ids.swapItemsAt(0, 1);
    }
    const QString before = savedCopyFor(ids.at(0));
    if (before.isEmpty())
        return;
    // The file dialog starts in the folder of the first document's saved copy.
    const QString after = ids.size() == 2
        ? savedCopyFor(ids.at(1))
        : m_prompts.openFile(this,
              GetStringOr(kCompareTitleText, QStringLiteral("Документ, с которым сравнить")),
              QFileInfo(before).absolutePath(), QStringLiteral("*.ovz;;* (*)"));
    if (!after.isEmpty())
        m_context.compareDocuments(before, after);
}

// Converts the current entry's saved copy in place through the context's callback. It does nothing
// without a current row or a callback.
void TfmOutDoc::ConvertForm()
{
    const QString id = currentId();
    if (id.isEmpty() || !m_context.convertDocument)
        return;
    const QString copy = savedCopyFor(id);
    if (!copy.isEmpty())
        m_context.convertDocument(copy);
}

// The ini file is written first; a write error is shown and the old filter stays. On success the
// filter is read back from the ini file, so the proxy and the ini file agree.
void TfmOutDoc::FilterCommand()
{
    TfmOutDocFilter dialog(m_proxy->filter(), this);
    if (m_prompts.runDialog(dialog) != QDialog::Accepted)
        return;
    try {
        dialog.filter().write(m_context.iniFileName);
    } catch (const OrvaError &error) {
        m_prompts.error(this, error.message());
        return;
    }
    reloadWithStoredFilter();
}

void TfmOutDoc::SelectAll()
{
    m_grid->selectAll();
}

// The state is checked again here, so any entry other than `AgencyRefused` does nothing. A missing
// entry is logged and reported to the user.
void TfmOutDoc::ShowAgencyProtocol()
{
    const QString id = currentId();
    const TDocument *entry = id.isEmpty() ? nullptr : m_context.registry->FindById(id);
    if (!entry) {
        AddLogMessage(QStringLiteral("Ссылка на документ не найдена в OutDocs.xml; ID: ") + id, {}, LogError);
        m_prompts.warning(this, QStringLiteral("Информация о документе не найдена в списке исходящих документов!"));
        return;
    }
    if (entry->state != outdocstate::AgencyRefused)
        return;
    if (m_context.showProtocol)
        m_context.showProtocol(entry->PathOfMessage.authagencyrefuse);
}

// Without the callback, the user is told that the window is not available.
void TfmOutDoc::OpenConfirmationRequests()
{
    if (m_context.openConfirmationRequests) {
        m_context.openConfirmationRequests();
        return;
    }
    m_prompts.inform(this, QStringLiteral("Окно запросов уведомлений недоступно в этой версии программы."));
}

} // namespace orva

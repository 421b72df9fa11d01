/*
 * Lists the users held by a TUserAdministration built over the manager in use, one row per user
 * with login, full name, RNN and three ticks for the rights. The user's changes are staged there
 * and then applied or cancelled. Each action ends by refilling the grid, which keeps the selected
 * row by user id and sets again which buttons are enabled. Adding and editing go through
 * m_editUser, a replaceable callback that by default runs a modal TfUser over a TUserEditor.
 * Closing asks about unsaved changes and keeps the window open when applying leaves changes behind
 * or the user cancels.
 */
#include "ui/users/adminwindow.h"

#include "ui/users/userwindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orva {

namespace {

// Items are selectable and enabled but lack ItemIsEditable, so the grid can't be edited in place.
QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// A right that is set shows a centred check mark; a right that is not set leaves the cell empty.
QTableWidgetItem *tick(bool on)
{
    auto *item = cell(on ? QStringLiteral("✓") : QString());
    item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

TfUsers::TfUsers(TManagerUser &inUse, QString currentLogin, WindowPrompts prompts, QWidget *parent)
    : QDialog(parent)
    , m_administration(std::make_unique<TUserAdministration>(inUse))
    , m_currentLogin(std::move(currentLogin))
    , m_prompts(std::move(prompts))
    , m_grid(new QTableWidget(this))
    , m_new(new QPushButton(GetStringOr(160310, QStringLiteral("Новый")), this))
    , m_edit(new QPushButton(GetStringOr(160311, QStringLiteral("Изменить")), this))
    , m_delete(new QPushButton(GetStringOr(160312, QStringLiteral("Удалить")), this))
    , m_apply(new QPushButton(GetStringOr(160215, QStringLiteral("Применить")), this))
    , m_cancel(new QPushButton(GetStringOr(160313, QStringLiteral("Отменить")), this))
    , m_close(new QPushButton(GetStringOr(160211, QStringLiteral("Закрыть")), this))
{
    setWindowTitle(GetStringOr(306, QStringLiteral("Пользователи")));
    // Default editor callback; setEditUser replaces it. fillGrid runs after it returns, whatever
    // the window did.
    m_editUser = [this](QWidget *parent, TUserEditor &editor) {
        TfUser window(editor, m_prompts, parent);
        window.exec();
    };
    // Six columns, in the order fillGrid fills them: login, name, RNN, then the three rights.
    m_grid->setColumnCount(6);
    m_grid->setHorizontalHeaderLabels({ GetStringOr(160314, QStringLiteral("Логин")),
        GetStringOr(160315, QStringLiteral("Фамилия, имя, отчество")),
        GetStringOr(160316, QStringLiteral("РНН")), GetStringOr(160317, QStringLiteral("Ввод ФНО")),
        GetStringOr(160318, QStringLiteral("Удаление")),
        GetStringOr(160319, QStringLiteral("Отправка")) });
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->verticalHeader()->hide();
    // The name column takes the spare width; columns 0 and 2 are sized to their contents in
    // fillGrid.
    m_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    connect(m_grid, &QTableWidget::itemSelectionChanged, this, &TfUsers::updateButtons);
    // A double-click edits only when Edit is enabled, so it does nothing on the administrator's
    // own row.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] {
        if (m_edit->isEnabled())
            editUser();
    });
    connect(m_new, &QPushButton::clicked, this, &TfUsers::newUser);
    connect(m_edit, &QPushButton::clicked, this, &TfUsers::editUser);
    connect(m_delete, &QPushButton::clicked, this, &TfUsers::deleteUser);
    connect(m_apply, &QPushButton::clicked, this, &TfUsers::apply);
    connect(m_cancel, &QPushButton::clicked, this, &TfUsers::cancelChanges);
    connect(m_close, &QPushButton::clicked, this, &TfUsers::reject);
    // None of the buttons is auto-default, so Enter does not press whichever button last had
    // focus.
    for (QPushButton *button : { m_new, m_edit, m_delete, m_apply, m_cancel, m_close })
        button->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : { m_new, m_edit, m_delete })
        buttons->addWidget(button);
    buttons->addStretch();
    for (QPushButton *button : { m_apply, m_cancel, m_close })
        buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid);
    layout->addLayout(buttons);
    setTabOrder(m_grid, m_new);
    setTabOrder(m_new, m_edit);
    setTabOrder(m_edit, m_delete);
    setTabOrder(m_delete, m_apply);
    setTabOrder(m_apply, m_cancel);
    setTabOrder(m_cancel, m_close);
    fillGrid();
    resize(760, 360);
}

TfUsers::~TfUsers() = default;

// Finds a button by its current caption; returns null when no caption matches, and the first match
// in this order when two match.
QPushButton *TfUsers::button(const QString &name) const
{
    for (QPushButton *button : { m_new, m_edit, m_delete, m_apply, m_cancel, m_close }) {
        if (button->text() == name)
            return button;
    }
    return nullptr;
}

void TfUsers::fillGrid()
{
    // The selection is read before the rows are replaced so that the same user, matched by id, can
    // be selected again.
    const QString selected = selectedId();
    const QList<TUserAdministration::Row> rows = m_administration->rows();
    m_grid->setRowCount(int(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const TUserAdministration::Row &row = rows[i];
        QTableWidgetItem *login = cell(row.login);
        // The user's id is kept in the login cell's UserRole data; selectedId reads it back from
        // column 0.
        login->setData(Qt::UserRole, row.id);
        m_grid->setItem(i, 0, login);
        m_grid->setItem(i, 1, cell(row.fullName));
        m_grid->setItem(i, 2, cell(row.rnn));
        m_grid->setItem(i, 3, tick(row.enterForms));
        m_grid->setItem(i, 4, tick(row.deleteArchive));
        m_grid->setItem(i, 5, tick(row.send));
        if (row.id == selected)
            m_grid->selectRow(i);
    }
    m_grid->resizeColumnToContents(0);
    m_grid->resizeColumnToContents(2);
    // Also needed when no row was selected again, because then no selection change calls
    // updateButtons.
    updateButtons();
}

QString TfUsers::selectedId() const
{
    const QList<QTableWidgetItem *> items = m_grid->selectedItems();
    if (items.isEmpty())
        return {};
    // The id is taken from column 0 of the selected row, whichever cell of the row is selected.
    const QTableWidgetItem *login = m_grid->item(items.first()->row(), 0);
    return login ? login->data(Qt::UserRole).toString() : QString();
}

void TfUsers::updateButtons()
{
    const QString id = selectedId();
    // -1 when nothing is selected or the id is no longer in the list; either case disables Edit
    // and Delete.
    const int index = id.isEmpty() ? -1 : m_administration->list().IndexOfId(id);
    // The administrator's own entry is neither edited nor deleted here.
    const bool editable = index >= 0 && !m_administration->list().at(index).isAdmin();
    m_edit->setEnabled(editable);
    m_delete->setEnabled(editable);
    // Apply and Cancel are enabled only while the administration reports unapplied changes.
    const bool modified = m_administration->isModified();
    m_apply->setEnabled(modified);
    m_cancel->setEnabled(modified);
}

void TfUsers::newUser()
{
    // -1 takes the place of the user's index that editUser passes.
    TUserEditor editor(*m_administration, -1, m_currentLogin);
    m_editUser(this, editor);
    fillGrid();
}

void TfUsers::editUser()
{
    const QString id = selectedId();
    if (id.isEmpty()) {
        m_prompts.inform(this,
            GetStringOr(kNoUserSelectedText, QStringLiteral("Выберите пользователя.")),
            windowTitle());
        return;
    }
    // The selected id can be missing from the list, for example when editUser is called directly.
    const int index = m_administration->list().IndexOfId(id);
    if (index < 0) {
        m_prompts.inform(this,
            GetStringOr(kUserNotFoundText, QStringLiteral("Пользователь не найден.")),
            windowTitle());
        return;
    }
    TUserEditor editor(*m_administration, index, m_currentLogin);
    m_editUser(this, editor);
    fillGrid();
}

void TfUsers::deleteUser()
{
    const QString id = selectedId();
    if (id.isEmpty())
        return;
    // The question text comes from the administration; any answer other than Yes leaves the user
    // in place.
    if (m_prompts.ask(this, m_administration->deleteQuestion(id), windowTitle(),
            QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes) {
        return;
    }
    m_administration->removeUser(id);
    fillGrid();
}

void TfUsers::apply()
{
    // The grid is refilled even after a failure, so it shows what the administration holds after
    // that failure.
    try {
        m_administration->apply();
    } catch (const OrvaError &error) {
        m_prompts.inform(this, error.message(), windowTitle());
    }
    fillGrid();
}

void TfUsers::cancelChanges()
{
    try {
        m_administration->cancel();
    } catch (const OrvaError &error) {
        m_prompts.inform(this, error.message(), windowTitle());
    }
    fillGrid();
}

bool TfUsers::mayClose()
{
    if (!m_administration->isModified())
        return true;
    // Yes applies and closes only if nothing is left modified, so a failed apply keeps the window
    // open. No cancels and closes. Cancel keeps the window open.
    const QMessageBox::StandardButton answer = m_prompts.ask(this,
        GetStringOr(kSaveChangesText, QStringLiteral("Сохранить внесенные изменения?")),
        windowTitle(), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Yes) {
        apply();
        return !m_administration->isModified();
    }
    if (answer == QMessageBox::No) {
        cancelChanges();
        return true;
    }
    return false;
}

void TfUsers::reject()
{
    // Also reached by the window's close button and Escape.
    if (mayClose())
        QDialog::reject();
}

} // namespace orva

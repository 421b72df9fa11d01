/*
 * Lets the user pick forms from a file and merge them into the open document. AppendixChoice holds
 * the state: one entry per form the store lists for the document's type and version, each with a
 * selected flag and, for non-simple forms, an append flag. TfmChoiceApp mirrors that state in
 * check boxes and redraws every box from it after each click. Add merges the chosen forms, offers
 * a recalculation through ChoiceAppPrompts and closes. RunAppendixChooser shows the dialog
 * maximised and reports whether the document changed.
 */
#include "ui/docwindow/choiceappdialog.h"

#include "document/documentdata.h"
#include "formula/recalcdocument.h"
#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "repository/store.h"
#include "ui/models/interfacelanguage.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orva {

namespace {

constexpr StringId kCaption = 35;
constexpr StringId kLabel = 36;
constexpr StringId kAppend = 37;
constexpr StringId kAll = 368;
constexpr StringId kAdd = 730;
constexpr StringId kClose = 283;
constexpr StringId kRecalcQuestion = 892;

// The hourglass while the file is merged, put back on every path.
class WaitCursor
{
public:
    // The constructor pushes an override cursor and the destructor pops it, so an exception from
    // the merge or the recalculation still restores the cursor.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

} // namespace

QString TfmChoiceApp::recalcQuestion()
{
    return GetStringOr(kRecalcQuestion, QStringLiteral("Пересчитать документ?"));
}

void WidgetChoiceAppPrompts::information(QWidget *parent, const QString &text)
{
    QMessageBox::information(parent, programTitle(), text);
}

bool WidgetChoiceAppPrompts::question(QWidget *parent, const QString &text)
{
    return QMessageBox::question(parent, programTitle(), text, QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

AppendixChoice::AppendixChoice(QList<AppendixEntry> entries)
    : m_entries(std::move(entries))
{
}

AppendixChoice AppendixChoice::forDocument(const TDocumentData &document)
{
    QList<AppendixEntry> entries;
    for (const TFormDefs &defs : document.store().ReadFormList(document.type(), document.version()))
        entries.append({ defs.id, displayName(defs.name), defs.type != QLatin1String("simple") });
    return AppendixChoice(entries);
}

QString AppendixChoice::displayName(const QString &name)
{
    bool ok = false;
    // A name that reads as a positive number after trimming is taken as a resource id: " 12 "
    // looks up string 12, falling back to the name as written. "0", "-3" and "Form" are used
    // unchanged.
    const int id = name.trimmed().toInt(&ok);
    return ok && id > 0 ? GetStringOr(id, name) : name;
}

void AppendixChoice::setSelected(int index, bool selected)
{
    // index must lie in 0..count()-1.
    m_entries[index].selected = selected;
}

bool AppendixChoice::canAppend(int index) const
{
    const AppendixEntry &entry = m_entries.at(index);
    // Appending is allowed only for a list form that is also selected.
    return entry.list && entry.selected;
}

void AppendixChoice::setAppend(int index, bool append)
{
    // For a form that cannot append, the call is ignored and its flag stays as it was.
    if (canAppend(index))
        m_entries[index].append = append;
}

void AppendixChoice::setAll(bool state)
{
    // Selection is set first, so setAppend sees the new selection. With state true, a list form
    // ends with both flags true; with false, only the selection is cleared, because setAppend is
    // then ignored.
    for (int i = 0; i < m_entries.size(); ++i) {
        setSelected(i, state);
        setAppend(i, state);
    }
}

bool AppendixChoice::anySelected() const
{
    for (const AppendixEntry &entry : m_entries) {
        if (entry.selected)
            return true;
    }
    return false;
}

QList<TMergeForms> AppendixChoice::chosen() const
{
    QList<TMergeForms> result;
    for (const AppendixEntry &entry : m_entries) {
        // Only selected entries are returned, in the store's order, and append is true only for
        // list forms.
        if (entry.selected)
            result.append({ entry.formId, entry.list && entry.append });
    }
    return result;
}

TfmChoiceApp::TfmChoiceApp(
    TDocumentData &document, const QString &file, ChoiceAppPrompts &prompts, QWidget *parent)
    : QDialog(parent)
    , m_document(document)
    , m_file(file)
    , m_prompts(prompts)
    , m_choice(AppendixChoice::forDocument(document))
{
    setObjectName(QStringLiteral("fmChoiceApp"));
    setWindowTitle(GetStringOr(kCaption, QStringLiteral("Формирование итоговой формы")));
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(
        GetStringOr(kLabel, QStringLiteral("Выберите формы, которые нужно добавить в документ:")),
        this);
    label->setWordWrap(true);
    layout->addWidget(label);

    // One row per form: its box, and for list forms the append box at the right.
    auto *list = new QWidget;
    auto *grid = new QGridLayout(list);
    grid->setColumnStretch(0, 1);
    // Row i matches entry i, and the lambdas capture i so each click reaches the right entry.
    for (int i = 0; i < m_choice.count(); ++i) {
        const AppendixEntry &entry = m_choice.entry(i);
        auto *box = new QCheckBox(entry.name, list);
        box->setObjectName(QStringLiteral("form:") + entry.formId);
        grid->addWidget(box, i, 0);
        m_formBoxes.append(box);
        connect(
            box, &QCheckBox::clicked, this, [this, i](bool checked) { formBoxClick(i, checked); });
        // A simple form stores a null in m_appendBoxes, which keeps both box lists aligned with
        // the entries by index.
        QCheckBox *append = nullptr;
        if (entry.list) {
            append = new QCheckBox(
                GetStringOr(kAppend, QStringLiteral("Добавить к существующим листам")), list);
            append->setObjectName(QStringLiteral("append:") + entry.formId);
            // The box stays disabled until syncBoxes sees its form selected.
            append->setEnabled(false);
            grid->addWidget(append, i, 1);
            connect(append, &QCheckBox::clicked, this,
                [this, i](bool checked) { appendBoxClick(i, checked); });
        }
        m_appendBoxes.append(append);
    }
    // An empty stretching row below the last form keeps the rows packed at the top.
    grid->setRowStretch(m_choice.count(), 1);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    m_allBox = new QCheckBox(GetStringOr(kAll, QStringLiteral("Все")), this);
    m_allBox->setObjectName(QStringLiteral("all"));
    connect(m_allBox, &QCheckBox::clicked, this, &TfmChoiceApp::allBoxClick);
    layout->addWidget(m_allBox);

    auto *buttons = new QDialogButtonBox(this);
    m_addButton = buttons->addButton(
        GetStringOr(kAdd, QStringLiteral("Добавить")), QDialogButtonBox::AcceptRole);
    m_addButton->setObjectName(QStringLiteral("add"));
    QPushButton *close = buttons->addButton(
        GetStringOr(kClose, QStringLiteral("Закрыть")), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("close"));
    connect(m_addButton, &QPushButton::clicked, this, &TfmChoiceApp::btnAddClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Sets the boxes from the initial state, which also disables Add while nothing is chosen.
    syncBoxes();
    if (!m_formBoxes.isEmpty())
        m_formBoxes.first()->setFocus();
}

void TfmChoiceApp::syncBoxes()
{
    for (int i = 0; i < m_choice.count(); ++i) {
        const AppendixEntry &entry = m_choice.entry(i);
        // setChecked does not emit clicked, so syncing never loops back into the click handlers.
        m_formBoxes.at(i)->setChecked(entry.selected);
        if (QCheckBox *append = m_appendBoxes.at(i)) {
            append->setChecked(entry.append);
            append->setEnabled(m_choice.canAppend(i));
        }
    }
    // Nothing to add until a form is chosen.
    m_addButton->setEnabled(m_choice.anySelected());
}

void TfmChoiceApp::formBoxClick(int index, bool checked)
{
    m_choice.setSelected(index, checked);
    syncBoxes();
}

void TfmChoiceApp::appendBoxClick(int index, bool checked)
{
    m_choice.setAppend(index, checked);
    syncBoxes();
}

void TfmChoiceApp::allBoxClick(bool checked)
{
    m_choice.setAll(checked);
    syncBoxes();
}

void TfmChoiceApp::btnAddClick()
{
    const QList<TMergeForms> chosen = m_choice.chosen();
    // Add is disabled while nothing is selected, so this return only guards the empty case.
    if (chosen.isEmpty())
        return;
    try {
        WaitCursor wait;
        // Only OrvaError is caught here. A failed merge shows its message and rejects the dialog,
        // so changedDocument stays false.
        MergeDocumentFile(m_document, m_file, chosen);
    } catch (const OrvaError &error) {
        // The merge left the document as it was.
        m_prompts.information(this, error.message());
        reject();
        return;
    }
    // Set right after the merge and before the recalculation question, so the document counts as
    // changed even when recalculation is declined or fails.
    m_changed = true;
    if (m_prompts.question(this, recalcQuestion())) {
        try {
            WaitCursor wait;
            // A failed recalculation is shown, but the dialog still accepts, because the merge has
            // already happened.
            TReCalcDocument(m_document).RecalcDocument();
        } catch (const OrvaError &error) {
            m_prompts.information(this, error.message());
        }
    }
    accept();
}

bool RunAppendixChooser(
    QWidget *parent, TDocumentData &doc, const QString &file, ChoiceAppPrompts &prompts)
{
    TfmChoiceApp dialog(doc, file, prompts, parent);
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
    // Returns the changed flag rather than exec()'s result, so a rejected dialog after a merge
    // would still report a change.
    return dialog.changedDocument();
}

} // namespace orva

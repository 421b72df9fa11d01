/*
 * Builds the selection dialogs of the confirmation-request window. TfmTaxPeriod keeps its own copy
 * of the period list. Add reads the radio choice and the fields into a TaxPeriodInput,
 * checkTaxPeriod validates it and addTaxPeriod merges it in. The list widget is rebuilt from
 * m_periods after every change, so list rows and periods share indexes. TfmCheckList shows (key,
 * text) items with check boxes, ticks those whose text is among the chosen texts, and answers the
 * ticked items by row. Three factory functions fill it with tax offices, kinds of return and ways
 * of submission.
 */
#include "ui/confirmrequest/confirmrequestdialogs.h"

#include "foundation/texts/resourcestr.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace orva {

namespace {

// Resource string ids passed to GetStringOr, each paired at its use with a built-in Russian text.
enum TextId {
    kPeriodCaption = 166712,
    kMonth = 166741,
    kQuarter = 166742,
    kYear = 166743,
    kFrom = 166744,
    kTo = 166745,
    kByPeriod = 166746,
    kByRange = 166747,
    kNoPeriod = 166748,
    kAdd = 166749,
    kRemove = 166750,
    kOfficesCaption = 166751,
    kKindsCaption = 166715,
    kWaysCaption = 166716,
};

// OK accepts and Cancel rejects the dialog. The caller places the returned box in its own layout.
QDialogButtonBox *okCancel(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The validator bounds what can be typed, for example 0 to 9 for the quarter. It does not make the
// field required, so an empty text still reaches checkTaxPeriod.
QLineEdit *numberEdit(QWidget *parent, const char *name, int from, int to, int width)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setValidator(new QIntValidator(from, to, edit));
    edit->setMaximumWidth(width);
    return edit;
}

QDateEdit *dateEdit(QWidget *parent, const char *name)
{
    // Starts at today's date, with a calendar popup and day.month.year display.
    auto *edit = new QDateEdit(QDate::currentDate(), parent);
    edit->setObjectName(QLatin1String(name));
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    edit->setCalendarPopup(true);
    return edit;
}

} // namespace

// --- Tax periods -------------------------------------------------------------------------------

TfmTaxPeriod::TfmTaxPeriod(QList<TTaxPeriod> periods, QWidget *parent)
    : QDialog(parent)
    , m_periods(std::move(periods))
    , m_byPeriod(new QRadioButton(GetStringOr(kByPeriod, QStringLiteral("Период")), this))
    , m_byRange(new QRadioButton(GetStringOr(kByRange, QStringLiteral("Диапазон дат")), this))
    , m_none(new QRadioButton(GetStringOr(kNoPeriod, QStringLiteral("без периода")), this))
    , m_month(numberEdit(this, "edMonth", 0, 99, 60))
    , m_quarter(numberEdit(this, "edQuarter", 0, 9, 60))
    , m_year(numberEdit(this, "edYear", 0, 9999, 80))
    , m_from(dateEdit(this, "deFrom"))
    , m_to(dateEdit(this, "deTo"))
    , m_list(new QListWidget(this))
{
    setObjectName(QStringLiteral("fmTaxPeriod"));
    setWindowTitle(GetStringOr(kPeriodCaption, QStringLiteral("Налоговый период")));
    auto *group = new QButtonGroup(this);
    // The group makes the three choices exclusive, and a period is the starting choice.
    for (QRadioButton *button : { m_byPeriod, m_byRange, m_none })
        group->addButton(button);
    m_byPeriod->setChecked(true);
    auto *fields = new QFormLayout;
    auto *periodRow = new QHBoxLayout;
    periodRow->addWidget(new QLabel(GetStringOr(kMonth, QStringLiteral("Месяц")), this));
    periodRow->addWidget(m_month);
    periodRow->addWidget(new QLabel(GetStringOr(kQuarter, QStringLiteral("Квартал")), this));
    periodRow->addWidget(m_quarter);
    periodRow->addWidget(new QLabel(GetStringOr(kYear, QStringLiteral("Год")), this));
    periodRow->addWidget(m_year);
    periodRow->addStretch();
    fields->addRow(m_byPeriod, periodRow);
    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(new QLabel(GetStringOr(kFrom, QStringLiteral("с")), this));
    rangeRow->addWidget(m_from);
    rangeRow->addWidget(new QLabel(GetStringOr(kTo, QStringLiteral("по")), this));
    rangeRow->addWidget(m_to);
    rangeRow->addStretch();
    fields->addRow(m_byRange, rangeRow);
    // An empty widget fills the field column, so the no-period button gets a row of its own.
    fields->addRow(m_none, new QWidget(this));
    auto *add = new QPushButton(GetStringOr(kAdd, QStringLiteral("Добавить")), this);
    add->setObjectName(QStringLiteral("btnAdd"));
    auto *remove = new QPushButton(GetStringOr(kRemove, QStringLiteral("Удалить")), this);
    remove->setObjectName(QStringLiteral("btnRemove"));
    connect(add, &QPushButton::clicked, this, [this] { addPeriod(); });
    connect(remove, &QPushButton::clicked, this, &TfmTaxPeriod::removeSelected);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    m_list->setObjectName(QStringLiteral("lbPeriods"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->addWidget(m_list);
    layout->addWidget(okCancel(this));
    // Any toggle, on or off, re-enables the fields. enableFields is also called once directly,
    // because setChecked above ran before this connection existed.
    connect(group, &QButtonGroup::buttonToggled, this, [this] { enableFields(); });
    enableFields();
    showList();
    m_month->setFocus();
}

// Only the fields of the checked choice are editable: month, quarter and year for a period, the
// two dates for a range, and none for no period.
void TfmTaxPeriod::enableFields()
{
    for (QWidget *field : { static_cast<QWidget *>(m_month), static_cast<QWidget *>(m_quarter),
                            static_cast<QWidget *>(m_year) })
        field->setEnabled(m_byPeriod->isChecked());
    m_from->setEnabled(m_byRange->isChecked());
    m_to->setEnabled(m_byRange->isChecked());
}

bool TfmTaxPeriod::addPeriod()
{
    TaxPeriodInput input;
    // Range and no period are tested explicitly. Anything else, including the starting state, is a
    // period.
    input.kind = m_byRange->isChecked() ? TaxPeriodInput::Range
        : m_none->isChecked()           ? TaxPeriodInput::NoPeriod
                                        : TaxPeriodInput::Period;
    input.month = m_month->text();
    input.quarter = m_quarter->text();
    input.year = m_year->text();
    input.from = m_from->date();
    input.to = m_to->date();
    const TaxPeriodCheck check = checkTaxPeriod(input);
    // When the check yields no period, nothing is added and the check's text goes to the user.
    if (!check.period) {
        if (showError)
            showError(this, check.error);
        else
            QMessageBox::critical(this, windowTitle(), check.error);
        return false;
    }
    // The list is redrawn only when addTaxPeriod reports a change. A period already present leaves
    // the list as it is, and addPeriod still returns true because the check passed.
    if (addTaxPeriod(m_periods, *check.period))
        showList();
    return true;
}

void TfmTaxPeriod::removeSelected()
{
    const int row = m_list->currentRow();
    // The row is an index into m_periods, because showList adds one row per period in order. A
    // current row of -1, meaning no selection, does nothing.
    if (row >= 0 && row < m_periods.size()) {
        m_periods.removeAt(row);
        showList();
    }
}

void TfmTaxPeriod::showList()
{
    m_list->clear();
    for (const TTaxPeriod &period : std::as_const(m_periods))
        m_list->addItem(period.text);
}

// --- Check lists -------------------------------------------------------------------------------

TfmCheckList::TfmCheckList(const QString &caption, const QList<Item> &items, const QStringList &chosenTexts,
                           QWidget *parent)
    : QDialog(parent)
    , m_items(items)
    , m_list(new QListWidget(this))
{
    setWindowTitle(caption);
    m_list->setObjectName(QStringLiteral("lbItems"));
    // Ticks match by text, not by key. A chosen text that is absent from the items is ignored, and
    // two items with the same text are both ticked.
    for (const Item &item : items) {
        auto *row = new QListWidgetItem(item.second, m_list);
        row->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        row->setCheckState(chosenTexts.contains(item.second) ? Qt::Checked : Qt::Unchecked);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(okCancel(this));
    resize(480, 360);
}

QList<TfmCheckList::Item> TfmCheckList::chosen() const
{
    QList<Item> items;
    // Row i of the list is m_items[i], since the constructor adds them in order, so the answer
    // keeps list order and carries the keys as well.
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->checkState() == Qt::Checked)
            items.append(m_items.at(row));
    return items;
}

TfmCheckList *makeNKCodeDialog(const QString &nccodePath, const QStringList &chosenTexts, QWidget *parent)
{
    QList<TfmCheckList::Item> items;
    // Each office's key is its code, and its text is the code, a space and the name; a code C with
    // the name N shows as "C N".
    for (const auto &[code, name] : taxOfficesOf(nccodePath))
        items.append({ code, code + QLatin1Char(' ') + name });
    auto *dialog = new TfmCheckList(GetStringOr(kOfficesCaption, QStringLiteral("Коды налоговых органов-получателей")),
                                    items, chosenTexts, parent);
    dialog->setObjectName(QStringLiteral("fmNKCode"));
    return dialog;
}

TfmCheckList *makeDocumentTypeDialog(const QStringList &chosenTexts, QWidget *parent)
{
    QList<TfmCheckList::Item> items;
    // The pairs from confirmRequestKinds come text first and key second, the reverse of the items
    // built here.
    for (const auto &[text, key] : confirmRequestKinds())
        items.append({ key, text });
    auto *dialog = new TfmCheckList(GetStringOr(kKindsCaption, QStringLiteral("Вид ФНО")), items, chosenTexts, parent);
    dialog->setObjectName(QStringLiteral("fmDocumentType"));
    return dialog;
}

TfmCheckList *makeDeliveryTypeDialog(const QStringList &chosenTexts, QWidget *parent)
{
    QList<TfmCheckList::Item> items;
    // A way is a number. Its key is the decimal text of that number, which criteria() in the
    // request window turns back into an int.
    for (const auto &[way, text] : confirmRequestWays())
        items.append({ QString::number(way), text });
    auto *dialog = new TfmCheckList(GetStringOr(kWaysCaption, QStringLiteral("Способ представления")), items,
                                    chosenTexts, parent);
    dialog->setObjectName(QStringLiteral("fmDeliveryType"));
    return dialog;
}

} // namespace orva

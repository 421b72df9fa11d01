/*
 * Shows a registry about to be filled in, as a modal dialog for either a single or a multi
 * registry. The constructor first runs the registry's preparation, which may change the registry,
 * and builds a ReestrView from it. build() then lays out the heading, the read-only fields, the
 * optional entry fields, the office choice and the amount grid, fills them from that view, and
 * sets every text through retranslate(). For a multi registry, choosing an office redraws the
 * amount lists; Check_NP checks the typed entry against the registry; OK and Cancel only close the
 * dialog.
 */
#include "ui/registry/registrywindow.h"

#include "foundation/orvaerror.h"
#include "foundation/textnum.h"
#include "foundation/texts/resourcestr.h"
#include "registry/reestrpreparation.h"

#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orva {

namespace {

constexpr StringId kCaption = 441;
constexpr StringId kIntoRegistry = 1562;
constexpr StringId kCaseNumber = 1561;
constexpr StringId kPhone = 406;
constexpr StringId kRnn = 370;
constexpr StringId kName = 407;
constexpr StringId kDocument = 313;
constexpr StringId kPeriod = 127;
constexpr StringId kCurrency = 1219;
constexpr StringId kAmountColumn = 147;
constexpr StringId kKbkColumn = 1242;
constexpr StringId kDateColumn = 405;

QString text(int id, const char *fallback)
{
    // Resource text by id, or the UTF-8 fallback otherwise.
    return GetStringOr(id, QString::fromUtf8(fallback));
}

// A payment date typed into the grid's third column: a date editor with four-digit years that
// may also stay empty (its lowest date stands for "no date").
class PayDateDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(
        QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        // The editor uses four-digit years and a 1900-01-01 minimum. The minimum shows as a blank
        // space, which is how an empty cell is edited.
        auto *editor = new QDateEdit(parent);
        editor->setObjectName(QStringLiteral("payDateEditor"));
        editor->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        editor->setMinimumDate(QDate(1900, 1, 1));
        editor->setSpecialValueText(QStringLiteral(" "));
        editor->setCalendarPopup(true);
        return editor;
    }
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        auto *dates = static_cast<QDateEdit *>(editor);
        // A cell whose text does not parse, such as an empty one, opens at the minimum date and so
        // looks blank.
        const QDate date = parseDate(index.data().toString().trimmed());
        dates->setDate(date.isValid() ? date : dates->minimumDate());
    }
    void setModelData(
        QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        auto *dates = static_cast<QDateEdit *>(editor);
        // The minimum date writes an empty string back; any other date is written through
        // formatDate.
        model->setData(
            index, dates->date() == dates->minimumDate() ? QString() : formatDate(dates->date()));
    }
};

QLineEdit *readOnlyEdit(const char *name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    return edit;
}

QPlainTextEdit *amountList(const char *name, QWidget *parent)
{
    auto *list = new QPlainTextEdit(parent);
    list->setObjectName(QLatin1String(name));
    list->setReadOnly(true);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    list->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Four text lines plus 8 pixels: at 16-pixel line spacing the box is 72 pixels high. Long
    // amounts scroll sideways instead of wrapping.
    list->setFixedHeight(list->fontMetrics().lineSpacing() * 4 + 8);
    return list;
}

template <typename Registry>
ReestrView preparedView(Registry &registry, const ReferenceBooks &books)
{
    // Preparation runs before the view is read, so the view shows the prepared registry; a failed
    // preparation throws its failure and no view is made.
    const PreparationOutcome outcome = ReestrPreparation(books).prepare(registry);
    if (!outcome.ok)
        throw OrvaError(outcome.failure);
    return ReestrView(registry, books);
}

} // namespace

// Preparation happens in the initialiser list, so a registry that fails it throws OrvaError out of
// the constructor before any widget exists. m_multi stays null for a single registry; Check_NP and
// chooseOffice use that to tell the two kinds apart.
TfmData::TfmData(TReestr &registry, const ReferenceBooks &books, QWidget *parent)
    : QDialog(parent)
    , m_registry(registry)
    , m_multi(nullptr)
    , m_books(books)
    , m_view(preparedView(registry, books))
{
    build();
}

// The multi registry is kept twice, as m_registry and as m_multi, the second for office switching
// and its own check.
TfmData::TfmData(TMultiReestr &registry, const ReferenceBooks &books, QWidget *parent)
    : QDialog(parent)
    , m_registry(registry)
    , m_multi(&registry)
    , m_books(books)
    , m_view(preparedView(registry, books))
{
    build();
}

TfmData::~TfmData() = default;

void TfmData::build()
{
    setObjectName(QStringLiteral("fmData"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    // No outer margins, so the white heading band and the bevel span the full width.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(buildHeading());
    auto *middle = new QWidget(this);
    auto *grid = new QGridLayout(middle);
    grid->setContentsMargins(10, 10, 10, 10);
    buildFields(middle, grid);
    buildEntries(middle, grid);
    // Rows 0 to 7 belong to the fields and entry fields. The offices and the grid span all four
    // columns below them, and column 3 takes any extra width.
    grid->addWidget(buildOffices(middle), 8, 0, 1, 4);
    grid->addWidget(buildAmountGrid(middle), 9, 0, 1, 4);
    grid->setColumnStretch(3, 1);
    layout->addWidget(middle, 1);

    auto *bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bevel);
    layout->addWidget(buildButtons());

    // Values are filled only after every widget exists. retranslate comes last because the labels
    // are created without text.
    m_case->setText(m_view.caseNumber);
    m_rnn->setText(m_view.rnn);
    m_name->setText(m_view.name);
    m_form->setText(m_view.form);
    m_period->setText(m_view.period);
    m_currency->setText(m_view.currency);
    showLists();
    retranslate();
    setMinimumWidth(487);
}

QWidget *TfmData::buildHeading()
{
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("pTop"));
    // An auto-filled background with its own palette keeps the heading white with black text
    // whatever the style's colours.
    top->setAutoFillBackground(true);
    QPalette white = top->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    top->setPalette(white);
    auto *topLayout = new QHBoxLayout(top);
    m_label1 = new QLabel(top);
    m_label1->setObjectName(QStringLiteral("Label1"));
    topLayout->addWidget(m_label1);
    return top;
}

void TfmData::buildFields(QWidget *middle, QGridLayout *grid)
{
    // Each label built here is recorded with its text id so retranslate can set it again on a
    // language change.
    const auto label = [&](const char *name, int id, QWidget *buddy) {
        auto *l = new QLabel(middle);
        l->setObjectName(QLatin1String(name));
        l->setBuddy(buddy);
        m_labels.append({ l, id });
        return l;
    };
    m_case = readOnlyEdit("edNDel", middle);
    m_phone = new QLineEdit(middle);
    m_phone->setObjectName(QStringLiteral("edNtel"));
    m_rnn = readOnlyEdit("edRNN", middle);
    m_name = readOnlyEdit("edName", middle);
    m_form = readOnlyEdit("edDoc", middle);
    m_period = readOnlyEdit("memDate", middle);
    m_currency = readOnlyEdit("edCur", middle);
    m_toPay = amountList("memSumInc", middle);
    m_toReduce = amountList("memSumDec", middle);
    // The design's widths, so that a short period or currency is never cut.
    m_period->setMinimumWidth(168);
    m_currency->setMinimumWidth(121);
    m_rnn->setMinimumWidth(145);

    grid->addWidget(label("Label2", kCaseNumber, m_case), 0, 0);
    grid->addWidget(m_case, 0, 1);
    auto *phoneLabel = label("Label9", kPhone, m_phone);
    grid->addWidget(phoneLabel, 0, 2);
    grid->addWidget(m_phone, 0, 3);
    // Never asked for here.
    phoneLabel->hide();
    m_phone->hide();
    grid->addWidget(label("Label3", kRnn, m_rnn), 1, 0);
    grid->addWidget(m_rnn, 1, 1);
    grid->addWidget(label("Label4", kName, m_name), 2, 0);
    grid->addWidget(m_name, 2, 1, 1, 3);
    grid->addWidget(label("Label5", kDocument, m_form), 3, 0);
    grid->addWidget(m_form, 3, 1);
    grid->addWidget(label("Label7", kPeriod, m_period), 3, 2);
    grid->addWidget(m_period, 3, 3);
    // The pay and reduce labels take their text ids from the view, so they are kept apart from
    // m_labels.
    m_payLabel = new QLabel(middle);
    m_payLabel->setObjectName(QStringLiteral("Label6"));
    m_payLabel->setBuddy(m_toPay);
    m_payLabel->setWordWrap(true);
    grid->addWidget(m_payLabel, 4, 0, Qt::AlignTop);
    grid->addWidget(m_toPay, 4, 1);
    grid->addWidget(label("Label8", kCurrency, m_currency), 4, 2, Qt::AlignTop);
    grid->addWidget(m_currency, 4, 3, Qt::AlignTop);
    m_reduceLabel = new QLabel(middle);
    m_reduceLabel->setObjectName(QStringLiteral("Label16"));
    m_reduceLabel->setBuddy(m_toReduce);
    grid->addWidget(m_reduceLabel, 5, 0, Qt::AlignTop);
    grid->addWidget(m_toReduce, 5, 1);
}

// The registry's entry number and budget code, where the form asks for them.
void TfmData::buildEntries(QWidget *middle, QGridLayout *grid)
{
    m_entryLabel = new QLabel(middle);
    m_entryLabel->setObjectName(QStringLiteral("Label10"));
    m_entry = new QLineEdit(middle);
    m_entry->setObjectName(QStringLiteral("edOb"));
    m_entryLabel->setBuddy(m_entry);
    grid->addWidget(m_entryLabel, 6, 0);
    grid->addWidget(m_entry, 6, 1);
    m_kbkLabel = new QLabel(middle);
    m_kbkLabel->setObjectName(QStringLiteral("Label11"));
    m_kbk = new QLineEdit(middle);
    m_kbk->setObjectName(QStringLiteral("edOsO"));
    m_kbkLabel->setBuddy(m_kbk);
    grid->addWidget(m_kbkLabel, 7, 0);
    grid->addWidget(m_kbk, 7, 1);
    // Each field of the view decides the visibility of its edit and caption and, when present,
    // their length limit and starting text.
    for (const auto &[field, edit, caption] : { std::tuple { m_view.entry, m_entry, m_entryLabel },
             std::tuple { m_view.kbkEntry, m_kbk, m_kbkLabel } }) {
        edit->setVisible(field.has_value());
        caption->setVisible(field.has_value());
        if (field) {
            edit->setMaxLength(field->maxLength);
            edit->setText(field->text);
        }
    }
}

QWidget *TfmData::buildOffices(QWidget *middle)
{
    m_offices = new QGroupBox(middle);
    m_offices->setObjectName(QStringLiteral("rgTaxCodes"));
    auto *officeLayout = new QVBoxLayout(m_offices);
    // One radio button per office, the first checked. Buttons in one group box exclude each other,
    // and a click passes the button's index to chooseOffice.
    for (int i = 0; i < m_view.offices.size(); ++i) {
        auto *item = new QRadioButton(m_view.offices.at(i), m_offices);
        item->setObjectName(QStringLiteral("office%1").arg(i));
        item->setChecked(i == 0);
        connect(item, &QRadioButton::clicked, this, [this, i] { chooseOffice(i); });
        officeLayout->addWidget(item);
    }
    // The group is hidden when the view names no office.
    m_offices->setVisible(!m_view.offices.isEmpty());
    return m_offices;
}

QWidget *TfmData::buildAmountGrid(QWidget *middle)
{
    m_grid = new QTableWidget(int(m_view.grid.size()), 3, middle);
    m_grid->setObjectName(QStringLiteral("StringGrid1"));
    m_grid->setColumnWidth(0, 160);
    m_grid->setColumnWidth(1, 100);
    m_grid->setColumnWidth(2, 100);
    m_grid->setTabKeyNavigation(true);
    // Typing starts editing, as double-clicking does. Only the date column stays editable, through
    // PayDateDelegate; amount and budget code are read-only.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::AnyKeyPressed);
    m_grid->setItemDelegateForColumn(2, new PayDateDelegate(m_grid));
    m_grid->verticalHeader()->hide();
    for (int row = 0; row < m_view.grid.size(); ++row) {
        const ReestrGridRow &line = m_view.grid.at(row);
        const QString cells[] = { line.amount, line.kbk, line.date };
        for (int column = 0; column < 3; ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            if (column < 2)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            m_grid->setItem(row, column, item);
        }
    }
    m_grid->setVisible(m_view.gridShown);
    return m_grid;
}

QWidget *TfmData::buildButtons()
{
    auto *bottom = new QWidget(this);
    auto *buttons = new QHBoxLayout(bottom);
    buttons->addStretch();
    m_ok = new QPushButton(bottom);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_cancel = new QPushButton(bottom);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *button : { m_ok, m_cancel }) {
        button->setFlat(true);
        // Not auto-default, so a focused button does not take Enter as its own press; Enter is
        // left to keyPressEvent.
        button->setAutoDefault(false);
        button->setMinimumWidth(75);
        buttons->addWidget(button);
    }
    // Nothing takes the registry further from here: OK only closes.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    return bottom;
}

void TfmData::retranslate()
{
    setWindowTitle(text(kCaption, "Информация"));
    m_label1->setText(text(kIntoRegistry, "Сейчас данные будут внесены в реестр :"));
    // A label with no text under its id shows its object name.
    for (const auto &[caption, id] : std::as_const(m_labels))
        caption->setText(GetStringOr(id, caption->objectName()));
    m_payLabel->setText(GetStringOr(m_view.payLabelId, QStringLiteral("К уплате")));
    m_reduceLabel->setText(GetStringOr(m_view.reduceLabelId, QStringLiteral("К уменьшению")));
    // Entry captions are set only for the fields the view has; the entry field's caption has no
    // fallback text.
    if (m_view.entry)
        m_entryLabel->setText(GetStringOr(m_view.entry->labelId, QString()));
    if (m_view.kbkEntry)
        m_kbkLabel->setText(GetStringOr(m_view.kbkEntry->labelId, QStringLiteral("КБК")));
    m_offices->setTitle(QStringLiteral("Выберите код НК"));
    m_offices->setToolTip(QStringLiteral("Для каждого кода НК будет сформирован отдельный реестр.\n"
                                         "Для просмотра данных одного из реестров, выберите "
                                         "соответствующий код НК."));
    m_grid->setHorizontalHeaderLabels({ text(kAmountColumn, "Сумма"), text(kKbkColumn, "КБК"),
        text(kDateColumn, "Дата уплаты") });
    m_ok->setText(QStringLiteral("ОК"));
    // The cancel text follows m_okHidden so that hideOk's renaming survives a language change.
    m_cancel->setText(m_okHidden ? QStringLiteral("Ok") : QStringLiteral("Отмена"));
}

void TfmData::showLists()
{
    m_toPay->setPlainText(m_view.toPay.join(QLatin1Char('\n')));
    m_toReduce->setPlainText(m_view.toReduce.join(QLatin1Char('\n')));
}

void TfmData::hideOk()
{
    // With OK hidden, Cancel is the only way out and carries the OK caption, though it still
    // rejects the dialog.
    m_okHidden = true;
    m_ok->hide();
    m_cancel->setText(QStringLiteral("Ok"));
}

PreparationOutcome TfmData::Check_NP()
{
    const ReestrPreparation preparation(m_books);
    // The check uses the entry edit's current text, against whichever registry kind the dialog was
    // built for.
    return m_multi ? preparation.Check_NP(*m_multi, m_entry->text())
                   : preparation.Check_NP(m_registry, m_entry->text());
}

void TfmData::chooseOffice(int index)
{
    // Does nothing for a single registry.
    if (!m_multi)
        return;
    // The view recomputes its lists for the chosen office, and only the two amount lists are
    // redrawn.
    m_view.chooseOffice(*m_multi, index);
    showLists();
}

void TfmData::keyPressEvent(QKeyEvent *event)
{
    // Both the main Return key and the keypad Enter count. Other keys, Escape among them, go to
    // QDialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter is OK's key; with OK hidden it does nothing.
        if (!m_okHidden)
            accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfmData::changeEvent(QEvent *event)
{
    // Texts are reset before the base class sees the event.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

} // namespace orva

/*
 * Holds the registration data panel and the tax committee chooser. RegistrationPanel builds
 * input-restricted fields: a common section, and a legal entity group shown only for that kind.
 * form() and setForm move values between the widgets and a RegistrationForm. A kind change is
 * refilled through switchKind, and validate runs validateRegistration, shows its message and
 * focuses the field it names. The committee code comes from a ChooseCommittee callback.
 * committeesOf makes one that loads the list from the store, shows TfmTaxCommittees and returns
 * the chosen code or an empty string.
 */
#include "ui/users/registrationpanel.h"

#include "repository/store.h"
#include "foundation/taxpayernumber.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace orva {

namespace {

// The order matches the kind combo's items: index 0 physical person, 1 legal entity, 2
// entrepreneur. form, setForm and kindChanged all map between index and kind through this array.
const char *const kKinds[] = { kPhysicalPerson, kLegalEntity, kEntrepreneur };

// Digits only, whether typed or pasted: the validator refuses any text with another character.
QLineEdit *digitsField(QWidget *parent, int maxLength)
{
    auto *edit = new QLineEdit(parent);
    edit->setMaxLength(maxLength);
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,%1}").arg(maxLength)), edit));
    return edit;
}

// A share: a number from 0 to 100 with "." or "," as decimal point.
QLineEdit *shareField(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    // Six characters fit "100.00". The pattern allows up to three digits, then up to two after "."
    // or ",", e.g. "12,5".
    edit->setMaxLength(6);
    edit->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d{0,3}([.,]\\d{0,2})?")), edit));
    return edit;
}

// A text field whose Latin and Cyrillic letters turn upper case as they are typed or pasted.
QLineEdit *upperField(QWidget *parent, int maxLength)
{
    auto *edit = new QLineEdit(parent);
    edit->setMaxLength(maxLength);
    // textEdited fires only on user input, not on setText, so setForm never triggers this and the
    // setText inside does not recurse.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString upper = upperCaseLetters(text);
        if (upper != text) {
            const int cursor = edit->cursorPosition();
            edit->setText(upper);
            // setText moves the cursor to the end, so the position is restored to let typing
            // continue mid-text.
            edit->setCursorPosition(cursor);
        }
    });
    return edit;
}

QLineEdit *dateField(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(GetStringOr(160328, QStringLiteral("дд.мм.гггг")));
    edit->setMaxLength(10);
    // Only digits and dots up to ten characters are allowed; whether the text is a real dd.mm.yyyy
    // date is not checked here.
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,10}")), edit));
    return edit;
}

} // namespace

TfmTaxCommittees::TfmTaxCommittees(const QList<TaxCommittee> &list, QWidget *parent)
    : QDialog(parent)
    , m_list(list)
    , m_table(new QTableWidget(int(list.size()), 2, this))
    , m_search(new QLineEdit(this))
{
    setWindowTitle(GetStringOr(160329, QStringLiteral("Налоговые органы")));
    m_table->setHorizontalHeaderLabels({ GetStringOr(1031, QStringLiteral("Код")),
        GetStringOr(383, QStringLiteral("Наименование")) });
    for (int i = 0; i < list.size(); ++i) {
        for (int column = 0; column < 2; ++column) {
            auto *item = new QTableWidgetItem(column == 0 ? list[i].code : list[i].name);
            // Without the editable flag the cells can be selected but not changed.
            item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            m_table->setItem(i, column, item);
        }
    }
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->resizeColumnToContents(0);
    // The first row is selected up front, so OK works at once on a non-empty list.
    if (!list.isEmpty())
        m_table->selectRow(0);
    m_search->setPlaceholderText(GetStringOr(717, QStringLiteral("Поиск")));
    // Each change moves to the first entry whose code or name begins with the text.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // A leading digit searches the code column, anything else the name column. If no entry
        // matches (row below 0), the selection stays where it was.
        const int column = !text.isEmpty() && text.front().isDigit() ? 0 : 1;
        const int row = findTaxCommittee(m_list, column, text);
        if (row >= 0)
            m_table->selectRow(row);
    });
    // A double-click goes through the overridden accept, so it closes only when a code is
    // selected.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &TfmTaxCommittees::accept);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(GetStringOr(160330, QStringLiteral("Выбрать")));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)
        ->setText(GetStringOr(160212, QStringLiteral("Отмена")));
    connect(buttons, &QDialogButtonBox::accepted, this, &TfmTaxCommittees::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_search);
    layout->addWidget(m_table);
    layout->addWidget(buttons);
    setTabOrder(m_search, m_table);
    setTabOrder(m_table, buttons);
    m_search->setFocus();
    resize(560, 420);
}

QString TfmTaxCommittees::chosenCode() const
{
    const QList<QTableWidgetItem *> items = m_table->selectedItems();
    // Table rows are filled in list order and never sorted, so the item's row indexes m_list.
    // value gives an empty entry for a row out of range.
    return items.isEmpty() ? QString() : m_list.value(items.first()->row()).code;
}

void TfmTaxCommittees::accept()
{
    // With no selection or an empty code the dialog stays open.
    if (!chosenCode().isEmpty())
        QDialog::accept();
}

RegistrationPanel::RegistrationPanel(const TUserInfo &user, QWidget *parent)
    : QWidget(parent)
    , m_user(user)
    , m_kind(new QComboBox(this))
    , m_rnn(digitsField(this, 12))
    , m_rnnWarning(new QLabel(this))
    , m_ncCode(digitsField(this, 4))
    , m_name(upperField(this, 99))
    , m_date(dateField(this))
    , m_number(upperField(this, 50))
    , m_head(upperField(this, 50))
    , m_accountant(upperField(this, 50))
    , m_responsible(upperField(this, 50))
    , m_legal(new QGroupBox(GetStringOr(160331, QStringLiteral("Юридическое лицо")), this))
    , m_okpo(digitsField(m_legal, 12))
    , m_oked { digitsField(m_legal, 5), digitsField(m_legal, 5), digitsField(m_legal, 5) }
    , m_shares { shareField(m_legal), shareField(m_legal), shareField(m_legal) }
    , m_vatSeries(digitsField(m_legal, 5))
    , m_vatNumber(digitsField(m_legal, 7))
    , m_vatDate(dateField(m_legal))
    , m_branch(new QComboBox(m_legal))
    , m_message(new QLabel(this))
{
    m_kind->addItems({ GetStringOr(160332, QStringLiteral("Физическое лицо")),
        GetStringOr(160331, QStringLiteral("Юридическое лицо")),
        GetStringOr(160333, QStringLiteral("Индивидуальный предприниматель")) });
    // The blank first entry has no data, so form() gives an empty branch for it, and setForm falls
    // back to it for an unknown branch.
    m_branch->addItem(QString());
    for (int i = 0; i < kBranchKinds.size(); ++i) {
        static const char16_t *const fallback[] = { u"Головное предприятие", u"Филиал",
            u"Структурное подразделение", u"Представительство" };
        m_branch->addItem(
            GetStringOr(kBranchKindTexts[i], QString::fromUtf16(fallback[i])), kBranchKinds[i]);
    }
    // The four-digit code field is as wide as six zeros plus padding, leaving room beside the
    // "..." button.
    m_ncCode->setMaximumWidth(
        m_ncCode->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 16);
    m_rnnWarning->setStyleSheet(QStringLiteral("color: #b06000"));
    m_rnnWarning->hide();
    m_message->setStyleSheet(QStringLiteral("color: #b00020"));
    m_message->setWordWrap(true);
    m_message->hide();
    auto *committeeButton = new QToolButton(this);
    committeeButton->setText(QStringLiteral("..."));
    connect(committeeButton, &QToolButton::clicked, this, &RegistrationPanel::chooseCommittee);
    // editingFinished fires on Enter or when focus leaves, so the check does not run on each
    // keystroke.
    connect(m_rnn, &QLineEdit::editingFinished, this, &RegistrationPanel::checkRnn);

    auto *ncRow = new QHBoxLayout;
    ncRow->addWidget(m_ncCode);
    ncRow->addWidget(committeeButton);
    ncRow->addStretch();
    auto *common = new QFormLayout;
    common->addRow(GetStringOr(160334, QStringLiteral("Вид налогоплательщика:")), m_kind);
    common->addRow(GetStringOr(160324, QStringLiteral("РНН:")), m_rnn);
    // The warning row has no label and sits right under the RNN field.
    common->addRow(QString(), m_rnnWarning);
    common->addRow(GetStringOr(160335, QStringLiteral("Код налогового органа:")), ncRow);
    common->addRow(GetStringOr(160336, QStringLiteral("Наименование:")), m_name);
    common->addRow(GetStringOr(160337, QStringLiteral("Дата регистрации:")), m_date);
    common->addRow(GetStringOr(160338, QStringLiteral("Номер свидетельства:")), m_number);
    common->addRow(GetStringOr(160339, QStringLiteral("Руководитель:")), m_head);
    common->addRow(GetStringOr(160340, QStringLiteral("Главный бухгалтер:")), m_accountant);
    common->addRow(GetStringOr(160341, QStringLiteral("Ответственное лицо:")), m_responsible);

    auto *legal = new QGridLayout(m_legal);
    legal->addWidget(new QLabel(GetStringOr(160342, QStringLiteral("ОКПО:")), m_legal), 0, 0);
    legal->addWidget(m_okpo, 0, 1);
    legal->addWidget(new QLabel(GetStringOr(160343, QStringLiteral("Вид:")), m_legal), 0, 2);
    legal->addWidget(m_branch, 0, 3);
    static const char16_t *const activity[]
        = { u"Вид деятельности A:", u"Вид деятельности B:", u"Вид деятельности C:" };
    for (int i = 0; i < 3; ++i) {
        legal->addWidget(
            new QLabel(GetStringOr(160344 + i, QString::fromUtf16(activity[i])), m_legal), i + 1,
            0);
        legal->addWidget(m_oked[i], i + 1, 1);
        legal->addWidget(
            new QLabel(GetStringOr(160347, QStringLiteral("Доля, %:")), m_legal), i + 1, 2);
        legal->addWidget(m_shares[i], i + 1, 3);
    }
    legal->addWidget(
        new QLabel(GetStringOr(160348, QStringLiteral("Свидетельство НДС: серия")), m_legal), 4, 0);
    legal->addWidget(m_vatSeries, 4, 1);
    legal->addWidget(new QLabel(GetStringOr(160349, QStringLiteral("номер")), m_legal), 4, 2);
    legal->addWidget(m_vatNumber, 4, 3);
    legal->addWidget(new QLabel(GetStringOr(160350, QStringLiteral("дата выдачи")), m_legal), 5, 0);
    legal->addWidget(m_vatDate, 5, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(common);
    layout->addWidget(m_legal);
    layout->addWidget(m_message);
    layout->addStretch();

    // The Tab order runs through the common fields first, then the legal group row by row, pairing
    // each activity code with its share.
    QList<QWidget *> order { m_kind, m_rnn, m_ncCode, committeeButton, m_name, m_date, m_number,
        m_head, m_accountant, m_responsible, m_okpo, m_branch };
    for (int i = 0; i < 3; ++i)
        order << m_oked[i] << m_shares[i];
    order << m_vatSeries << m_vatNumber << m_vatDate;
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The fields are filled before the kind signal is connected, so this first fill does not run
    // kindChanged.
    setForm(registrationFormOf(user));
    connect(m_kind, &QComboBox::currentIndexChanged, this, &RegistrationPanel::kindChanged);
}

RegistrationPanel::ChooseCommittee RegistrationPanel::committeesOf(const TStore &store)
{
    // The lambda captures the store by reference, so the store must outlive every use of the
    // returned callback.
    return [&store](QWidget *parent) {
        QList<TaxCommittee> list;
        try {
            list = LoadTaxCommittees(store);
        } catch (const OrvaError &error) {
            // A failed load shows a warning and returns empty, which leaves the code field
            // unchanged.
            QMessageBox::warning(
                parent, GetStringOr(160329, QStringLiteral("Налоговые органы")), error.message());
            return QString();
        }
        TfmTaxCommittees dialog(list, parent);
        return dialog.exec() == QDialog::Accepted ? dialog.chosenCode() : QString();
    };
}

RegistrationForm RegistrationPanel::form() const
{
    RegistrationForm form;
    // qBound turns an index of -1 (no current item) into 0, the physical person.
    form.kind = QString::fromLatin1(kKinds[qBound(0, m_kind->currentIndex(), 2)]);
    form.rnn = m_rnn->text();
    form.ncCode = m_ncCode->text();
    form.name = m_name->text();
    form.date = m_date->text();
    form.number = m_number->text();
    form.head = m_head->text();
    form.accountant = m_accountant->text();
    form.responsible = m_responsible->text();
    form.okpo = m_okpo->text();
    for (int i = 0; i < 3; ++i) {
        form.oked[i] = m_oked[i]->text();
        form.shares[i] = m_shares[i]->text();
    }
    form.vatSeries = m_vatSeries->text();
    form.vatNumber = m_vatNumber->text();
    form.vatDate = m_vatDate->text();
    form.branch = m_branch->currentData().toString();
    return form;
}

void RegistrationPanel::setForm(const RegistrationForm &form)
{
    // The blocker stops setCurrentIndex from calling kindChanged, which itself calls setForm and
    // would recurse.
    const QSignalBlocker blocker(m_kind);
    for (int i = 0; i < 3; ++i) {
        // A kind that matches none of the three leaves the combo's index as it was.
        if (form.kind == QLatin1String(kKinds[i]))
            m_kind->setCurrentIndex(i);
    }
    m_rnn->setText(form.rnn);
    m_ncCode->setText(form.ncCode);
    m_name->setText(form.name);
    m_date->setText(form.date);
    m_number->setText(form.number);
    m_head->setText(form.head);
    m_accountant->setText(form.accountant);
    m_responsible->setText(form.responsible);
    m_okpo->setText(form.okpo);
    for (int i = 0; i < 3; ++i) {
        m_oked[i]->setText(form.oked[i]);
        m_shares[i]->setText(form.shares[i]);
    }
    m_vatSeries->setText(form.vatSeries);
    m_vatNumber->setText(form.vatNumber);
    m_vatDate->setText(form.vatDate);
    // findData returns -1 for an unknown branch; qMax maps it to 0, the blank entry.
    m_branch->setCurrentIndex(qMax(0, m_branch->findData(form.branch)));
    // Visibility follows form.kind, so an unknown kind also hides the legal group.
    m_legal->setVisible(form.kind == QLatin1String(kLegalEntity));
}

void RegistrationPanel::kindChanged()
{
    // switchKind gets the current values, the stored user and the newly chosen kind; its result
    // refills every field.
    setForm(switchKind(form(), m_user, QString::fromLatin1(kKinds[m_kind->currentIndex()])));
}

void RegistrationPanel::chooseCommittee()
{
    if (!m_chooseCommittee)
        return;
    const QString code = m_chooseCommittee(this);
    if (!code.isEmpty())
        m_ncCode->setText(code);
}

void RegistrationPanel::checkRnn()
{
    // A warning only: the value stays, and OK checks the length.
    const bool bad = !m_rnn->text().isEmpty() && !IsValidTaxpayerNumber(m_rnn->text());
    // The text is always refreshed, but it is shown only when the field is non-empty and fails the
    // taxpayer number check.
    m_rnnWarning->setText(
        GetStringOr(kInvalidRnnText, QStringLiteral("Неверный РНН: ")) + m_rnn->text());
    m_rnnWarning->setVisible(bad);
}

// Maps the field a check names to its edit. None has no edit, so validate then focuses nothing.
QLineEdit *RegistrationPanel::field(RegistrationField which) const
{
    using F = RegistrationField;
    switch (which) {
    case F::Rnn:
        return m_rnn;
    case F::NcCode:
        return m_ncCode;
    case F::Name:
        return m_name;
    case F::Date:
        return m_date;
    case F::Number:
        return m_number;
    case F::Okpo:
        return m_okpo;
    case F::Oked1:
        return m_oked[0];
    case F::Oked2:
        return m_oked[1];
    case F::Oked3:
        return m_oked[2];
    case F::Share1:
        return m_shares[0];
    case F::Share2:
        return m_shares[1];
    case F::Share3:
        return m_shares[2];
    case F::VatSeries:
        return m_vatSeries;
    case F::VatNumber:
        return m_vatNumber;
    case F::VatDate:
        return m_vatDate;
    case F::None:
        break;
    }
    return nullptr;
}

bool RegistrationPanel::validate(const QDate &today)
{
    // The date comes from the caller, so the dialogs decide which day counts as today.
    const RegistrationCheck check = validateRegistration(form(), today);
    m_message->setText(check.message);
    // The message is hidden again once the check passes.
    m_message->setVisible(!check.ok());
    if (QLineEdit *at = field(check.field))
        at->setFocus();
    return check.ok();
}

} // namespace orva

/*
 * Turns document elements into Qt widgets bound to one cell (sheet, row) of the document model.
 * BoundView joins each widget to its element and the presenter: it registers with the element for
 * its lifetime, works out enablement from the element's flags and the presenter's locks, and
 * routes values through EnterValue or SetValue. Each concrete view filters its input and loads the
 * model value in refresh under m_loading, so its own change handlers can ignore that load. Each
 * view also reports focus entry and exit to the presenter. createElementView picks the view class
 * from the element type.
 */
#include "ui/views/elementviews.h"

#include "document/baseelement.h"
#include "document/checkelements.h"
#include "document/currencyelement.h"
#include "document/dateelement.h"
#include "document/documentdata.h"
#include "document/numericelement.h"
#include "document/page.h"
#include "document/textelements.h"
#include "foundation/texts/resourcestr.h"
#include "repository/referencebook.h"
#include "repository/referencetablemodel.h"
#include "repository/store.h"
#include "ui/models/coupledmarks.h"
#include "ui/views/inputrules.h"
#include "ui/views/showcontroler.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QTableView>

namespace orva {

namespace {

// Resource string id of the caption that enter puts before a check message.
constexpr int kMessageCaption = 217;

// Answers false only for a key that types a character, so a caller may then read
// event->text().at(0) without a check.
bool isEditKey(const QKeyEvent *event)
{
    // Keys that type nothing (moves, deletes, shortcuts) pass every filter.
    return event->text().isEmpty() || event->key() == Qt::Key_Backspace
        || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
        || event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab
        || event->modifiers().testFlag(Qt::ControlModifier);
}

// Every view gets this font through place; LabelView alone may change its size and style.
QFont viewFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    return font;
}

// Loaded once: a page of rows shows it hundreds of times.
const QIcon &dropDownIcon(const QWidget &widget)
{
    // The pixmap is taken from the style of the first widget that asks; later calls return it
    // whatever widget they pass.
    static const QIcon icon(widget.style()->standardIcon(QStyle::SP_ArrowDown).pixmap(16, 16));
    return icon;
}

// Common set-up for every view: the shared font, readable disabled colours, and names taken from
// the element and the view.
void place(QWidget &widget, const BoundView &view)
{
    widget.setFont(viewFont());
    // A field the user cannot change (a calculated amount, a locked one) reads as a value on a
    // read-only ground, not as faded grey text.
    QPalette colours = widget.palette();
    for (const QPalette::ColorRole role :
        { QPalette::Text, QPalette::WindowText, QPalette::ButtonText })
        colours.setColor(QPalette::Disabled, role, colours.color(QPalette::Active, role));
    colours.setColor(
        QPalette::Disabled, QPalette::Base, colours.color(QPalette::Active, QPalette::Window));
    widget.setPalette(colours);
    // The object name is the bare element tag, so views of one element in several rows share it;
    // the accessible name adds the row through caption().
    widget.setObjectName(view.element().tag());
    widget.setAccessibleName(view.caption());
}

} // namespace

// ---------------------------------------------------------------------------------------------

BoundView::BoundView(TShowControler &presenter, BaseElement &element, int sheet, int row,
    QWidget &widget, EnableRule rule)
    : m_presenter(presenter)
    , m_element(element)
    , m_sheet(sheet)
    , m_row(row)
    , m_widget(widget)
    , m_rule(rule)
{
    // Registered with the element for the view's whole life; the destructor removes it, so the
    // element is not left pointing at a destroyed view.
    m_element.AddView(this);
}

BoundView::~BoundView()
{
    m_element.RemoveView(this);
}

QString BoundView::caption() const
{
    // Rows above zero add the row number, e.g. an element "Total" in row 3 gives "Total, 3"; row 0
    // or a negative row gives the bare name.
    if (m_row > 0)
        return QStringLiteral("%1, %2").arg(m_element.name()).arg(m_row);
    return m_element.name();
}

bool BoundView::baseEnabled() const
{
    // The rule picks which flags count: Edit also honours the presenter's identity lock, List
    // ignores that lock, ShownOnly checks only view-only, and Always is on.
    switch (m_rule) {
    case EnableRule::Edit:
        return !m_element.isReadOnly() && !m_element.isViewOnly()
            && !m_presenter.IsIdentityLocked(m_element);
    case EnableRule::List:
        return !m_element.isReadOnly() && !m_element.isViewOnly();
    case EnableRule::ShownOnly:
        return !m_element.isViewOnly();
    case EnableRule::Always:
        return true;
    }
    // Reached only for a value outside the enum.
    return true;
}

void BoundView::applyEnabled()
{
    // The presenter's row lock disables the widget under every rule, Always included.
    m_widget.setEnabled(baseEnabled() && !m_presenter.isRowLocked(m_element, m_sheet, m_row));
}

void BoundView::deleteRow(int)
{
    // The model deleted a row; the page is rebuilt by whoever deleted it.
}

void BoundView::setEnableState(ViewEnableState state)
{
    // Every editing view follows the message alike: a list, a look-up or an edit with a button
    // is no less an identity field than a number is.
    if (m_rule == EnableRule::Always)
        return;
    bool enabled = false;
    // Enabled re-enables only views that are not view-only, while EditableAgain re-enables all but
    // identity-locked ones, view-only ones included.
    switch (state) {
    case ViewEnableState::Disabled:
        enabled = false;
        break;
    case ViewEnableState::Enabled:
        enabled = !m_element.isViewOnly();
        break;
    case ViewEnableState::EditableAgain:
        enabled = !m_presenter.IsIdentityLocked(m_element);
        break;
    }
    // As in applyEnabled, a row lock still disables the widget.
    m_widget.setEnabled(enabled && !m_presenter.isRowLocked(m_element, m_sheet, m_row));
}

// Shows the refusal and answers false, so enter can return it directly.
bool BoundView::refuse(const QString &error)
{
    m_presenter.prompts().information(&m_widget, error);
    return false;
}

bool BoundView::enter(const QString &text)
{
    // The element decides: a refusal is shown and nothing refreshes; a stored value may bring a
    // notice dialog and a check message for the presenter's text line.
    const ValueEntry entry = m_element.EnterValue(m_sheet, m_row, text);
    if (!entry.stored())
        return refuse(entry.refusal);
    if (!entry.notice.isEmpty())
        m_presenter.prompts().information(&m_widget, entry.notice);
    // m_messageShown lets a clean entry clear the text line only when this view had filled it.
    if (!entry.checkMessage.isEmpty()) {
        m_presenter.showTextMessage(TResourceStr::instance().GetString(kMessageCaption)
            + QStringLiteral(": ") + m_element.name() + QLatin1Char(' ') + entry.checkMessage);
        m_messageShown = true;
    } else if (m_messageShown) {
        m_presenter.showTextMessage({});
        m_messageShown = false;
    }
    // An unchanged value in another spelling ("007" for "7") refreshes nothing by itself.
    refresh();
    return true;
}

// Writes straight to the element, skipping EnterValue's refusals and messages; the check and radio
// click handlers use it.
void BoundView::store(const QString &text)
{
    m_element.SetValue(m_sheet, m_row, text);
}

void BoundView::entered()
{
    m_presenter.viewEntered(*this);
}

void BoundView::left(Qt::FocusReason reason)
{
    m_presenter.viewLeft(*this, reason);
}

// ---------------------------------------------------------------------------------------------

NumericView::NumericView(
    TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent)
    : QLineEdit(parent)
    , BoundView(presenter, element, sheet, row, *this, EnableRule::Edit)
{
    place(*this, *this);
    // The cast relies on createElementView choosing this view only for numeric elements.
    const auto &numeric = static_cast<const NumericElement &>(element);
    // A length of zero or less keeps the line edit's default maximum.
    if (numeric.length() > 0)
        setMaxLength(numeric.length());
    // Pasted text keeps the digits only, as typed text does.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        QString digits;
        for (QChar c : text) {
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
                digits.append(c);
        }
        // Rewrites only when a non-digit was removed, e.g. pasting "1 200" leaves "1200"; setText
        // does not emit textEdited, so this handler does not run again.
        if (digits != text)
            setText(digits);
    });
    refresh();
}

void NumericView::refresh()
{
    // m_loading marks the text as coming from the model; end(false) puts the caret after the text
    // without a selection.
    m_loading = true;
    setText(element().GetValue(sheet(), row()));
    end(false);
    m_loading = false;
}

void NumericView::keyPressEvent(QKeyEvent *event)
{
    // Only a key that types something other than a digit is swallowed; moves, deletes and
    // shortcuts reach the line edit.
    if (!isEditKey(event)) {
        const QChar c = event->text().at(0);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return;
    }
    QLineEdit::keyPressEvent(event);
}

bool NumericView::commit()
{
    return enter(text());
}

void NumericView::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    entered();
}

void NumericView::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    left(event->reason());
}

// ---------------------------------------------------------------------------------------------

CurrencyView::CurrencyView(
    TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent)
    : QLineEdit(parent)
    , BoundView(presenter, element, sheet, row, *this, EnableRule::Edit)
{
    place(*this, *this);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const auto &currency = static_cast<const CurrencyElement &>(element);
    // The length text is parsed once; m_digitsOnly follows the element's noformated flag and is
    // passed to every edit check.
    m_length = std::make_unique<CurrencyLength>(CurrencyLength::parse(currency.lengthText()));
    m_digitsOnly = currency.noformated();
    connect(this, &QLineEdit::textEdited, this, &CurrencyView::onEdited);
    refresh();
}

CurrencyView::~CurrencyView() = default;

void CurrencyView::onEdited(const QString &edited)
{
    // afterEdit derives the text to keep from the last accepted text and the new edit. A result no
    // shorter than the last accepted text that holds any digit sets m_digitTyped, which
    // focusInEvent resets.
    const QString result = currencyinput::afterEdit(m_accepted, edited, *m_length, m_digitsOnly);
    if (result.size() >= m_accepted.size()) {
        for (QChar c : result) {
            if (c.isDigit()) {
                m_digitTyped = true;
                break;
            }
        }
    }
    if (result != edited) {
        const int caret = cursorPosition();
        setText(result);
        // The caret moves back by the number of characters dropped, kept within the text: caret 6
        // in a 6-character edit cut to 5 lands at 5.
        setCursorPosition(
            qBound(0, caret - int(edited.size() - result.size()), int(result.size())));
    }
    // Stored even when unchanged, as the base for the next edit.
    m_accepted = result;
}

void CurrencyView::refresh()
{
    m_loading = true;
    setText(element().GetValue(sheet(), row()));
    // The model value becomes the accepted base, so the first edit after loading is checked
    // against it.
    m_accepted = text();
    end(false);
    m_loading = false;
}

bool CurrencyView::commit()
{
    // A text typed half-way ("-", "12.") is cleared here; the element does the rest.
    const QString value = currencyinput::normalized(text(), *m_length);
    // The normalized text replaces both the field and the accepted base before it is entered.
    if (value != text()) {
        setText(value);
        m_accepted = value;
    }
    return enter(value);
}

void CurrencyView::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // Reset on each focus entry; the whole text is then selected so typing replaces it.
    m_digitTyped = false;
    entered();
    selectAll();
}

void CurrencyView::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    left(event->reason());
}

// ---------------------------------------------------------------------------------------------

DateView::DateView(
    TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent)
    : QLineEdit(parent)
    , BoundView(presenter, element, sheet, row, *this, EnableRule::Edit)
{
    place(*this, *this);
    // Each 9 is a required digit, matching the dd.MM.yyyy text that the calendar writes.
    setInputMask(QStringLiteral("99.99.9999"));
    QAction *calendar = addAction(dropDownIcon(*this), QLineEdit::TrailingPosition);
    calendar->setToolTip(QStringLiteral("…"));
    connect(calendar, &QAction::triggered, this, &DateView::pickDate);
    // Registration orders are read, not filled: their dates stay readable and explain
    // themselves on hover.
    m_registrationOrder = element.document().type() == QLatin1String("rn-reg-order");
    // For these documents the help option becomes the tooltip when it is a number with a resource
    // string.
    if (m_registrationOrder) {
        bool isId = false;
        const int id = element.options().help.trimmed().toInt(&isId);
        if (isId && TResourceStr::instance().hasString(id))
            setToolTip(TResourceStr::instance().GetString(id));
    }
    refresh();
}

// A view-only date of a registration order ends enabled but read-only, so its text and tooltip
// stay readable; other dates keep the base rule.
void DateView::applyEnabled()
{
    BoundView::applyEnabled();
    if (m_registrationOrder && element().isViewOnly()) {
        setEnabled(true);
        setReadOnly(true);
    }
}

void DateView::pickDate()
{
    // Each pick makes a new popup that deletes itself on close; a valid current date is
    // preselected.
    auto *popup = new QCalendarWidget(this);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setWindowFlags(Qt::Popup);
    const QDate current = parseElementDate(text());
    if (current.isValid())
        popup->setSelectedDate(current);
    connect(popup, &QCalendarWidget::clicked, this, [this, popup](QDate date) {
        // Only the field's text changes here; nothing is entered into the element by the pick.
        setText(date.toString(QStringLiteral("dd.MM.yyyy")));
        popup->close();
    });
    // Placed just below the field's bottom-left corner.
    popup->move(mapToGlobal(QPoint(0, height())));
    popup->show();
}

void DateView::refresh()
{
    // Unlike the other line views the caret is not moved here; focusInEvent puts it at the start
    // of an empty mask.
    m_loading = true;
    setText(element().GetValue(sheet(), row()));
    m_loading = false;
}

bool DateView::commit()
{
    // An unfilled mask is entered as an empty value rather than as the mask's dots and blanks.
    return enter(isEmptyDateText(text()) ? QString() : text());
}

void DateView::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    // An empty mask is typed from its first place.
    if (isEmptyDateText(text()))
        setCursorPosition(0);
    entered();
}

void DateView::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    left(event->reason());
}

// ---------------------------------------------------------------------------------------------

StringView::StringView(
    TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent)
    : QLineEdit(parent)
    , BoundView(presenter, element, sheet, row, *this, EnableRule::Edit)
{
    place(*this, *this);
    const auto &string = static_cast<const StringElement &>(element);
    // A length of zero or less keeps the default maximum.
    if (string.length() > 0)
        setMaxLength(string.length());
    // Typed and pasted letters alike, Cyrillic and Kazakh ones included.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        const QString upper = text.toUpper();
        if (upper != text) {
            const int caret = cursorPosition();
            setText(upper);
            // The caret is put back because setText would otherwise move it to the end.
            setCursorPosition(caret);
        }
    });
    refresh();
}

void StringView::refresh()
{
    m_loading = true;
    setText(element().GetValue(sheet(), row()));
    end(false);
    m_loading = false;
}

bool StringView::commit()
{
    return enter(text());
}

void StringView::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    entered();
}

void StringView::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    left(event->reason());
}

// ---------------------------------------------------------------------------------------------

ComboEditView::ComboEditView(
    TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent)
    : QLineEdit(parent)
    , BoundView(presenter, element, sheet, row, *this, EnableRule::ShownOnly)
{
    place(*this, *this);
    // Read-only text with a drop-down icon; its text is set once here from the element, and the
    // ShownOnly rule enables it unless the element is view-only.
    setReadOnly(true);
    addAction(dropDownIcon(*this), QLineEdit::TrailingPosition);
    setText(element.GetValue(sheet, row));
}

void ComboEditView::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    entered();
}

void ComboEditView::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    left(event->reason());
}

// ---------------------------------------------------------------------------------------------

CheckView::CheckView(
    TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent)
    : QCheckBox(parent)
    , BoundView(presenter, element, sheet, row, *this, EnableRule::Edit)
    , m_app(element.elementType() == ElementType::ApplicationCheck)
{
    place(*this, *this);
    // Only a click or Space is a change; focus moves never are.
    connect(this, &QCheckBox::clicked, this, &CheckView::onClicked);
    refresh();
}

void CheckView::refresh()
{
    m_loading = true;
    // Only the text "1" counts as ticked; any other value shows unticked.
    setChecked(element().GetValue(sheet(), row()) == QLatin1String("1"));
    m_loading = false;
}

void CheckView::onClicked(bool checked)
{
    // A click writes through store at once, then CoupledMarks::apply runs with the new state;
    // nothing is done while the model value is loading.
    if (m_loading)
        return;
    store(checked ? QStringLiteral("1") : QStringLiteral("0"));
    CoupledMarks::apply(element(), checked);
}

bool CheckView::commit()
{
    // Unchanged values are not stored again, so tabbing through changes nothing.
    return enter(isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
}

void CheckView::paintEvent(QPaintEvent *event)
{
    if (!m_app) {
        QCheckBox::paintEvent(event);
        return;
    }
    // The appendix box: a frame the size of the element showing its mark when ticked.
    QPainter painter(this);
    // Focus inverts the box: black fill with a white frame and mark.
    painter.fillRect(rect(), hasFocus() ? QColor(Qt::black) : QColor(Qt::white));
    painter.setPen(hasFocus() ? Qt::white : Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (isChecked()) {
        const QString mark = static_cast<const ApplicationCheckElement &>(element()).checkValue();
        // An element with no check value shows "X".
        painter.drawText(rect(), Qt::AlignCenter, mark.isEmpty() ? QStringLiteral("X") : mark);
    }
}

void CheckView::focusInEvent(QFocusEvent *event)
{
    QCheckBox::focusInEvent(event);
    entered();
}

void CheckView::focusOutEvent(QFocusEvent *event)
{
    QCheckBox::focusOutEvent(event);
    left(event->reason());
}

// ---------------------------------------------------------------------------------------------

RadioView::RadioView(
    TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent)
    : QRadioButton(parent)
    , BoundView(presenter, element, sheet, row, *this, EnableRule::Edit)
{
    place(*this, *this);
    // The model keeps a group exclusive and refreshes the other buttons.
    setAutoExclusive(false);
    connect(this, &QRadioButton::clicked, this, &RadioView::onClicked);
    refresh();
}

void RadioView::refresh()
{
    m_loading = true;
    // Only "1" shows the button as checked, as for CheckView.
    setChecked(element().GetValue(sheet(), row()) == QLatin1String("1"));
    m_loading = false;
}

namespace {

// "@page.tag" names a field of the same page, "@code.tag" (any first character) one of page
// `code` of the document.
BaseElement *namedElement(const BaseElement &from, const QString &name)
{
    const QString scope = name.section(QLatin1Char('.'), 0, 0);
    const QString tag = name.section(QLatin1Char('.'), 1);
    // A name without a dot, or with an empty part, finds nothing, e.g. "@page" alone.
    if (scope.isEmpty() || tag.isEmpty())
        return nullptr;
    if (scope == QLatin1String("@page"))
        return from.page().FindElement(tag);
    // The first character is dropped: "@F01.date" looks up tag "date" on page "F01".
    return from.document().FindElement(scope.mid(1), tag);
}

} // namespace

void RadioView::onClicked(bool checked)
{
    if (m_loading)
        return;
    const auto &radio = static_cast<const RadioElement &>(element());
    // Only period kinds 1 and 2 fill the start; the date is read from sheet 1, row -1 of the
    // source and written to the same cell of the target.
    if (checked && (radio.ptype() == 1 || radio.ptype() == 2)) {
        // Choosing the period kind fills the start of the next period from a date field.
        const BaseElement *source = namedElement(element(), radio.getvalue());
        BaseElement *target = namedElement(element(), radio.setvalue());
        if (source && target) {
            const QString start
                = nextPeriodStart(parseElementDate(source->GetValue(1, -1)), radio.ptype());
            // An empty result from nextPeriodStart leaves the target unchanged.
            if (!start.isEmpty())
                target->SetValue(1, -1, start);
        }
    }
    // The button's own value is stored after the period fill, then CoupledMarks::applyPeriodKind
    // runs with the new state.
    store(checked ? QStringLiteral("1") : QStringLiteral("0"));
    CoupledMarks::applyPeriodKind(element(), checked);
}

void RadioView::focusInEvent(QFocusEvent *event)
{
    QRadioButton::focusInEvent(event);
    entered();
}

void RadioView::focusOutEvent(QFocusEvent *event)
{
    QRadioButton::focusOutEvent(event);
    left(event->reason());
}

// ---------------------------------------------------------------------------------------------

ComboBoxView::ComboBoxView(
    TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent)
    : QComboBox(parent)
    , BoundView(presenter, element, sheet, row, *this, EnableRule::List)
{
    place(*this, *this);
    addItems(static_cast<const ComboBoxElement &>(element).items());
    // A VAT rate may be typed: digits and one decimal point.
    if (element.options().checkProc.trimmed() == QLatin1String("#stavka_nds")) {
        // Only the VAT rate check makes the box editable; its validator accepts "12", "12.5" or
        // ".5" but not a second point.
        setEditable(true);
        lineEdit()->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), this));
    }
    const QString value = element.GetValue(sheet, row);
    const int index = findText(value, Qt::MatchExactly);
    // A value outside the list becomes the first item, unless the document may not change.
    if (index < 0 && count() > 0 && !element.isViewOnly() && !element.document().isReadOnly())
        element.SetValue(sheet, row, itemText(0));
    refresh();
}

void ComboBoxView::refresh()
{
    m_loading = true;
    const int index = findText(element().GetValue(sheet(), row()), Qt::MatchExactly);
    // A value missing from the list shows the first item but leaves the model unchanged.
    setCurrentIndex(index < 0 ? 0 : index);
    m_loading = false;
}

void ComboBoxView::keyPressEvent(QKeyEvent *event)
{
    // A non-editable box swallows typed characters, so typing cannot jump to another item; an
    // editable box passes every key on to its validator.
    if (!isEditable() && !isEditKey(event))
        return;
    QComboBox::keyPressEvent(event);
}

bool ComboBoxView::commit()
{
    return enter(currentText());
}

void ComboBoxView::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    entered();
}

void ComboBoxView::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    left(event->reason());
}

// ---------------------------------------------------------------------------------------------

LookupComboBoxView::LookupComboBoxView(
    TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent)
    : QComboBox(parent)
    , BoundView(presenter, element, sheet, row, *this, EnableRule::List)
{
    place(*this, *this);
    const auto &lookup = static_cast<const LookupComboBoxElement &>(element);
    auto *model = new ReferenceTableModel(lookup.book(), this);
    setModel(model);
    // A negative index for an unknown key field falls back to column 0.
    m_keyColumn = qMax(0, lookup.book().columnIndex(lookup.keyfield()));
    setModelColumn(m_keyColumn);
    // The popup is a row-selecting table without row numbers, each column 300 pixels wide.
    auto *table = new QTableView(this);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setDefaultSectionSize(300);
    setView(table);
    view()->setMinimumWidth(300);
    refresh();
    // A key found in the book is stored again as the book spells it.
    if (currentIndex() >= 0 && !element.isViewOnly() && !element.document().isReadOnly())
        element.SetValue(sheet, row, selectedKey());
    if (hasInitField()) {
        // The first init-field pass after construction sets only the row lock, so a stored target
        // value survives opening the page; the view is also handed to the presenter as deferred.
        m_skipNextChange = true;
        connect(this, &QComboBox::activated, this, [this](int) { applyInitField(); });
        presenter.addDeferredLookup(this);
    }
}

bool LookupComboBoxView::hasInitField() const
{
    return !static_cast<const LookupComboBoxElement &>(element()).initfield().isEmpty();
}

QString LookupComboBoxView::selectedKey() const
{
    // No current row gives an empty key, which commit then enters.
    if (currentIndex() < 0)
        return {};
    return model()->index(currentIndex(), m_keyColumn).data().toString();
}

void LookupComboBoxView::refresh()
{
    m_loading = true;
    const auto &lookup = static_cast<const LookupComboBoxElement &>(element());
    const QString value = element().GetValue(sheet(), row());
    // An empty value clears the selection; otherwise the element maps the value to a row.
    setCurrentIndex(value.isEmpty() ? -1 : lookup.rowOf(value));
    m_loading = false;
}

void LookupComboBoxView::applyInitField()
{
    const auto &lookup = static_cast<const LookupComboBoxElement &>(element());
    const QString &name = lookup.initfield();
    BaseElement *target = nullptr;
    // As in namedElement, except that "@page.tag" goes through the document with this page's code,
    // and a name without "@" is a tag of this page.
    if (name.startsWith(QLatin1Char('@'))) {
        const QString pageCode = name.mid(1).section(QLatin1Char('.'), 0, 0);
        target = element().document().FindElement(
            pageCode == QLatin1String("page") ? element().page().code() : pageCode,
            name.section(QLatin1Char('.'), 1));
    } else {
        target = element().page().FindElement(name);
    }
    if (!target)
        return;
    const int nameColumn = lookup.book().columnIndex(QStringLiteral("name"));
    // Empty when there is no current row or the book has no "name" column.
    const QString recordName = currentIndex() >= 0 && nameColumn >= 0
        ? model()->index(currentIndex(), nameColumn).data().toString()
        : QString();
    const bool skip = m_skipNextChange;
    m_skipNextChange = false;
    const QString &criteria = lookup.initcriteria();
    // Without criteria the target takes the record's name. With criteria it takes the name only
    // when the selected key equals the criteria, and it is emptied otherwise.
    if (criteria.isEmpty()) {
        if (!skip)
            target->SetValue(sheet(), row(), recordName);
        return;
    }
    const bool matches = selectedKey() == criteria;
    if (!skip)
        target->SetValue(sheet(), row(), matches ? recordName : QString());
    // The target row is locked exactly when the key matches, even on the skipped first pass.
    m_presenter.setRowLock(*target, sheet(), row(), matches);
}

bool LookupComboBoxView::commit()
{
    return enter(selectedKey());
}

void LookupComboBoxView::focusInEvent(QFocusEvent *event)
{
    QComboBox::focusInEvent(event);
    entered();
}

void LookupComboBoxView::focusOutEvent(QFocusEvent *event)
{
    QComboBox::focusOutEvent(event);
    left(event->reason());
}

// ---------------------------------------------------------------------------------------------

LabelView::LabelView(
    TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent)
    : QLabel(parent)
    , BoundView(presenter, element, sheet, row, *this, EnableRule::Always)
{
    place(*this, *this);
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_TranslucentBackground);
    QFont labelFont = font();
    const ElementShow &show = element.show();
    // A font size of zero or less keeps the shared view font's size.
    if (show.fontSize > 0)
        labelFont.setPointSize(show.fontSize);
    labelFont.setBold(show.bold);
    labelFont.setItalic(show.italic);
    setFont(labelFont);
    // The text is set before centring, so the size hint measures it.
    refresh();
    if (show.centre) {
        const int pageWidth = element.page().backgroundWidth();
        const int labelWidth = show.width > 0 ? show.width : sizeHint().width();
        // The label is centred on the page background, using the shown width or else the size
        // hint: a 600-wide page and a 200-wide label give x 200, and y is kept.
        move(qRound((pageWidth - labelWidth) / 2.0), y());
    }
}

void LabelView::refresh()
{
    setText(element().GetValue(sheet(), row()));
}

// ---------------------------------------------------------------------------------------------

StaticMemoView::StaticMemoView(
    TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent)
    : QLabel(parent)
    , BoundView(presenter, element, sheet, row, *this, EnableRule::ShownOnly)
{
    place(*this, *this);
    setTextFormat(Qt::PlainText);
    setFrameShape(QFrame::Box);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAutoFillBackground(true);
    QPalette colours = palette();
    // A white ground fills the box behind the framed, wrapped text.
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    QString value = element.GetValue(sheet, row);
    const auto &memo = static_cast<const StaticMemoElement &>(element);
    bool isId = false;
    const int id = value.trimmed().toInt(&isId);
    // A translatable memo on a multilingual page whose value is a number with a resource string
    // shows that string instead.
    if (memo.translate() && element.page().isMultilang() && isId
        && TResourceStr::instance().hasString(id))
        value = TResourceStr::instance().GetString(id);
    setText(value);
}

void StaticMemoView::refresh()
{
    setText(element().GetValue(sheet(), row()));
}

// ---------------------------------------------------------------------------------------------

BoundView *createElementView(
    TShowControler &presenter, BaseElement &element, int sheet, int row, QWidget *parent)
{
    // Check and appendix check share CheckView, which tells them apart by type; an unlisted type
    // gives nullptr, so callers have to test the result. Each new view is parented to parent.
    switch (element.elementType()) {
    case ElementType::Numeric:
        return new NumericView(presenter, element, sheet, row, parent);
    case ElementType::Currency:
        return new CurrencyView(presenter, element, sheet, row, parent);
    case ElementType::Date:
        return new DateView(presenter, element, sheet, row, parent);
    case ElementType::Check:
    case ElementType::ApplicationCheck:
        return new CheckView(presenter, element, sheet, row, parent);
    case ElementType::Radio:
        return new RadioView(presenter, element, sheet, row, parent);
    case ElementType::String:
        return new StringView(presenter, element, sheet, row, parent);
    case ElementType::ComboBox:
        return new ComboBoxView(presenter, element, sheet, row, parent);
    case ElementType::ComboEdit:
        return new ComboEditView(presenter, element, sheet, row, parent);
    case ElementType::LookupComboBox:
        return new LookupComboBoxView(presenter, element, sheet, row, parent);
    case ElementType::Label:
        return new LabelView(presenter, element, sheet, row, parent);
    case ElementType::StaticMemo:
        return new StaticMemoView(presenter, element, sheet, row, parent);
    }
    return nullptr;
}

} // namespace orva

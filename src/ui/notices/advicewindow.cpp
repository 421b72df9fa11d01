/*
 * Shows one advice in a dialog: six read-only labelled fields, a grid of its violations, and a
 * grid of the details of the current violation, with Print and Close buttons. Moving to a
 * violation row refills the details grid from the advice, and the constructor selects the first
 * row so its details appear at once. All visible texts are set in retranslate, which runs at
 * construction and on each language change. Print builds the appendix report and hands it to the
 * prompts' preview, and any OrvaError goes to the prompts' error instead.
 */
#include "ui/notices/advicewindow.h"

#include "foundation/orvaerror.h"
#include "foundation/texts/resourcestr.h"
#include "ui/notices/noticereports.h"

#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orva {

namespace {

// One field: the object name of its line edit, the string id of its label and the fallback label
// text.
struct FieldRow
{
    const char *name;
    StringId textId;
    const char *fallback;
};

// The order must match the values array in the constructor, because index i labels values[i].
// m_labels is filled in this order, and retranslate relies on that.
constexpr FieldRow kFields[] = {
    { "edNumber", 162029, "Номер уведомления" },
    { "edTaxpayer", 162043, "Налогоплательщик" },
    { "edTaxPeriod", 162030, "Налоговый период" },
    { "edDate", 162031, "Дата уведомления" },
    { "edRange", 162032, "Период" },
    { "edKind", 162033, "Вид отчетности" },
};

// This setup is shared by both grids: no editing, single whole-row selection, no row numbers, and
// the last column stretched.
QTableWidget *makeGrid(QWidget *parent, const char *name)
{
    auto *grid = new QTableWidget(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    return grid;
}

} // namespace

TfmAdvice::TfmAdvice(TAdvice advice, QString homeFolder, WindowPrompts prompts, QWidget *parent)
    : QDialog(parent)
    , m_advice(std::move(advice))
    , m_home(std::move(homeFolder))
    , m_prompts(std::move(prompts))
{
    setObjectName(QStringLiteral("fmAdvice"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // RNN and name are joined by a space and trimmed, so when one is missing no stray space
    // remains. The declaration type and document type are joined by ", ".
    const QString values[] = { m_advice.uvedprnum,
        QStringList { m_advice.rnn, m_advice.taxPayerName }.join(QLatin1Char(' ')).trimmed(), m_advice.periodText(),
        m_advice.udate, m_advice.rangeText(),
        QStringList { m_advice.declarationType, m_advice.docType }.join(QStringLiteral(", ")) };
    for (size_t i = 0; i < std::size(kFields); ++i) {
        auto *label = new QLabel(this);
        auto *edit = new QLineEdit(values[i], this);
        edit->setObjectName(QString::fromLatin1(kFields[i].name));
        edit->setReadOnly(true);
        // The buddy ties each label to its edit, so the label's mnemonic focuses the edit.
        label->setBuddy(edit);
        m_labels << label;
        form->addRow(label, edit);
    }
    layout->addLayout(form);

    m_violationsCaption = new QLabel(this);
    layout->addWidget(m_violationsCaption);
    m_violations = makeGrid(this, "grViolations");
    m_violations->setColumnCount(2);
    // Each violation becomes one row holding its trouble id and its description.
    m_violations->setRowCount(int(m_advice.violations.size()));
    for (int row = 0; row < m_advice.violations.size(); ++row) {
        const AdviceViolation &violation = m_advice.violations.at(row);
        m_violations->setItem(row, 0, new QTableWidgetItem(violation.troubleId));
        m_violations->setItem(row, 1, new QTableWidgetItem(violation.description));
    }
    layout->addWidget(m_violations, 1);
    m_detailsCaption = new QLabel(this);
    layout->addWidget(m_detailsCaption);
    m_details = makeGrid(this, "grDetails");
    layout->addWidget(m_details, 1);
    // This is connected before the setCurrentCell call below, so selecting the first row already
    // fills the details.
    connect(m_violations, &QTableWidget::currentCellChanged, this, &TfmAdvice::showDetails);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    m_print = new QPushButton(this);
    m_print->setObjectName(QStringLiteral("btnPrint"));
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    buttons->addWidget(m_print);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    connect(m_print, &QPushButton::clicked, this, &TfmAdvice::printCommand);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumSize(720, 520);
    // This must come after every widget exists, because it sets their texts.
    retranslate();
    if (m_violations->rowCount() > 0)
        m_violations->setCurrentCell(0, 0);
}

QString TfmAdvice::fieldText(const char *name) const
{
    // The edit is found by object name among the dialog's children; an unknown name gives an empty
    // string.
    const auto *edit = findChild<QLineEdit *>(QString::fromLatin1(name));
    return edit ? edit->text() : QString();
}

void TfmAdvice::showDetails()
{
    const int row = m_violations->currentRow();
    // Details are looked up by the current violation's troubleId. With no current row, the grid is
    // emptied.
    const QList<AdviceDetail> details = row >= 0 && row < m_advice.violations.size()
        ? m_advice.detailsOf(m_advice.violations.at(row).troubleId)
        : QList<AdviceDetail>();
    // The columns are the union of field names in first-seen order. Details {A, B} and {B, C} give
    // columns A, B, C, and the first row's C cell stays empty.
    QStringList columns;
    for (const AdviceDetail &detail : details)
        for (const auto &field : detail.fields)
            if (!columns.contains(field.first))
                columns << field.first;
    // clear() drops the old items and headers before the grid is rebuilt to the new shape.
    m_details->clear();
    m_details->setColumnCount(int(columns.size()));
    m_details->setHorizontalHeaderLabels(columns);
    m_details->setRowCount(int(details.size()));
    for (int r = 0; r < details.size(); ++r)
        for (const auto &[name, value] : details.at(r).fields)
            m_details->setItem(r, int(columns.indexOf(name)), new QTableWidgetItem(value));
}

void TfmAdvice::retranslate()
{
    setWindowTitle(GetStringOr(162028, QStringLiteral("Уведомление")));
    for (size_t i = 0; i < std::size(kFields); ++i)
        m_labels.at(qsizetype(i))->setText(GetStringOr(kFields[i].textId, QString::fromUtf8(kFields[i].fallback)));
    m_violationsCaption->setText(GetStringOr(162034, QStringLiteral("Нарушения")));
    m_detailsCaption->setText(GetStringOr(162037, QStringLiteral("Дополнительные сведения")));
    // The violation headers come from noticetexts, so they follow the same language change.
    m_violations->setHorizontalHeaderLabels(noticetexts::violationHeaders());
    m_print->setText(GetStringOr(162038, QStringLiteral("Печать")));
    m_close->setText(GetStringOr(162042, QStringLiteral("Закрыть")));
}

void TfmAdvice::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void TfmAdvice::printCommand()
{
    try {
        // When building the report fails, the error is shown and no preview opens.
        const Report report = adviceReport(m_home, m_advice);
        m_prompts.preview(this, report, GetStringOr(162039, QStringLiteral("Приложение к уведомлению")));
    } catch (const OrvaError &error) {
        m_prompts.error(this, error.message());
    }
}

} // namespace orva

/*
 * Builds the windows for importing and exporting rows of a list form. RowImportDialog previews a
 * parsed RowFile and gives each file column a combo box for choosing a form element.
 * WidgetRowImportPrompts answers the import flow's RowImportPrompts calls with file dialogs, the
 * replace question, a progress dialog and a report box. The dialog's choice() turns the combos
 * into "column=tag" entries, and checkChoice() passes them to mapColumns to decide whether OK is
 * enabled. The progress dialog is created on the first progress() call and dropped on the last
 * one, or by showReport or showError.
 */
#include "ui/docwindow/rowimportdialog.h"

#include "document/baseelement.h"
#include "document/form.h"
#include "foundation/texts/resourcestr.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace orva {

namespace {

// Language-file ids of the texts of the import and export of rows.
namespace Text {
// The ids run on from 161001, and each is read through text(); the Russian literal at each call
// site is shown when the language file lacks the id.
constexpr StringId ImportRows = 161001;
constexpr StringId ExportRows = 161002;
constexpr StringId ImportTitle = 161003;
constexpr StringId FileSummary = 161004;
constexpr StringId DoNotLoad = 161005;
constexpr StringId Append = 161006;
constexpr StringId ReplaceQuestion = 161007;
constexpr StringId Importing = 161008;
constexpr StringId Imported = 161009;
constexpr StringId NotImported = 161010;
constexpr StringId RowFiles = 161011;
constexpr StringId OnlyListForms = 161012;
constexpr StringId ExportTitle = 161013;
constexpr StringId MappingHint = 161014;
constexpr StringId AppendSheets = 161015;
constexpr StringId ReplaceSheetsQuestion = 161016;
} // namespace Text

QString text(StringId id, const QString &fallback)
{
    return GetStringOr(id, fallback);
}

// Joins the translated caption to a fixed list of patterns; with no translation the filter reads
// "Таблицы (*.csv *.tsv *.txt *.json)".
QString rowFilesFilter()
{
    return text(Text::RowFiles, QStringLiteral("Таблицы"))
        + QStringLiteral(" (*.csv *.tsv *.txt *.json)");
}

} // namespace

QString importRowsCommandText()
{
    return text(Text::ImportRows, QStringLiteral("Импорт строк…"));
}

QString exportRowsCommandText()
{
    return text(Text::ExportRows, QStringLiteral("Экспорт строк…"));
}

QString rowsOnlyInListFormsText()
{
    return text(Text::OnlyListForms,
        QStringLiteral("Импорт и экспорт строк доступны только для списочных форм."));
}

// m_file keeps a reference to `file`, so the RowFile must outlive the dialog, because choice() and
// checkChoice() read its column names after construction.
RowImportDialog::RowImportDialog(const RowFile &file, const QList<BaseElement *> &columns,
    const MappingChoice &proposed, const QString &problem, QWidget *parent)
    : QDialog(parent)
    , m_file(file)
    , m_columns(columns)
{
    setObjectName(QStringLiteral("RowImportDialog"));
    setWindowTitle(text(Text::ImportTitle, QStringLiteral("Импорт строк")));
    auto *layout = new QVBoxLayout(this);
    auto *summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("lblFile"));
    summary->setText(
        text(Text::FileSummary, QStringLiteral("Файл: %1 (%2, %3), строк: %4"))
            .arg(QFileInfo(file.path).fileName(), rowFileFormatName(file.format), file.encoding)
            .arg(file.rows.size()));
    layout->addWidget(summary);
    auto *hint = new QLabel(text(Text::MappingHint,
                                QStringLiteral("Выберите элемент формы для каждого столбца файла. "
                                               "Ниже первые строки файла.")),
        this);
    hint->setWordWrap(true);
    layout->addWidget(hint);

    // Row 0 holds the choices; the file's first rows follow.
    const int shown = int(qMin<qsizetype>(file.rows.size(), kPreviewRows));
    m_preview = new QTableWidget(shown + 1, int(file.columns.size()), this);
    m_preview->setObjectName(QStringLiteral("tblPreview"));
    m_preview->setHorizontalHeaderLabels(file.columns);
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The choice row has an empty vertical label; each preview row is labelled with the row's own
    // `line` value, not with its position in the table.
    QStringList rowLabels { QString() };
    for (int r = 0; r < shown; ++r)
        rowLabels << QString::number(file.rows.at(r).line);
    m_preview->setVerticalHeaderLabels(rowLabels);
    for (int c = 0; c < file.columns.size(); ++c) {
        auto *box = new QComboBox(m_preview);
        box->setObjectName(QStringLiteral("cbColumn%1").arg(c + 1));
        // The item data is the element's tag, and "do not load" carries an empty string, so
        // choice() writes "column=" for an unloaded column.
        box->addItem(text(Text::DoNotLoad, QStringLiteral("— не загружать —")), QString());
        for (const BaseElement *element : columns)
            box->addItem(element->tag() + QStringLiteral(" — ") + element->name(), element->tag());
        // Entries look like the ones choice() builds, and the tag is whatever follows the last
        // '='. "ИИН=A1" gives "A1". A missing index gives an empty entry, whose tag is empty and
        // selects "do not load". A tag that matches no element makes findData return -1, which
        // qMax turns into index 0.
        const QString entry = proposed.map.value(c);
        const QString tag = entry.mid(entry.lastIndexOf(u'=') + 1);
        box->setCurrentIndex(qMax(0, box->findData(tag)));
        // Every change checks the whole mapping again, so the problem label and the OK button
        // always follow the latest combination of choices.
        connect(box, &QComboBox::currentIndexChanged, this, [this] { checkChoice(); });
        m_preview->setCellWidget(0, c, box);
        m_choices.append(box);
    }
    for (int r = 0; r < shown; ++r) {
        // Each cell goes to the column it names, not to its position in the row, so a row with
        // fewer cells leaves empty gaps instead of shifting its values left.
        for (const RowCell &cell : file.rows.at(r).cells) {
            auto *item = new QTableWidgetItem(cell.text);
            item->setToolTip(cell.text);
            m_preview->setItem(r + 1, cell.column, item);
        }
    }
    m_preview->resizeColumnsToContents();
    layout->addWidget(m_preview, 1);

    // In a form of sheets each row of the file makes a sheet.
    const bool sheets
        = !columns.isEmpty() && columns.first()->form().kind() == FormKind::MultiSheet;
    m_append = new QCheckBox(sheets
            ? text(Text::AppendSheets, QStringLiteral("Добавить после имеющихся листов"))
            : text(Text::Append, QStringLiteral("Добавить после имеющихся строк")),
        this);
    m_append->setObjectName(QStringLiteral("chkAppend"));
    m_append->setChecked(proposed.append);
    layout->addWidget(m_append);

    m_problem = new QLabel(problem, this);
    m_problem->setObjectName(QStringLiteral("lblProblem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00020"));
    m_problem->setVisible(!problem.isEmpty());
    layout->addWidget(m_problem);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setObjectName(QStringLiteral("btnOk"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(900, 520);
    // A problem passed in by the caller stays shown, and OK stays enabled, until the user changes
    // a choice. With no problem, the proposed mapping is checked at once, which may disable OK.
    if (problem.isEmpty())
        checkChoice();
}

// Produces one entry per file column, in column order, as "column name=tag". A column "ИИН" mapped
// to element A1 gives "ИИН=A1", and an unloaded column gives "ИИН=".
MappingChoice RowImportDialog::choice() const
{
    MappingChoice result;
    for (int c = 0; c < m_choices.size(); ++c)
        result.map << m_file.columns.at(c) + u'=' + m_choices.at(c)->currentData().toString();
    result.append = m_append->isChecked();
    return result;
}

// The mapping as chosen must map: OK stays off, with the reason shown, until it does.
void RowImportDialog::checkChoice()
{
    QString problem;
    try {
        // The mapping's result is thrown away; the call only finds out whether mapColumns throws
        // ColumnMappingError, whose message becomes the shown problem. Other exceptions are not
        // caught here.
        mapColumns(m_file.columns, m_columns, choice().map);
    } catch (const ColumnMappingError &error) {
        problem = error.message();
    }
    m_problem->setText(problem);
    m_problem->setVisible(!problem.isEmpty());
    m_ok->setEnabled(problem.isEmpty());
}

WidgetRowImportPrompts::WidgetRowImportPrompts(QWidget *parent)
    : m_parent(parent)
{
}

WidgetRowImportPrompts::~WidgetRowImportPrompts() = default;

// Gives an empty string when the user cancels the file dialog.
QString WidgetRowImportPrompts::chooseImportFile()
{
    return QFileDialog::getOpenFileName(m_parent,
        text(Text::ImportTitle, QStringLiteral("Импорт строк")), QString(), rowFilesFilter());
}

std::optional<MappingChoice> WidgetRowImportPrompts::chooseMapping(const RowFile &file,
    const QList<BaseElement *> &columns, const MappingChoice &proposed, const QString &problem)
{
    // Runs modally over m_parent; closing or cancelling the dialog gives no mapping at all.
    RowImportDialog dialog(file, columns, proposed, problem, m_parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

// The number of rows or sheets the form already has fills %1 of the question; only a Yes answer
// counts as consent.
bool WidgetRowImportPrompts::confirmReplace(int filledRows, bool sheets)
{
    const QString question = sheets
        ? text(Text::ReplaceSheetsQuestion,
            QStringLiteral("Заменить листы формы (%1) листами из строк файла?"))
        : text(Text::ReplaceQuestion, QStringLiteral("Заменить строки формы (%1) строками файла?"));
    return QMessageBox::question(m_parent, text(Text::ImportTitle, QStringLiteral("Импорт строк")),
               question.arg(filledRows))
        == QMessageBox::Yes;
}

// Called repeatedly during an import with the rows done so far; the dialog is created lazily on
// the first call and reused for the later ones.
bool WidgetRowImportPrompts::progress(int done, int total)
{
    if (!m_progress) {
        m_progress = std::make_unique<QProgressDialog>(m_parent);
        m_progress->setObjectName(QStringLiteral("RowImportProgress"));
        m_progress->setWindowTitle(text(Text::ImportTitle, QStringLiteral("Импорт строк")));
        m_progress->setLabelText(text(Text::Importing, QStringLiteral("Импорт строк из файла…")));
        m_progress->setWindowModality(Qt::WindowModal);
        // Window-modal over the document window; QProgressDialog appears only when the work is
        // expected to last longer than 500 ms.
        m_progress->setMinimumDuration(500);
    }
    // A total of zero still gives a range of 0 to 1, so the bar is not left with an empty range.
    m_progress->setMaximum(qMax(1, total));
    // The second half changes the document itself and runs to its end.
    if (2 * done >= total)
        m_progress->setCancelButton(nullptr);
    m_progress->setValue(qMin(done, total));
    // Processing events here repaints the dialog and delivers a cancel click between two calls.
    QApplication::processEvents();
    const bool stop = m_progress->wasCanceled();
    // The last call destroys the dialog, so the next import starts with a fresh one and a cancel
    // button again.
    if (done >= total)
        m_progress.reset();
    // False tells the import flow to stop.
    return !stop;
}

void WidgetRowImportPrompts::showReport(const ImportReport &report)
{
    // Removes any open progress dialog so it is not left behind the report box.
    m_progress.reset();
    QMessageBox box(report.imported() ? QMessageBox::Information : QMessageBox::Warning,
        text(Text::ImportTitle, QStringLiteral("Импорт строк")),
        report.imported() ? text(Text::Imported, QStringLiteral("Строки импортированы."))
                          : text(Text::NotImported,
                              QStringLiteral("Строки не импортированы, документ не изменён.")),
        QMessageBox::Ok, m_parent);
    box.setObjectName(QStringLiteral("RowImportReport"));
    // The first six lines of the report (sections 0 to 5) go into the visible text; the full
    // report is under the box's details.
    box.setInformativeText(report.text().section(u'\n', 0, 5));
    box.setDetailedText(report.text());
    box.exec();
}

void WidgetRowImportPrompts::showError(const QString &message)
{
    // Removes the progress dialog first, as showReport does, so the warning is not hidden behind
    // it.
    m_progress.reset();
    QMessageBox::warning(
        m_parent, text(Text::ImportTitle, QStringLiteral("Импорт строк")), message);
}

QString WidgetRowImportPrompts::chooseExportFile()
{
    // The save dialog offers only CSV and JSON, while the import filter also accepts .tsv and
    // .txt.
    return QFileDialog::getSaveFileName(m_parent,
        text(Text::ExportTitle, QStringLiteral("Экспорт строк")), QString(),
        QStringLiteral("CSV (*.csv);;JSON (*.json)"));
}

} // namespace orva

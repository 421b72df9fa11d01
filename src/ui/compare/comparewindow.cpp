/*
 * Shows the differences of two compared documents and hands them to a report or a CSV file.
 * comparisonReport fills the home's report template with the file names, a summary and one row per
 * difference. differenceCheckPlace converts a difference's sheet and row into the place a document
 * window looks up. TfmCompare lays out two labels, a tree over DifferencesModel and three buttons;
 * activating a line calls the show callback, Print opens a report preview and Export writes CSV
 * through an atomic save. retranslate sets every text and refits the place column, and runs again
 * on each LanguageChange.
 */
#include "ui/compare/comparewindow.h"

#include "document/baseelement.h"
#include "document/documentdata.h"
#include "document/multirowform.h"
#include "document/page.h"
#include "foundation/atomicsave.h"
#include "foundation/texts/resourcestr.h"
#include "report/report.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace orva {

namespace {

namespace Text {
// Ids of the window's strings; each GetStringOr call pairs one with a fallback text.
constexpr int Caption = 165500;
constexpr int Print = 165514;
constexpr int Export = 165515;
constexpr int Close = 165516;
constexpr int Equal = 165517;
constexpr int Summary = 165518;
constexpr int Before = 165519;
constexpr int After = 165527;
constexpr int NotShown = 165520;
constexpr int Totals = 165503;
} // namespace Text

QString caption()
{
    return GetStringOr(Text::Caption, QStringLiteral("Сравнение документов"));
}

// Two lines, the first document and then the second. An empty path shows as a dash.
QString filesText(const DocumentComparison &comparison)
{
    auto name = [](const QString &path) {
        return path.isEmpty() ? QStringLiteral("—") : QDir::toNativeSeparators(path);
    };
    return GetStringOr(Text::Before, QStringLiteral("Было: %1")).arg(name(comparison.fileBefore))
        + QLatin1Char('\n')
        + GetStringOr(Text::After, QStringLiteral("Стало: %1")).arg(name(comparison.fileAfter));
}

// Example: 12 differences, of which 3 are totals, fill %2 with 12 and %3 with 3; with no
// differences the equal text is used instead.
QString summaryText(const DocumentComparison &comparison)
{
    const QString what = comparison.type + QLatin1Char(' ') + comparison.version;
    if (comparison.equal())
        return GetStringOr(Text::Equal, QStringLiteral("%1: документы совпадают")).arg(what);
    return GetStringOr(Text::Summary, QStringLiteral("%1: отличий %2, из них итогов %3"))
        .arg(what)
        .arg(comparison.differences.size())
        .arg(comparison.totalCount());
}

} // namespace

// The keys of each row name the fields the template's rows are filled from.
Report comparisonReport(const QString &homeFolder, const DocumentComparison &comparison)
{
    Report report(
        ReportTemplate::load(QDir(homeFolder).filePath(QStringLiteral("Reports/compare.xml"))));
    report.setText(QStringLiteral("Files"), filesText(comparison));
    report.setText(QStringLiteral("Summary"), summaryText(comparison));
    const QString totals = GetStringOr(Text::Totals, QStringLiteral("Итоги"));
    for (const DocumentDifference &d : comparison.differences) {
        QHash<QString, QString> row;
        // Differences in totals show the totals word instead of a form name.
        row.insert(QStringLiteral("form"), d.total ? totals : d.formName);
        // Example: empty caption, tag "A1", page "P2" gives "A1\nP2.A1".
        row.insert(QStringLiteral("element"),
            (d.caption.isEmpty() ? d.tag : d.caption) + QStringLiteral("\n") + d.pageCode
                + QLatin1Char('.') + d.tag);
        row.insert(QStringLiteral("place"), DifferencesModel::placeText(d));
        row.insert(QStringLiteral("key"), d.key);
        row.insert(QStringLiteral("before"), d.beforeText);
        row.insert(QStringLiteral("after"), d.afterText);
        row.insert(QStringLiteral("delta"), d.delta);
        report.appendRow(row);
    }
    return report;
}

// A sheet of 0 or less becomes sheet 1, and row -1 stands for no row.
CheckPlace differenceCheckPlace(
    const TDocumentData &document, const DocumentDifference &difference, bool inBefore)
{
    const ValuePlace place = inBefore ? difference.before : difference.after;
    CheckPlace check;
    check.formId = difference.formId;
    check.pageCode = difference.pageCode;
    check.tag = difference.tag;
    check.elementName = difference.caption;
    check.sheet = place.sheet > 0 ? place.sheet : 1;
    check.row = -1;
    const BaseElement *element = document.FindElement(difference.pageCode, difference.tag);
    // A row is counted across sheets only for an element found in the document, inside a rowset of
    // a multi-row form, with a positive row. Example: 20 rows per sheet, sheet 3, row 4 gives (3 -
    // 1) * 20 + 4 = 44, labelled "4".
    if (element && element->isInRowset() && place.row > 0
        && element->form().kind() == FormKind::MultiRow) {
        // The static_cast rests on the form kind checked just before.
        const int perSheet = static_cast<const MultiRowForm &>(element->form()).rowsPerSheet();
        check.row = (check.sheet - 1) * perSheet + place.row;
        check.rowLabel = QString::number(place.row);
    }
    return check;
}

TfmCompare *TfmCompare::open(DocumentComparison comparison, const QString &homeFolder,
    std::function<bool(const DocumentDifference &)> show, QWidget *parent)
{
    auto *window = new TfmCompare(
        std::move(comparison), homeFolder, WindowPrompts::standard(), parent);
    // Without this flag the window would be drawn inside the parent instead of standing on its
    // own.
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setShowDifference(std::move(show));
    window->show();
    return window;
}

TfmCompare::TfmCompare(
    DocumentComparison comparison, QString homeFolder, WindowPrompts prompts, QWidget *parent)
    : QWidget(parent)
    , m_homeFolder(std::move(homeFolder))
    , m_prompts(std::move(prompts))
{
    setObjectName(QStringLiteral("fmCompare"));
    // The model is filled before the view is set on it, so expandAll and the first current index
    // see every line.
    m_model.setComparison(std::move(comparison));

    auto *layout = new QVBoxLayout(this);
    m_files = new QLabel(this);
    m_files->setObjectName(QStringLiteral("lblFiles"));
    m_files->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_files);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("lblSummary"));
    layout->addWidget(m_summary);

    m_view = new QTreeView(this);
    m_view->setObjectName(QStringLiteral("tvDifferences"));
    m_view->setModel(&m_model);
    m_view->setUniformRowHeights(true);
    m_view->setAlternatingRowColors(true);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->expandAll();
    // With stretch off and interactive sections, the widths set here hold and the user can drag
    // them; the Place column's width comes from fitPlaceColumn.
    m_view->header()->setStretchLastSection(false);
    m_view->header()->setSectionResizeMode(QHeaderView::Interactive);
    m_view->setColumnWidth(DifferencesModel::Element, 300);
    m_view->setColumnWidth(DifferencesModel::Key, 130);
    m_view->setColumnWidth(DifferencesModel::Before, 120);
    m_view->setColumnWidth(DifferencesModel::After, 120);
    m_view->setColumnWidth(DifferencesModel::Delta, 100);
    connect(m_view, &QTreeView::activated, this, [this](const QModelIndex &index) {
        activate(index);
    });
    layout->addWidget(m_view, 1);
    // The first difference is made current only when there is one.
    if (!m_model.comparison().differences.isEmpty())
        m_view->setCurrentIndex(m_model.indexOf(0));

    auto *buttons = new QHBoxLayout;
    m_print = new QPushButton(this);
    m_print->setObjectName(QStringLiteral("btnPrint"));
    connect(m_print, &QPushButton::clicked, this, &TfmCompare::printCommand);
    m_export = new QPushButton(this);
    m_export->setObjectName(QStringLiteral("btnExport"));
    connect(m_export, &QPushButton::clicked, this, &TfmCompare::exportCommand);
    m_close = new QPushButton(this);
    m_close->setObjectName(QStringLiteral("btnClose"));
    // When the window was made through open, closing it also deletes it.
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    buttons->addWidget(m_print);
    buttons->addWidget(m_export);
    buttons->addStretch(1);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    resize(1000, 520);
    // Runs last because it sets texts on every label and button created above.
    retranslate();
}

void TfmCompare::setShowDifference(std::function<bool(const DocumentDifference &)> show)
{
    m_show = std::move(show);
}

bool TfmCompare::activate(const QModelIndex &index)
{
    const DocumentDifference *difference = m_model.difference(index);
    // Headings have no difference, and without a callback the lines only list; neither case shows
    // an error.
    if (!difference || !m_show)
        return false;
    if (m_show(*difference))
        return true;
    m_prompts.error(this,
        GetStringOr(Text::NotShown, QStringLiteral("Значение %1 не показано: в открытом документе "
                                                   "его нет."))
            .arg(differencePlaceText(*difference)));
    return false;
}

void TfmCompare::printCommand()
{
    try {
        // The report is built afresh on each click; an OrvaError thrown while building or
        // previewing it is shown in a prompt instead.
        m_prompts.preview(this, comparisonReport(m_homeFolder, m_model.comparison()), caption());
    } catch (const OrvaError &error) {
        m_prompts.error(this, error.message());
    }
}

void TfmCompare::exportCommand()
{
    const DocumentComparison &comparison = m_model.comparison();
    // Example: "tax.q1.xml" suggests "tax.q1-diff.csv"; without a second file the name is
    // "differences-diff.csv".
    const QString suggested = QFileInfo(comparison.fileAfter).completeBaseName();
    const QString path = m_prompts.saveFile(this,
        GetStringOr(Text::Export, QStringLiteral("Экспорт в CSV…")).remove(QChar(0x2026)),
        (suggested.isEmpty() ? QStringLiteral("differences") : suggested)
            + QStringLiteral("-diff.csv"),
        QStringLiteral("CSV (*.csv);;* (*)"));
    // An empty path means the user cancelled.
    if (path.isEmpty())
        return;
    try {
        // With a byte-order mark: spreadsheet programs read the letters right only then.
        saveFileAtomically(path, QByteArray("\xEF\xBB\xBF") + comparisonCsv(comparison).toUtf8());
    } catch (const OrvaError &error) {
        m_prompts.error(this, error.message());
    }
}

void TfmCompare::fitPlaceColumn()
{
    // A moved row names both its places ("лист 1, строка 2 → лист 2, строка 7"): the column is
    // as wide as the longest such text. Measured once, on the longest text by length: a list
    // of many thousand lines is not laid out for it.
    QString longest = DifferencesModel::placeText(DocumentDifference {});
    for (const DocumentDifference &difference : m_model.comparison().differences) {
        QString text = DifferencesModel::placeText(difference);
        if (text.size() > longest.size())
            longest = std::move(text);
    }
    const int margins = 2 * (m_view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, m_view) + 1) + 8;
    const QString caption = m_model.headerData(DifferencesModel::Place, Qt::Horizontal, Qt::DisplayRole).toString();
    // The column must fit both its header caption and the longest place text, each measured in its
    // own font.
    const int widest = std::max(m_view->header()->fontMetrics().horizontalAdvance(caption), m_view->fontMetrics().horizontalAdvance(longest));
    // Example: longest text 180 px, header 60 px, focus margin 3: 2 * (3 + 1) + 8 = 16, giving
    // width 196; the width never goes below 150.
    m_view->setColumnWidth(DifferencesModel::Place, std::max(150, widest + margins));
}

void TfmCompare::retranslate()
{
    setWindowTitle(caption());
    m_files->setText(filesText(m_model.comparison()));
    m_summary->setText(summaryText(m_model.comparison()));
    m_print->setText(GetStringOr(Text::Print, QStringLiteral("Печать…")));
    m_export->setText(GetStringOr(Text::Export, QStringLiteral("Экспорт в CSV…")));
    m_close->setText(GetStringOr(Text::Close, QStringLiteral("Закрыть")));
    // The model is retranslated before the column is fitted, because the place texts and the
    // header change with the language.
    m_model.retranslate();
    fitPlaceColumn();
}

void TfmCompare::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

} // namespace orva

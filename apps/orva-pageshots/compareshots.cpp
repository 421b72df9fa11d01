#include "compareshots.h"

#include "shots.h"

#include "bulkfill/listcolumns.h"
#include "bulkfill/rowfile.h"
#include "bulkfill/rowimport.h"
#include "compare/documentcompare.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "report/report.h"
#include "repository/store.h"
#include "session/documentsession.h"
#include "ui/compare/comparewindow.h"
#include "ui/report/reportpreview.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTreeView>

namespace orva {

namespace {

// A demo VAT return with the register's invoices `rows` (CSV lines after the header) and the
// turnover as given, saved in the home's Temp folder as `name`.
QString demoReturn(
    const TStore &store, const QString &name, const QStringList &rows, const QString &turnover)
{
    auto session = DocumentSession::create(store, { "d300.00", "20", {}, {} });
    TDocumentData &document = session->document();
    const QString formId = QStringLiteral("form_300_01");
    const RowFile file = parseRowFile(
        (QStringLiteral("inv_no;inv_date;partner;amount;vat\r\n") + rows.join(QLatin1String("\r\n")))
            .toUtf8());
    Form &form = listFormOf(document.forms(), formId);
    importRows(document, formId, file,
        mapColumns(file.columns, rowColumns(form), {}, CaptionBook::installed()), {});
    if (BaseElement *element = document.FindElement(QStringLiteral("page_300_00_02"),
            QStringLiteral("turnover")))
        element->EnterValue(1, -1, turnover);
    document.FlushChanges();
    return session->saveAs(QDir(store.TempPath()).filePath(name));
}

} // namespace

void shootCompareWindow(
    const TStore &store, const QString &folder, const QString &suffix, QWidget *parent)
{
    const QString before = demoReturn(store, QStringLiteral("compare-before.ovz"),
        { QStringLiteral("СФ-101;05.04.2024;100000000101;120000;14400"),
            QStringLiteral("СФ-102;12.04.2024;100000000102;45500.50;5460.06"),
            QStringLiteral("СФ-103;20.05.2024;100000000103;8000;960"),
            QStringLiteral("СФ-104;03.06.2024;100000000104;15000;1800") },
        QStringLiteral("1500000"));
    const QString after = demoReturn(store, QStringLiteral("compare-after.ovz"),
        { QStringLiteral("СФ-103;20.05.2024;100000000103;8000;960"),
            QStringLiteral("СФ-101;05.04.2024;100000000101;120000;14400"),
            QStringLiteral("СФ-102;12.04.2024;100000000102;47500.50;5700.06"),
            QStringLiteral("СФ-105;28.06.2024;100000000105;30000;3600") },
        QStringLiteral("1562000"));
    DocumentComparison comparison;
    try {
        comparison = compareDocumentFiles(store, before, after);
    } catch (const OrvaError &error) {
        reportProblem(error.message());
        return;
    }
    if (comparison.equal())
        reportProblem(QStringLiteral("the two demo returns compare equal"));
    WindowPrompts prompts;
    prompts.error = [](QWidget *, const QString &text) { reportProblem(text); };
    prompts.saveFile = [](QWidget *, const QString &, const QString &, const QString &) { return QString(); };
    const QString reportName = QStringLiteral("compare_report") + suffix;
    prompts.preview = [&folder, &reportName, parent](
                          QWidget *, const Report &report, const QString &caption) {
        ReportPreview preview(report, caption, parent);
        preview.show();
        preview.resize(1100, 820);
        QApplication::processEvents();
        savePicture(preview.grab(), QDir(folder).filePath(reportName + QStringLiteral(".png")));
    };
    TfmCompare window(comparison, store.ProgramPath(), prompts, parent);
    window.setWindowFlag(Qt::Window);
    window.resize(1100, 560);
    window.show();
    window.view()->expandAll();
    QApplication::processEvents();
    savePicture(window.grab(), QDir(folder).filePath(QStringLiteral("compare_window") + suffix
                                   + QStringLiteral(".png")));
    window.printCommand();
    window.hide();
}

} // namespace orva

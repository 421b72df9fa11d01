#include "ui/compare/comparewindow.h"

#include "bulkfill/listcolumns.h"
#include "bulkfill/rowfile.h"
#include "bulkfill/rowimport.h"
#include "document/baseelement.h"
#include "document/documentdata.h"
#include "report/report.h"
#include "session/documentsession.h"
#include "ui/docwindow/browser.h"
#include "ui/views/elementviews.h"
#include "ui/views/showcontroler.h"

#include "browserfixture.h"
#include "invoicerows.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTreeView>

using namespace orva;
using namespace orva::test;

namespace {

const QString kRegister = QStringLiteral("form_300_01");

// A VAT return of the screen's home with `count` invoices, the second one's VAT and the
// turnover as given.
QString vatReturn(BrowserScreen &screen, const QString &name, int count, const QString &vat2,
    const QString &turnover = {})
{
    auto session = DocumentSession::create(*screen.store, { "d300.00", "20", {}, {} });
    QMap<int, QString> replaced;
    replaced.insert(3, invoiceLine(2).replace(";2.25", ';' + vat2));
    const RowFile file = parseRowFile(invoiceRows(count, replaced));
    Form &form = listFormOf(session->document().forms(), kRegister);
    const ImportReport report = importRows(session->document(), kRegister, file,
        mapColumns(file.columns, rowColumns(form), {}, CaptionBook::installed()), {});
    if (!report.imported())
        qFatal("invoices not imported");
    if (!turnover.isEmpty())
        session->document().FindElement("page_300_00_02", "turnover")->EnterValue(1, -1, turnover);
    return session->saveAs(screen.home.filePath(name));
}

// The view of `tag` at (sheet, row) that has the focus, or null.
BoundView *focusedView(TfmBrowser &browser)
{
    for (BoundView *view : browser.presenter().views()) {
        if (&view->widget() == QApplication::focusWidget())
            return view;
    }
    return nullptr;
}

} // namespace

// The differences window over the document window: "Сравнить с файлом…" lists the totals,
// then the register's rows, and a line activated puts the focus in its value.
class TestCompareWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsAndJumps_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("totals");
        QTest::newRow("Russian") << 1251 << "Итоги";
        QTest::newRow("Kazakh") << 1252 << "Қорытындылар";
    }
    void listsAndJumps()
    {
        QFETCH(int, language);
        QFETCH(QString, totals);
        BrowserScreen screen("d300.00", "20", language);
        const QString before = vatReturn(screen, "before.ovz", 6, "2.25");
        const QString after = vatReturn(screen, "after.ovz", 7, "9.75", "250000");
        screen.reopen(after);
        screen.host->chosenFile = before;
        QAction *command = screen.window().action("mmiCompare");
        QVERIFY(command && command->isEnabled());

        TfmCompare *window = screen.window().compareWithFile();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        const DifferencesModel &model = window->model();
        const DocumentComparison &comparison = model.comparison();
        QCOMPARE(comparison.fileBefore, before);
        QCOMPARE(comparison.fileAfter, after);
        // The totals heading, then the register with its one page.
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0, 0).data().toString(), totals);
        QCOMPARE(model.rowCount(model.index(0, 0)), comparison.totalCount());
        QCOMPARE(model.rowCount(model.index(1, 0)), 1);
        const QModelIndex page = model.index(0, 0, model.index(1, 0));
        // VAT of invoice 2 changed, invoice 7 added on the second sheet of rows.
        QCOMPARE(model.rowCount(page), 7);
        QCOMPARE(model.rowCount(page) + comparison.totalCount(),
            int(comparison.differences.size()));
        const QModelIndex changed = model.index(0, 0, page);
        QCOMPARE(model.difference(changed)->tag, QStringLiteral("vat"));
        QCOMPARE(changed.siblingAtColumn(DifferencesModel::Before).data().toString(),
            QStringLiteral("2.25"));
        QCOMPARE(changed.siblingAtColumn(DifferencesModel::After).data().toString(),
            QStringLiteral("9.75"));
        QCOMPARE(changed.siblingAtColumn(DifferencesModel::Delta).data().toString(),
            QStringLiteral("+7.5"));

        // Activating lines: each puts the focus in its value on its form and sheet.
        struct Jump
        {
            QModelIndex index;
            QString tag;
            int sheet;
            int row;
        };
        const QList<Jump> jumps = {
            { changed, "vat", 1, 2 },
            // The turnover typed: a total that takes the focus (the calculated ones do not).
            { model.index(0, 0, model.index(0, 0)), "turnover", 1, -1 },
            { model.index(6, 0, page), "vat", 2, 7 },
        };
        for (const Jump &jump : jumps) {
            window->activateWindow();
            QVERIFY(window->activate(jump.index));
            BoundView *view = nullptr;
            QTRY_VERIFY((view = focusedView(screen.window())) != nullptr);
            QCOMPARE(view->element().tag(), jump.tag);
            QCOMPARE(view->row(), jump.row);
            QCOMPARE(screen.window().presenter().CurrentPage(), jump.sheet);
        }
        QVERIFY(!window->activate(model.index(0, 0)));
        QVERIFY(screen.prompts.shown.isEmpty());
    }

    // A row moved by its key names both places; the column shows them whole.
    void placeColumnFitsMovedRows()
    {
        BrowserScreen screen("d300.00", "20");
        const QString before = vatReturn(screen, "before.ovz", 4, "2.25");
        // Invoice 1 after the others, with another amount: from row 1 to row 4 (the others move
        // up a row unchanged, which is no difference).
        QMap<int, QString> moved;
        for (int line = 2; line <= 5; ++line)
            moved.insert(line, line == 5 ? invoiceLine(1).replace(";100.5;", ";110.5;") : invoiceLine(line));
        auto session = DocumentSession::create(*screen.store, { "d300.00", "20", {}, {} });
        const RowFile file = parseRowFile(invoiceRows(4, moved));
        Form &form = listFormOf(session->document().forms(), kRegister);
        QVERIFY(importRows(session->document(), kRegister, file,
            mapColumns(file.columns, rowColumns(form), {}, CaptionBook::installed()), {})
                    .imported());
        const QString after = session->saveAs(screen.home.filePath("after.ovz"));

        WindowPrompts prompts;
        TfmCompare window(compareDocumentFiles(*screen.store, before, after), screen.home.path(), prompts);
        window.show();
        const DifferencesModel &model = window.model();
        int moves = 0;
        for (int i = 0; i < int(model.comparison().differences.size()); ++i) {
            const QString place = model.indexOf(i).siblingAtColumn(DifferencesModel::Place).data().toString();
            moves += place.contains(QStringLiteral("→")) ? 1 : 0;
            QVERIFY2(window.view()->columnWidth(DifferencesModel::Place)
                    > window.view()->fontMetrics().horizontalAdvance(place),
                qPrintable(place));
        }
        QVERIFY(moves > 0);
    }

    // The printed list and the CSV hold every difference; the template's texts are filled.
    void printsAndExports()
    {
        BrowserScreen screen("d300.00", "20");
        const QString before = vatReturn(screen, "before.ovz", 3, "2.25");
        const QString after = vatReturn(screen, "after.ovz", 3, "4.00");
        DocumentComparison comparison = compareDocumentFiles(*screen.store, before, after);
        QString previewCaption;
        int previewRows = -1;
        QStringList errors;
        const QString csv = screen.home.filePath("out.csv");
        WindowPrompts prompts;
        prompts.error = [&errors](QWidget *, const QString &text) { errors << text; };
        prompts.saveFile = [&csv](QWidget *, const QString &, const QString &, const QString &) { return csv; };
        prompts.preview = [&](QWidget *, const Report &report, const QString &caption) {
            previewCaption = caption;
            previewRows = int(report.rows().size());
            QVERIFY(report.text("Files").contains(QStringLiteral("before.ovz")));
            QVERIFY(!report.pdf().isEmpty());
        };
        TfmCompare window(comparison, screen.home.path(), prompts);
        window.printCommand();
        QCOMPARE(previewCaption, QStringLiteral("Сравнение документов"));
        QCOMPARE(previewRows, int(comparison.differences.size()));
        window.exportCommand();
        QCOMPARE(readFile(csv), QByteArray("\xEF\xBB\xBF") + comparisonCsv(comparison).toUtf8());
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    }
};

ORVA_REGISTER_TEST(TestCompareWindow)
#include "tst_comparewindow.moc"

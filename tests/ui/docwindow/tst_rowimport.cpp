/*
 * Tests the document window's row import and export through ScriptedPrompts. That class answers
 * the file, replace, report and error prompts from its fields and drives the real mapping dialog
 * from a zero-delay timer. invoices and employees build UTF-8 semicolon files that start with a
 * byte-order mark and a caption header; showRegister puts the target list form on screen first.
 * The tests check that the window's saved import matches orva-cli's apart from the document id,
 * and that a refused value leaves the rows unchanged. They also check that a column mapped twice
 * keeps OK off, that export follows the file name's format, and that forms without rows report an
 * error.
 */
#include "ui/docwindow/rowimportdialog.h"

#include "bulkfill/rowimport.h"
#include "document/documentdata.h"
#include "document/multirowform.h"
#include "ui/docwindow/browser.h"
#include "ui/views/showcontroler.h"

#include "browserfixture.h"
#include "clirun.h"
#include "testfiles.h"
#include "testregistry.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace orva;
using namespace orva::test;

namespace {

// Form ids of the VAT return's invoice register and of the payroll return's employee sheets.
const QString kRegister = QStringLiteral("form_300_01");
const QString kEmployees = QStringLiteral("form_200_01");

QByteArray invoices(int count, int badLine = 0)
{
    QString text = QStringLiteral("\uFEFFНомер счёта-фактуры;Дата выписки счёта-фактуры;"
                                  "БИН поставщика;Стоимость без НДС;Сумма НДС;Примечание\r\n");
    for (int i = 1; i <= count; ++i) {
        text += QStringLiteral("СФ-%1;%2.03.2024;%3;%4;%5;x\r\n")
                    .arg(i)
                    .arg((i % 28) + 1, 2, 10, QLatin1Char('0'))
                    .arg(100000000000LL + i)
                    .arg(i + 1 == badLine ? QStringLiteral("1O0") : QString::number(i * 100))
                    .arg(i * 12);
    }
    // The leading U+FEFF becomes the UTF-8 byte-order mark.
    return text.toUtf8();
}

// The payroll return's employees, one sheet each, headed by the captions.
QByteArray employees(int count)
{
    // The sheet-number column is left empty. Employee i gets IIN 870000000000 + i, resident 1,
    // income i * 1000, tax i * 100 and social payments i * 50.
    QString text = QStringLiteral("Номер листа;ИИН работника;Фамилия, имя, отчество работника;"
                                  "Резидент;Доход за месяц;Удержанный налог;"
                                  "Социальные отчисления\r\n");
    for (int i = 1; i <= count; ++i) {
        text += QStringLiteral(";%1;Работник %2;1;%3;%4;%5\r\n")
                    .arg(870000000000LL + i)
                    .arg(i)
                    .arg(i * 1000)
                    .arg(i * 100)
                    .arg(i * 50);
    }
    return text.toUtf8();
}

// The import's windows as the user answers them: the file as told, the mapping dialog for
// real (`onDialog` acts on it, then OK is clicked), replacing allowed, the report recorded.
class ScriptedPrompts : public WidgetRowImportPrompts
{
public:
    using WidgetRowImportPrompts::WidgetRowImportPrompts;

    QString chooseImportFile() override { return importFile; }
    QString chooseExportFile() override { return exportFile; }
    // Records the number of rows to be replaced and always agrees; the second argument is ignored.
    bool confirmReplace(int rows, bool) override
    {
        replaceAsked.append(rows);
        return true;
    }
    // The base call shows the dialog modally and blocks, so the timer queued just before fires
    // inside its event loop, where activeModalWidget is that dialog.
    std::optional<MappingChoice> chooseMapping(const RowFile &file,
        const QList<BaseElement *> &columns, const MappingChoice &proposed,
        const QString &problem) override
    {
        QTimer::singleShot(0, [this] {
            auto *dialog = qobject_cast<RowImportDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialogs.append(dialog);
            if (onDialog)
                onDialog(*dialog);
            // A dialog left with OK disabled is rejected, so the import ends without a mapping
            // instead of waiting.
            if (dialog->okButton()->isEnabled())
                dialog->okButton()->click();
            else
                dialog->reject();
        });
        return WidgetRowImportPrompts::chooseMapping(file, columns, proposed, problem);
    }
    void showReport(const ImportReport &report) override { reports.append(report); }
    void showError(const QString &message) override { errors.append(message); }

    QString importFile;
    QString exportFile;
    std::function<void(RowImportDialog &)> onDialog;
    // Counted by the tests to show that each import opened exactly one dialog.
    QList<RowImportDialog *> dialogs;
    QList<int> replaceAsked;
    QList<ImportReport> reports;
    QStringList errors;
};

// Shows the list form where the commands act: the invoice register unless told.
void showRegister(BrowserScreen &screen, const QString &formId = kRegister)
{
    // The import and export commands act on the form currently shown, so the list form is set and
    // its first page shown before them.
    screen.window().presenter().SetForm(&listFormOf(screen.document().forms(), formId));
    screen.window().presenter().ShowPage(1);
}

// The document file without its id, which every save with new content renews.
QByteArray withoutId(QByteArray file)
{
    // Matches an id="{...}" attribute of uppercase hex digits and dashes; static so it is compiled
    // once.
    static const QRegularExpression id(QStringLiteral(" id=\"\\{[0-9A-F-]+\\}\""));
    return QString::fromUtf8(file).replace(id, QString()).toUtf8();
}

} // namespace

// "Импорт строк…" and "Экспорт строк…" of the document window on the demo VAT return: the
// preview and mapping dialog, the all-or-nothing import and its report, and the same result
// as orva-cli's import.
class TestRowImport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The window's import, saved, equals orva-cli's import of the same file into the same
    // start: on a form of rows and on a form of sheets (one employee a sheet).
    void windowImportSavesWhatCliSaves_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("formId");
        QTest::addColumn<QByteArray>("rows");
        // choices holds, for each file column, the element the dialog is expected to propose, with
        // "" for a column left out.
        QTest::addColumn<QStringList>("choices"); // the element proposed for each column
        QTest::addColumn<QString>("firstValue");
        QTest::addColumn<int>("sheets");
        // Twelve invoices whose six captions map by themselves, except the note column. The
        // preview's first data cell is "СФ-1", and the register is expected to end up with 3
        // sheets.
        QTest::newRow("rows") << "d300.00"
                              << "20" << kRegister << invoices(12)
                              << QStringList { "inv_no", "inv_date", "partner", "amount", "vat",
                                     "" }
                              << "СФ-1" << 3;
        // Five employees; the sheet column is left unmapped and its preview cell is empty, and
        // each employee gets a sheet of its own.
        QTest::newRow("sheets") << "d200.00"
                                << "12" << kEmployees << employees(5)
                                << QStringList { "", "iin", "emp_fio", "resident", "m_income",
                                       "m_ipn", "m_so" }
                                << "" << 5;
    }
    void windowImportSavesWhatCliSaves()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QString, formId);
        QFETCH(QByteArray, rows);
        QFETCH(QStringList, choices);
        BrowserScreen screen(type, version);
        showRegister(screen, formId);
        // The start is saved before importing so that orva-cli imports into the same starting
        // document.
        const QString start = screen.home.filePath(QStringLiteral("start.ovz"));
        screen.window().session().saveAs(start);
        const QString file = screen.home.filePath(QStringLiteral("rows.csv"));
        writeFile(file, rows);

        ScriptedPrompts prompts(&screen.window());
        prompts.importFile = file;
        QStringList chosen;
        QString preview;
        int previewRows = 0;
        prompts.onDialog = [&](RowImportDialog &dialog) {
            // Captions in the header map by themselves; a column of nothing, and the sheet
            // numbers, which are the form's, are left out.
            for (int c = 0; c < choices.size(); ++c)
                chosen << dialog.columnChoice(c)->currentData().toString();
            previewRows = dialog.preview()->rowCount();
            // The cell can be missing, in which case preview stays empty.
            if (QTableWidgetItem *item = dialog.preview()->item(1, 0))
                preview = item->text();
            QVERIFY(dialog.okButton()->isEnabled());
            // When ORVA_SCREENSHOTS is set, the dialog's picture is saved there under the current
            // data tag.
            const QString shot = qEnvironmentVariable("ORVA_SCREENSHOTS");
            if (!shot.isEmpty()) {
                dialog.grab().save(QDir(shot).filePath(
                    QStringLiteral("rowimport-dialog-%1.png").arg(QTest::currentDataTag())));
            }
        };
        const std::optional<ImportReport> report = screen.window().importRows(prompts);
        QVERIFY(report);
        QVERIFY2(report->imported(), qPrintable(report->text()));
        QCOMPARE(chosen, choices);
        QTEST(preview, "firstValue");
        // The preview holds one row more than the parsed file's data rows.
        QCOMPARE(previewRows, int(parseRowFile(rows).rows.size()) + 1);
        QCOMPARE(prompts.dialogs.size(), 1);
        QVERIFY(prompts.replaceAsked.isEmpty()); // a new list has no rows to replace
        QVERIFY(screen.document().isModified());
        QTEST(listFormOf(screen.document().forms(), formId).sheetCount(), "sheets");
        const QString saved = screen.home.filePath(QStringLiteral("window.ovz"));
        screen.window().session().saveAs(saved);

        const QString cli = screen.home.filePath(QStringLiteral("cli.ovz"));
        // The same home gives orva-cli the same reference data; it imports the file into the saved
        // start and writes cli.ovz.
        const CliResult result = runOrvaCli(
            { "--home", screen.home.path(), "import", start, formId, file, "-o", cli });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err + result.out));
        QCOMPARE(withoutId(readFile(saved)), withoutId(readFile(cli)));
    }

    // A refused value: the report names it and the window's document stays as it was.
    void refusedImportLeavesTheDocument()
    {
        // Three invoices are imported and saved first, so the register holds rows and the document
        // starts unmodified.
        BrowserScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"));
        showRegister(screen);
        const QString rows = screen.home.filePath(QStringLiteral("invoices.csv"));
        writeFile(rows, invoices(3));
        ScriptedPrompts prompts(&screen.window());
        prompts.importFile = rows;
        QVERIFY(screen.window().importRows(prompts)->imported());
        screen.window().session().saveAs(screen.home.filePath(QStringLiteral("three.ovz")));
        const QByteArray before = exportRows(rowFormOf(screen.document().forms(), kRegister),
            exportColumns(rowColumns(rowFormOf(screen.document().forms(), kRegister)), {}));

        writeFile(rows, invoices(40, 37));
        const std::optional<ImportReport> report = screen.window().importRows(prompts);
        QVERIFY(report && !report->imported());
        QCOMPARE(prompts.replaceAsked, QList<int> { 3 });
        QCOMPARE(report->refused.size(), 1);
        QCOMPARE(report->refused.first().line, 37);
        QCOMPARE(report->refused.first().tag, QStringLiteral("amount"));
        // The exported rows are identical to those before, so a single refused value leaves none
        // of the forty rows in the register.
        QCOMPARE(
            exportRows(rowFormOf(screen.document().forms(), kRegister),
                exportColumns(rowColumns(rowFormOf(screen.document().forms(), kRegister)), {})),
            before);
        QVERIFY(!screen.document().isModified());
    }

    // Two columns chosen for one element: OK stays off and the dialog says why.
    void dialogRefusesAColumnMappedTwice()
    {
        BrowserScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"));
        showRegister(screen);
        const QString rows = screen.home.filePath(QStringLiteral("invoices.csv"));
        writeFile(rows, invoices(2));
        ScriptedPrompts prompts(&screen.window());
        prompts.importFile = rows;
        bool wasOff = false;
        QString why;
        prompts.onDialog = [&](RowImportDialog &dialog) {
            // Column 5 is the note column. Pointing it at amount maps a second column to the
            // element column 3 already fills.
            QComboBox *note = dialog.columnChoice(5);
            note->setCurrentIndex(note->findData(QStringLiteral("amount")));
            wasOff = !dialog.okButton()->isEnabled();
            why = dialog.problemLabel()->text();
        };
        // With OK off, the scripted dialog rejects, importRows returns nothing and the register
        // keeps zero records.
        QVERIFY(!screen.window().importRows(prompts));
        QVERIFY(wasOff);
        QVERIFY2(why.contains(QStringLiteral("одному элементу")), qPrintable(why));
        QCOMPARE(rowFormOf(screen.document().forms(), kRegister).rowsetTable()->recordCount(), 0);
    }

    // The export writes what the file's name says: JSON, TSV.
    void exportWritesTheRows_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("formId");
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("firstColumn");
        // A JSON export of the register starts with column "nn"; a TSV export of sheets starts
        // with "sheet_no".
        QTest::newRow("rows, JSON")
            << "d300.00"
            << "20" << kRegister << invoices(7) << "out.json" << int(RowFileFormat::Json) << "nn";
        QTest::newRow("sheets, TSV") << "d200.00"
                                     << "12" << kEmployees << employees(7) << "out.tsv"
                                     << int(RowFileFormat::Tsv) << "sheet_no";
    }
    void exportWritesTheRows()
    {
        QFETCH(QString, type);
        QFETCH(QString, version);
        QFETCH(QString, formId);
        QFETCH(QByteArray, rows);
        QFETCH(QString, name);
        BrowserScreen screen(type, version);
        showRegister(screen, formId);
        const QString file = screen.home.filePath(QStringLiteral("rows.csv"));
        writeFile(file, rows);
        ScriptedPrompts prompts(&screen.window());
        prompts.importFile = file;
        QVERIFY(screen.window().importRows(prompts)->imported());
        prompts.exportFile = screen.home.filePath(name);
        QVERIFY(screen.window().exportRows(prompts));
        // The export is parsed back and its format, its row count of 7 and its first column are
        // compared with the row's expectations.
        const RowFile back = parseRowFile(readFile(prompts.exportFile));
        QTEST(int(back.format), "format");
        QCOMPARE(back.rows.size(), 7);
        QTEST(back.columns.first(), "firstColumn");
    }

    // On a form without rows the commands say so and do nothing.
    void onlyOnListForms()
    {
        // No list form is shown here, so the import stops with the single list-forms-only error.
        BrowserScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"));
        ScriptedPrompts prompts(&screen.window());
        prompts.importFile = screen.home.filePath(QStringLiteral("none.csv"));
        QVERIFY(!screen.window().importRows(prompts));
        QCOMPARE(prompts.errors, QStringList { rowsOnlyInListFormsText() });
    }
};

ORVA_REGISTER_TEST(TestRowImport)
#include "tst_rowimport.moc"

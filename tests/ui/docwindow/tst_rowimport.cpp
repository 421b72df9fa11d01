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

const QString kRegister = QStringLiteral("form_300_01");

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
    bool confirmReplace(int rows) override
    {
        replaceAsked.append(rows);
        return true;
    }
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
    QList<RowImportDialog *> dialogs;
    QList<int> replaceAsked;
    QList<ImportReport> reports;
    QStringList errors;
};

// Shows the invoice register, where the commands act.
void showRegister(BrowserScreen &screen)
{
    screen.window().presenter().SetForm(&rowFormOf(screen.document().forms(), kRegister));
    screen.window().presenter().ShowPage(1);
}

// The document file without its id, which every save with new content renews.
QByteArray withoutId(QByteArray file)
{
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
    void windowImportSavesWhatCliSaves()
    {
        BrowserScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"));
        showRegister(screen);
        const QString start = screen.home.filePath(QStringLiteral("start.ovz"));
        screen.window().session().saveAs(start);
        const QString rows = screen.home.filePath(QStringLiteral("invoices.csv"));
        writeFile(rows, invoices(12));

        ScriptedPrompts prompts(&screen.window());
        prompts.importFile = rows;
        QString preview;
        prompts.onDialog = [&](RowImportDialog &dialog) {
            // Captions in the header map by themselves; the note column is left out.
            QCOMPARE(dialog.columnChoice(0)->currentData().toString(), QStringLiteral("inv_no"));
            QCOMPARE(dialog.columnChoice(3)->currentData().toString(), QStringLiteral("amount"));
            QCOMPARE(dialog.columnChoice(5)->currentData().toString(), QString());
            QCOMPARE(dialog.preview()->rowCount(), 13);
            preview = dialog.preview()->item(1, 0)->text();
            QVERIFY(dialog.okButton()->isEnabled());
            const QString shot = qEnvironmentVariable("ORVA_SCREENSHOTS");
            if (!shot.isEmpty())
                dialog.grab().save(QDir(shot).filePath(QStringLiteral("rowimport-dialog.png")));
        };
        const std::optional<ImportReport> report = screen.window().importRows(prompts);
        QVERIFY(report);
        QVERIFY2(report->imported(), qPrintable(report->text()));
        QCOMPARE(preview, QStringLiteral("СФ-1"));
        QCOMPARE(prompts.dialogs.size(), 1);
        QVERIFY(prompts.replaceAsked.isEmpty()); // a new register has no rows to replace
        QVERIFY(screen.document().isModified());
        QCOMPARE(rowFormOf(screen.document().forms(), kRegister).sheetCount(), 3);
        const QString saved = screen.home.filePath(QStringLiteral("window.ovz"));
        screen.window().session().saveAs(saved);

        const QString cli = screen.home.filePath(QStringLiteral("cli.ovz"));
        const CliResult result = runOrvaCli(
            { "--home", screen.home.path(), "import", start, kRegister, rows, "-o", cli });
        QVERIFY2(result.exitCode == 0, qPrintable(result.err + result.out));
        QCOMPARE(withoutId(readFile(saved)), withoutId(readFile(cli)));
    }

    // A refused value: the report names it and the window's document stays as it was.
    void refusedImportLeavesTheDocument()
    {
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
            QComboBox *note = dialog.columnChoice(5);
            note->setCurrentIndex(note->findData(QStringLiteral("amount")));
            wasOff = !dialog.okButton()->isEnabled();
            why = dialog.problemLabel()->text();
        };
        QVERIFY(!screen.window().importRows(prompts));
        QVERIFY(wasOff);
        QVERIFY2(why.contains(QStringLiteral("одному элементу")), qPrintable(why));
        QCOMPARE(rowFormOf(screen.document().forms(), kRegister).rowsetTable()->recordCount(), 0);
    }

    void exportWritesTheRows()
    {
        BrowserScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"));
        showRegister(screen);
        const QString rows = screen.home.filePath(QStringLiteral("invoices.csv"));
        writeFile(rows, invoices(7));
        ScriptedPrompts prompts(&screen.window());
        prompts.importFile = rows;
        QVERIFY(screen.window().importRows(prompts)->imported());
        prompts.exportFile = screen.home.filePath(QStringLiteral("out.json"));
        QVERIFY(screen.window().exportRows(prompts));
        const RowFile back = readRowFile(prompts.exportFile);
        QCOMPARE(back.format, RowFileFormat::Json);
        QCOMPARE(back.rows.size(), 7);
        QCOMPARE(back.columns.first(), QStringLiteral("nn"));
    }

    // On a form without rows the commands say so and do nothing.
    void onlyOnListForms()
    {
        BrowserScreen screen(QStringLiteral("d300.00"), QStringLiteral("20"));
        ScriptedPrompts prompts(&screen.window());
        prompts.importFile = screen.home.filePath(QStringLiteral("none.csv"));
        QVERIFY(!screen.window().importRows(prompts));
        QCOMPARE(prompts.errors, QStringList { rowsOnlyInListFormsText() });
    }
};

ORVA_REGISTER_TEST(TestRowImport)
#include "tst_rowimport.moc"

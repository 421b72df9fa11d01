// The converter dialog over a fresh demo home: its checks of the fields, a conversion on the
// worker with both buttons disabled until it ends, a failure that keeps the dialog open and
// writes nothing, the locked fields of a kept file with its backup, and the language change.

#include "clirun.h"
#include "foundation/texts/resourcestr.h"
#include "legacy/convertfile.h"
#include "repository/store.h"
#include "temphome.h"
#include "testfiles.h"
#include "testregistry.h"
#include "ui/convert/convertor.h"
#include "windowtest.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace orva;
using namespace orva::test;

namespace {

// Each test builds its own Fixture, so every test gets a new temporary home with the resource
// strings pointed at it and a store over it. The prompts it hands out record error and info boxes
// in errors and infos instead of showing them.
struct Fixture
{
    Fixture()
    {
        // Resources are pointed at the home and given language 1251 before the store is made. The
        // expected texts in the tests below are in that language.
        TResourceStr::instance().setFolder(home.path());
        TResourceStr::instance().SetLanguage(1251);
        store = std::make_unique<TStore>(home.path());
    }

    // A d110.00 v19 file as the revisions before the demo's scripts wrote it.
    QString olderFile()
    {
        const QString file = home.filePath(QStringLiteral("older.xml"));
        // Writes the file through the command-line tool in the home, as version 18 with one field
        // filled. A non-zero exit gives an empty path, which every caller checks with QVERIFY
        // before going on.
        const CliResult made = runOrvaCli({ "--home", home.path(), "new", "d110.00", "18", "-o",
            file, "page_110_00_01.fio=Әлия" });
        if (made.exitCode != 0)
            return {};
        // Only the version attribute is rewritten, so the content stays that of version 18.
        // QByteArray::replace changes every occurrence of the text and does nothing if it is
        // absent.
        writeFile(file, readFile(file).replace("version=\"18\"", "version=\"19\""));
        return file;
    }

    WindowPrompts prompts()
    {
        WindowPrompts p;
        // openFile and saveFile both answer with whatever chosen holds when they are called, so a
        // test sets chosen before clicking a browse button.
        p.error = [this](QWidget *, const QString &text) { errors << text; };
        p.inform = [this](QWidget *, const QString &text) { infos << text; };
        p.openFile = [this](QWidget *, const QString &, const QString &, const QString &) {
            return chosen;
        };
        p.saveFile = [this](QWidget *, const QString &, const QString &, const QString &) {
            return chosen;
        };
        // Without an onDialog the dialog is never run and runDialog answers 0.
        p.runDialog = [this](QDialog &dialog) { return onDialog ? onDialog(dialog) : 0; };
        return p;
    }

    TempHome home;
    std::unique_ptr<TStore> store;
    QStringList errors;
    QStringList infos;
    QString chosen;
    // Set by tests that go through convertKeptFile; whatever it returns is what runDialog answers.
    std::function<int(QDialog &)> onDialog;
};

// Runs Convert and waits for the worker; answers whether it converted.
bool convertAndWait(TConvertor &dialog)
{
    // Created before convertCommand so that the finish signal from the worker is recorded.
    QSignalSpy finished(&dialog, &TConvertor::conversionFinished);
    dialog.convertCommand();
    // These checks run right after convertCommand returns. A conversion that started must be
    // running on the worker with Convert and Cancel both disabled. A refused field check stops
    // here and answers false.
    if (!dialog.isRunning())
        return false;
    if (dialog.convertButton()->isEnabled() || dialog.cancelButton()->isEnabled())
        return false;
    // Waits 60 seconds at most; a timeout counts as not converted.
    if (!finished.wait(60000))
        return false;
    // The first argument of the first emission is the success flag.
    return finished.first().first().toBool();
}

} // namespace

class TestConvertor : public QObject
{
    Q_OBJECT

private slots:
    void checksTheFields_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");
        QTest::newRow("no input") << ""
                                  << "out.xml"
                                  << "Исходный файл не найден.";
        QTest::newRow("missing input") << "none.xml"
                                       << "out.xml"
                                       << "Исходный файл не найден.";
        QTest::newRow("blank output") << "older.xml"
                                      << "  "
                                      << "Не указан файл результата.";
    }

    void checksTheFields()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QFETCH(QString, error);
        Fixture f;
        // The input file is made even for rows that don't name it, so only the "blank output" row
        // finds a real input.
        QVERIFY(!f.olderFile().isEmpty());
        TConvertor dialog(*f.store, f.prompts());
        show(dialog);
        // An empty input is set as it is; any other name is made a path within the home.
        dialog.inputField()->setText(input.isEmpty() ? input : f.home.filePath(input));
        dialog.outputField()->setText(output);
        // Return must reach the field checks: exactly one error, nothing running and the dialog
        // still shown.
        QTest::keyClick(&dialog, Qt::Key_Return);
        QCOMPARE(f.errors, QStringList { error });
        QVERIFY(!dialog.isRunning());
        QVERIFY(dialog.isVisible());
    }

    void convertsOnTheWorker()
    {
        Fixture f;
        const QString input = f.olderFile();
        QVERIFY(!input.isEmpty());
        TConvertor dialog(*f.store, f.prompts());
        show(dialog);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Конвертация ФНО"));
        QVERIFY(dialog.inputField()->isEnabled() && dialog.inputField()->text().isEmpty());
        f.chosen = input;
        // The first tool button fills the input from the openFile prompt, which answers f.chosen,
        // as the next line checks.
        QTest::mouseClick(dialog.findChildren<QToolButton *>().at(0), Qt::LeftButton);
        QCOMPARE(dialog.inputField()->text(), input);
        const QString output = f.home.filePath(QStringLiteral("converted.xml"));
        dialog.outputField()->setText(output);
        QVERIFY(convertAndWait(dialog));
        QCOMPARE(f.errors, QStringList());
        QCOMPARE(f.infos.size(), 1);
        // The success box is the fixed text and a CRLF, and it ends with the output path.
        QVERIFY(f.infos.first().startsWith(QStringLiteral("Конвертация успешно завершена.\r\n")));
        QVERIFY(f.infos.first().endsWith(output));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.progressBar()->value(), dialog.progressBar()->maximum());
        // An empty pay_currency element in the result is what these tests take as the mark of a
        // converted file.
        QVERIFY(readFile(output).contains("<pay_currency/>"));
    }

    void failureKeepsTheDialogOpen()
    {
        Fixture f;
        const QString input = f.olderFile();
        QVERIFY(!input.isEmpty());
        // Changing the formlist revision text is what makes this conversion fail. The bytes are
        // kept to prove that the input is left as it was.
        const QByteArray broken
            = readFile(input).replace("formlist.xml,v 1.3", "formlist.xml,v 0.9");
        writeFile(input, broken);
        TConvertor dialog(*f.store, f.prompts());
        show(dialog);
        dialog.inputField()->setText(input);
        const QString output = f.home.filePath(QStringLiteral("converted.xml"));
        dialog.outputField()->setText(output);
        QVERIFY(!convertAndWait(dialog));
        QCOMPARE(f.errors.size(), 1);
        QVERIFY(f.errors.first().startsWith(QStringLiteral("Ошибка при конвертации документа.\n")));
        QVERIFY(dialog.isVisible());
        // After a failure both buttons are enabled again and no output file exists.
        QVERIFY(dialog.convertButton()->isEnabled() && dialog.cancelButton()->isEnabled());
        QVERIFY(!QFile::exists(output));
        QCOMPARE(readFile(input), broken);
        // Escape rejects the dialog once the worker has stopped.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    void convertsAKeptFileInPlace()
    {
        Fixture f;
        const QString file = f.olderFile();
        QVERIFY(!file.isEmpty());
        const QByteArray before = readFile(file);
        bool locked = false;
        // convertKeptFile shows the dialog through runDialog, so these checks run while it is up.
        // Both fields must be disabled and hold the kept file's own path.
        f.onDialog = [&](QDialog &shown) {
            auto &dialog = static_cast<TConvertor &>(shown);
            locked = !dialog.inputField()->isEnabled() && !dialog.outputField()->isEnabled()
                && dialog.inputField()->text() == file && dialog.outputField()->text() == file;
            // The copy is there before the dialog opens.
            locked = locked && readFile(backupPathOf(file)) == before;
            // The result of the conversion becomes the dialog's result, Accepted or Rejected.
            return convertAndWait(dialog) ? int(QDialog::Accepted) : int(QDialog::Rejected);
        };
        QVERIFY(TConvertor::convertKeptFile(*f.store, f.prompts(), file));
        QVERIFY(locked);
        QCOMPARE(readFile(backupPathOf(file)), before);
        QVERIFY(readFile(file).contains("<pay_currency/>"));
    }

    void keptFileWithoutBackupIsNotConverted()
    {
        Fixture f;
        const QString file = f.olderFile();
        QVERIFY(!file.isEmpty());
        const QByteArray before = readFile(file);
        // A folder at the backup path means no backup copy can be read. convertKeptFile must then
        // refuse before the dialog is shown, report one error and leave the file unchanged.
        QVERIFY(QDir().mkpath(backupPathOf(file)));
        bool opened = false;
        f.onDialog = [&](QDialog &) {
            opened = true;
            return 0;
        };
        QVERIFY(!TConvertor::convertKeptFile(*f.store, f.prompts(), file));
        QVERIFY(!opened);
        QCOMPARE(f.errors.size(), 1);
        QCOMPARE(readFile(file), before);
    }

    void followsTheLanguage()
    {
        Fixture f;
        TConvertor dialog(*f.store, f.prompts());
        // The dialog must retranslate on a LanguageChange event.
        TResourceStr::instance().SetLanguage(1252);
        QEvent change(QEvent::LanguageChange);
        QCoreApplication::sendEvent(&dialog, &change);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("СЕН түрлендіру"));
        QCOMPARE(dialog.convertButton()->text(), QStringLiteral("Түрлендіру"));
        QCOMPARE(dialog.cancelButton()->text(), QStringLiteral("Болдырмау"));
        // TResourceStr is one shared instance, so the language is put back for the tests that
        // follow.
        TResourceStr::instance().SetLanguage(1251);
    }
};

ORVA_REGISTER_TEST(TestConvertor)
#include "tst_convertor.moc"

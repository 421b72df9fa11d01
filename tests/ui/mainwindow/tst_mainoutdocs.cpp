// "Исходящие" in the main window: one outgoing documents window at a time, and while it is
// open the tool bar hidden and the file and language menus disabled; closing restores them
// and clears the status panel of the filter.

#include "mainfixture.h"

#include "inbox/outdocmanager.h"
#include "testregistry.h"
#include "ui/convert/convertor.h"
#include "ui/outdocs/outdocwindow.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>

using namespace orva;
using namespace orva::test;

// Every slot builds a MainFixture of its own and reaches the outgoing documents window through the
// main window's "mmSended" command.
class TestMainOutDocs : public QObject
{
    Q_OBJECT

private slots:
    // One outgoing document is added for the current user and the registry is saved before the
    // window opens, so the grid is expected to show exactly one row. The test then checks what
    // opening hides and disables, that a rights refresh leaves it that way, that a second trigger
    // reuses the window, and that closing restores everything.
    void oneWindowWithMenusClosed()
    {
        MainFixture f;
        QVERIFY(f.start());
        TfmMain &main = *f.window;
        TOutDocManager &registry = *main.outDocManager();
        auto entry = std::make_unique<TDocument>();
        entry->id = QStringLiteral("{00000000-0000-4000-8000-000000000001}");
        entry->date = QStringLiteral("14.04.2026");
        entry->state = 6;
        entry->ownerid = main.users().CurrentUser()->id;
        registry.Add(std::move(entry));
        // QVERIFY stops the test here if the registry cannot be written, before any window exists.
        QVERIFY(registry.SaveToFile());
        main.show();
        QAction *command = main.command("mmSended");
        QVERIFY(command);
        QCOMPARE(command->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
        QVERIFY(command->isEnabled());
        command->trigger();
        QWidget *window = main.outDocWindow();
        QVERIFY(window);
        // QTRY_VERIFY polls until its timeout, since the window may only become visible after the
        // event loop has run.
        QTRY_VERIFY(window->isVisible());
        QCOMPARE(window->findChild<QTableView *>()->model()->rowCount(), 1);
        QVERIFY(!main.languageMenu()->menuAction()->isEnabled());
        // The first action of the menu bar is taken to be the file menu, so reordering the menu
        // bar would make this check read a different menu.
        QVERIFY(!main.menuBar()->actions().first()->isEnabled()); // "Файл"
        const QList<QToolBar *> bars = main.findChildren<QToolBar *>();
        QVERIFY(!bars.isEmpty());
        // The first tool bar among the main window's children is the one checked, and the same
        // pointer is checked again after the close.
        QVERIFY(!bars.first()->isVisible());
        auto *panel = main.statusBar()->findChild<QLabel *>(QStringLiteral("StatusBar1Extra"));
        QVERIFY(!panel->text().isEmpty());
        // The rights do not open the menus again while the window is open.
        main.UpdateRightsMenus();
        QVERIFY(!main.languageMenu()->menuAction()->isEnabled());

        // Again: the same window, brought forward.
        command->trigger();
        // Comparing pointers shows the second trigger returned the window already open instead of
        // creating another.
        QCOMPARE(main.outDocWindow(), window);

        window->close();
        // The main window's pointer is polled until it becomes null, since closing may delete the
        // window later.
        QTRY_VERIFY(!main.outDocWindow());
        QVERIFY(main.languageMenu()->menuAction()->isEnabled());
        QVERIFY(bars.first()->isVisible());
        // The filter panel must end up with an empty text, not merely a different one.
        QCOMPARE(panel->text(), QString());
        // No prompt of any kind was shown during the whole open-and-close cycle.
        QVERIFY(f.prompts.shown.isEmpty());
    }

    // "Запросить уведомления по представленным ФНО" opens the confirmation-request window.
    void confirmationRequestsFromTheWindow()
    {
        MainFixture f;
        QVERIFY(f.start());
        TfmMain &main = *f.window;
        main.show();
        main.command("mmSended")->trigger();
        auto *window = qobject_cast<TfmOutDoc *>(main.outDocWindow());
        QVERIFY(window);
        QStringList opened;
        // The hook records each dialog's object name and answers Rejected, so no dialog runs for
        // real and the list shows exactly what was opened.
        f.prompts.dialog = [&opened](QDialog &dialog) {
            opened << dialog.objectName();
            return int(QDialog::Rejected);
        };
        window->OpenConfirmationRequests();
        QCOMPARE(opened, QStringList { QStringLiteral("fmConfirmRequest") });
        window->close();
    }

    // "Сконвертировать форму" keeps a ".bak" of the sent return's saved copy and opens the
    // converter locked to that copy.
    void convertsTheSavedCopy()
    {
        MainFixture f;
        QVERIFY(f.start());
        TfmMain &main = *f.window;
        main.show();
        const QString id = QStringLiteral("{6F1E0C52-9A4B-4C1D-8E2F-000000000001}");
        auto entry = std::make_unique<TDocument>();
        entry->id = id;
        entry->state = 2;
        entry->date = QStringLiteral("15.03.2026");
        entry->code = QStringLiteral("d110.00");
        entry->ver = QStringLiteral("19");
        entry->ownerid = main.currentUser().id;
        main.outDocManager()->Add(std::move(entry));
        // The saved copy lies under the store root at save/2026/d110.00.19/ followed by the id
        // without braces. mid(1, 36) skips the leading brace and keeps the 36 GUID characters,
        // giving "6F1E0C52-9A4B-4C1D-8E2F-000000000001".
        const QString saved = QDir(f.store->RootPath()).filePath(QStringLiteral("save/2026/d110.00.19/") + id.mid(1, 36));
        // mkpath creates every missing folder on the path, which QFile::copy needs because it does
        // not create folders itself.
        QVERIFY(QDir().mkpath(QFileInfo(saved).absolutePath()));
        QVERIFY(QFile::copy(f.writeDocument(QStringLiteral("sent.ovz")), saved));

        main.command("mmSended")->trigger();
        auto *window = qobject_cast<TfmOutDoc *>(main.outDocWindow());
        QVERIFY(window);
        window->selectIds({ id });
        QStringList fields;
        // Only the converter's two fields are recorded, each as its canonical path with "
        // editable" appended when enabled. The expected list has no suffix, so both fields must be
        // disabled.
        f.prompts.dialog = [&fields](QDialog &dialog) {
            if (auto *convertor = qobject_cast<TConvertor *>(&dialog)) {
                for (const QLineEdit *field : { convertor->inputField(), convertor->outputField() })
                    fields << QFileInfo(field->text()).canonicalFilePath()
                            + (field->isEnabled() ? QStringLiteral(" editable") : QString());
            }
            return int(QDialog::Rejected);
        };
        window->ConvertForm();
        // canonicalFilePath is empty for a missing file, so the comparison also proves that both
        // fields name the existing saved copy.
        const QString canonical = QFileInfo(saved).canonicalFilePath();
        QCOMPARE(fields, QStringList({ canonical, canonical }));
        // The .bak must match the saved copy byte for byte, even though the converter dialog was
        // rejected.
        QCOMPARE(readFile(saved + QStringLiteral(".bak")), readFile(saved));
        // Keeping the backup and opening the converter raise no prompt.
        QVERIFY(f.prompts.shown.isEmpty());
        window->close();
    }

    void needsTheRightToSend()
    {
        MainFixture f;
        // Rights are set before start() so that they apply to the window start() creates; with
        // "IS" the command must start disabled.
        f.setRights(QStringLiteral("buh"), QStringLiteral("IS"));
        QVERIFY(f.start());
        QVERIFY(!f.window->command("mmSended")->isEnabled());
    }
};

// Registers the class with the test runner; the moc include below is needed because the Q_OBJECT
// class is declared in this .cpp.
ORVA_REGISTER_TEST(TestMainOutDocs)
#include "tst_mainoutdocs.moc"

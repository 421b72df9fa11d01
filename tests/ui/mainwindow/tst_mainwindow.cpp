// The main window's creation and menus: rights, the new-document menus, the language switch.

#include "mainfixture.h"

#include "foundation/inifile.h"
#include "testregistry.h"
#include "ui/calendar/calendarwindow.h"
#include "ui/formselection/formselectiondialog.h"
#include "ui/help/helpwindow.h"
#include "ui/mainwindow/maindialogs.h"
#include "ui/mainwindow/mainwindowrules.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using namespace orva;
using namespace orva::test;

namespace {

// Looks the name up as a QAction, then as a QMenu through its menu action, then as a QToolButton,
// so one name list can mix menu items, submenus and tool buttons. An unknown name logs a warning
// and returns false.
bool enabled(TfmMain &window, const QString &name)
{
    if (auto *action = window.findChild<QAction *>(name))
        return action->isEnabled();
    if (auto *menu = window.findChild<QMenu *>(name))
        return menu->menuAction()->isEnabled();
    if (auto *button = window.findChild<QToolButton *>(name))
        return button->isEnabled();
    qWarning("no command %s", qPrintable(name));
    return false;
}

// One text per action in menu order, separators included, so order and count are compared along
// with the captions.
QStringList captions(const QMenu *menu)
{
    QStringList result;
    for (const QAction *action : menu->actions())
        result << action->text();
    return result;
}

// Reads DEFAULT from the [LANG] section of locale.ini in the given folder, or 0 when it is absent;
// the tests use it to see what a start or a language switch wrote back.
int localeLanguage(const QString &home)
{
    return IniFile(QDir(home).filePath(QStringLiteral("locale.ini")))
        .readInteger(QStringLiteral("LANG"), QStringLiteral("DEFAULT"), 0);
}

} // namespace

// Each slot builds its own MainFixture. start() without arguments logs in with the fixture's
// default user, which the exit test shows to be buh.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void rightsEnableTheirCommands_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("rights"); // empty: as the profile has them
        QTest::addColumn<QStringList>("enabledCommands");
        QTest::addColumn<QStringList>("disabledCommands");
        QTest::addColumn<bool>("administration");

        const QStringList input = { "mmiNew", "tbtnNew", "mmItogForm", "mmiAuto", "mmiChoiceList",
            "tbtnChoiceList", "mmiConect", "mmConvert" };
        const QStringList open = { "acOpen", "tbtnOpen", "acCompare" };
        const QStringList exchange = { "mmsConnecttoNode", "mmReceiveMessages", "mmKortVersion" };
        // The admin row keeps the profile's rights: archive cleaning, input and open are on, while
        // mmiPassport and ToolButton1 stay off.
        QTest::newRow("admin") << "admin"
                               << "admin123" << QString()
                               << (QStringList { "mmiFileAction", "mmClearArchive" } + input + open)
                               << QStringList { "mmiPassport", "ToolButton1" } << true;
        QTest::newRow("input only")
            << "buh"
            << "buh123"
            << "I" << (QStringList { "mmiFileAction", "mmiPassport" } + input + open)
            << (QStringList { "mmClearArchive" } + exchange) << false;
        QTest::newRow("exchange only") << "buh"
                                       << "buh123"
                                       << "E" << (QStringList { "mmiFileAction" } + open + exchange)
                                       << (QStringList { "mmClearArchive" } + input) << false;
        QTest::newRow("service only")
            << "buh"
            << "buh123"
            << "S" << QStringList { "mmiFileAction", "mmClearArchive" } << (input + open + exchange) << false;
        QTest::newRow("no rights")
            << "buh"
            << "buh123"
            << "-" << QStringList()
            << (QStringList { "mmiFileAction", "mmClearArchive" } + input + open) << false;
    }
    void rightsEnableTheirCommands()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(QString, rights);
        QFETCH(QStringList, enabledCommands);
        QFETCH(QStringList, disabledCommands);
        QFETCH(bool, administration);
        MainFixture f;
        // Rights are set before start() so that the window start() creates sees them; the admin
        // row skips this.
        if (!rights.isEmpty())
            f.setRights(login, rights);
        QVERIFY(f.start(login, password));
        for (const QString &name : enabledCommands)
            QVERIFY2(enabled(*f.window, name), qPrintable(name));
        for (const QString &name : disabledCommands)
            QVERIFY2(!enabled(*f.window, name), qPrintable(name));
        // Without a document there is nothing to save or check.
        for (const char *name : { "tbSave", "tbMetod", "N9" })
            QVERIFY2(!enabled(*f.window, QString::fromLatin1(name)), name);
        // For non-admins the administration menu and the user item are hidden rather than
        // disabled, so their visibility is compared with the administration column.
        QCOMPARE(f.window->findChild<QMenu *>("mmiAdm")->menuAction()->isVisible(), administration);
        QCOMPARE(f.window->findChild<QAction *>("mmiUser")->isVisible(), administration);
    }

    void failedLoginEndsTheCreation()
    {
        MainFixture f;
        // A wrong password makes start() fail and leaves the window not ready, yet f.window still
        // exists, as the next line dereferences it.
        QVERIFY(!f.start(QStringLiteral("buh"), QStringLiteral("wrong")));
        QVERIFY(!f.window->isReady());
    }

    void newDocumentMenusListTheTickedEntries()
    {
        MainFixture f;
        QVERIFY(f.start());
        const TResourceStr &texts = TResourceStr::instance();
        // The demo catalogue ticks four of its five entries; "800001" is a string id.
        const QStringList expected = {
            QStringLiteral("Декларация по индивидуальному подоходному налогу версия №19"),
            QStringLiteral("Расчёт по подоходному налогу и социальным платежам с доходов "
                           "работников версия №12"),
            texts.GetString(800001) + QLatin1Char(' ') + texts.GetString(38) + QStringLiteral("20"),
            QStringLiteral("Декларация по налогу на имущество версия №15"),
        };
        // Both menus are built from the same ticked entries and must list the same captions in the
        // same order.
        QCOMPARE(captions(f.window->newDocumentMenu()), expected);
        QCOMPARE(captions(f.window->summaryFormMenu()), expected);
        // The third entry, named by a string id, takes its object name from the form type and
        // version, keeps 800001 in data(), and uses its full caption as its tooltip.
        const QAction *numbered = f.window->newDocumentMenu()->actions().at(2);
        QCOMPARE(numbered->objectName(), QStringLiteral("new:d300.00:20"));
        QCOMPARE(numbered->data().toInt(), 800001);
        QCOMPARE(numbered->toolTip(), expected.at(2));
    }

    // A plain name gets " версия №" and the version, with tag 0. A name that is a string id is
    // replaced by that string, then string 38, then the version, and the id becomes the tag. An id
    // the language lacks keeps the digits as the name but still sets the tag.
    void newDocumentCaptions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("tag");
        QTest::newRow("plain name") << "Декларация"
                                    << "5"
                                    << "Декларация версия №5" << 0;
        QTest::newRow("string id") << "800001"
                                   << "20"
                                   << "%800001 %38 20" << 800001;
        // A string the language lacks keeps the name as written.
        QTest::newRow("missing string") << "987654"
                                        << "3"
                                        << "987654 версия №3" << 987654;
    }
    void newDocumentCaptions()
    {
        QFETCH(QString, name);
        QFETCH(QString, version);
        QFETCH(QString, caption);
        QFETCH(int, tag);
        // A fresh home and language 1251 are set on the shared TResourceStr, so GetString resolves
        // in a known language before the placeholders are expanded.
        TempHome home;
        TResourceStr &texts = TResourceStr::instance();
        texts.setFolder(home.path());
        texts.SetLanguage(1251);
        // The trailing space of the placeholder is consumed, so string 38 is joined straight to
        // the version, as in the expected menu caption above.
        caption.replace(QStringLiteral("%800001 %38 "),
            texts.GetString(800001) + QLatin1Char(' ') + texts.GetString(38));
        TDocList list;
        TDocDefs entry;
        entry.type = QStringLiteral("d1.00");
        entry.version = version;
        entry.name = name;
        entry.displayName = name;
        list.append(entry);
        // The single entry must give a single item whose version is passed through unchanged.
        const QList<NewDocumentItem> items = newDocumentItems(list);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.at(0).caption, caption);
        QCOMPARE(items.at(0).tag, tag);
        QCOMPARE(items.at(0).version, version);
    }

    // Unticking entry 4 and accepting must rebuild both menus before formSelectionCommand returns,
    // leaving 3 of the 4 captions.
    void savedSelectionRebuildsTheMenusAtOnce()
    {
        MainFixture f;
        QVERIFY(f.start());
        QCOMPARE(f.window->newDocumentMenu()->actions().size(), 4);
        // The hook edits the real dialog and accepts it, returning its result as if OK were
        // pressed; the dynamic_cast to a reference throws std::bad_cast if a different dialog
        // appears.
        f.prompts.dialog = [](QDialog &d) {
            auto &dialog = dynamic_cast<FormSelectionDialog &>(d);
            dialog.panel()->selection().setDocumentChecked(4, false); // d700.00
            dialog.accept();
            return dialog.result();
        };
        f.window->formSelectionCommand();
        const QStringList now = captions(f.window->newDocumentMenu());
        QCOMPARE(now.size(), 3);
        // Joining with '|' lets one contains() check every remaining caption for the property-tax
        // declaration.
        QVERIFY(!now.join(QLatin1Char('|')).contains(QStringLiteral("налогу на имущество")));
        QCOMPARE(captions(f.window->summaryFormMenu()), now);
    }

    // Switching to 1252 must write it to locale.ini at once, retitle the window with string 8 of
    // the new language, and move the check mark from ffff0 to ffff1. A later start must then
    // restore 1252.
    void languageSwitchLastsAcrossAStart()
    {
        MainFixture f;
        QVERIFY(f.start());
        QCOMPARE(f.window->languageId(), 1251);
        const QString russianTitle = f.window->windowTitle();
        f.window->SetGlobalLangId(1252);
        QCOMPARE(localeLanguage(f.home.path()), 1252);
        // String 8 is read after the switch, so it gives the title in the new language.
        const QString kazakhTitle = TResourceStr::instance().GetString(8);
        QCOMPARE(f.window->windowTitle(), kazakhTitle);
        QVERIFY(kazakhTitle != russianTitle);
        QCOMPARE(f.window->findChild<QAction *>("ffff1")->isChecked(), true);
        QCOMPARE(f.window->findChild<QAction *>("ffff0")->isChecked(), false);

        f.resetContext();
        // With the strings forced back to 1251, a window that still comes up in 1252 can only have
        // taken it from locale.ini.
        TResourceStr::instance().SetLanguage(1251); // what a new process starts with
        QVERIFY(f.start());
        QCOMPARE(f.window->languageId(), 1252);
        QCOMPARE(f.window->windowTitle(), kazakhTitle);
        QCOMPARE(f.window->findChild<QAction *>("ffff1")->isChecked(), true);
    }

    void convertOpensTheConverterWithFreeFields()
    {
        MainFixture f;
        QVERIFY(f.start());
        auto *item = f.window->findChild<QAction *>(QStringLiteral("mmConvert"));
        QVERIFY(item);
        QCOMPARE(item->text(), TResourceStr::instance().GetString(67));
        bool free = false;
        QString caption;
        // The hook accepts the dialog only if it has exactly two line edits, both enabled and
        // empty, meaning neither field is locked to a file.
        f.prompts.dialog = [&](QDialog &dialog) {
            caption = dialog.windowTitle();
            const QList<QLineEdit *> fields = dialog.findChildren<QLineEdit *>();
            // free is true only for exactly two fields, and each field can only turn it false.
            free = fields.size() == 2;
            for (const QLineEdit *field : fields)
                free = free && field->isEnabled() && field->text().isEmpty();
            dialog.reject();
            return int(QDialog::Rejected);
        };
        item->trigger();
        QCOMPARE(caption, TResourceStr::instance().GetString(67));
        QVERIFY(free);
    }

    // The calendar item sits at index 5 of the service menu and its button at index 6 of ToolBar1.
    // Triggering the item and then the button must replace the first calendar window with a new
    // one, leaving a single TForm1 child.
    void taxCalendarOpensOnce()
    {
        MainFixture f;
        QVERIFY(f.start());
        const QString caption = TResourceStr::instance().GetString(86);
        auto *service = f.window->findChild<QMenu *>(QStringLiteral("mmiServis"));
        auto *item = f.window->findChild<QAction *>(QStringLiteral("mmiTaxCalendar"));
        QVERIFY(service && item);
        const QList<QAction *> items = service->actions();
        // std::min<qsizetype> caps the expected index, so a service menu with six or fewer actions
        // needs the item to be the last one.
        QCOMPARE(items.indexOf(item), std::min<qsizetype>(5, items.size() - 1));
        QCOMPARE(item->text(), caption);
        QCOMPARE(item->toolTip(), caption);
        auto *bar = f.window->findChild<QToolBar *>(QStringLiteral("ToolBar1"));
        auto *button = f.window->findChild<QAction *>(QStringLiteral("tbtnTaxCalendar"));
        QVERIFY(bar && button);
        QCOMPARE(bar->actions().indexOf(button), 6);
        QCOMPARE(button->toolTip(), caption);

        item->trigger();
        QPointer<QWidget> first = f.window->taxCalendar();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->windowTitle(), caption);
        button->trigger();
        // A QPointer becomes null when its object is deleted, so the first window is already
        // destroyed when trigger() returns, not just hidden.
        QVERIFY(!first);
        QVERIFY(f.window->taxCalendar());
        QCOMPARE(f.window->findChildren<TForm1 *>().size(), 1);

        // A language switch retitles the open calendar with string 86 of the new language, which
        // must differ from the caption read at start.
        f.window->SetGlobalLangId(1252);
        QCOMPARE(f.window->taxCalendar()->windowTitle(), TResourceStr::instance().GetString(86));
        QVERIFY(f.window->taxCalendar()->windowTitle() != caption);
        f.window->taxCalendar()->close();
        // The main window's pointer is polled because the close may delete the calendar later.
        QTRY_VERIFY(!f.window->taxCalendar());
    }

    // Three ways of having no valid choice: no locale.ini, a language id the program does not
    // know, and a value that is not a number.
    void startsInTheFirstLanguageWithoutAValidChoice_data()
    {
        QTest::addColumn<QByteArray>("locale"); // empty: no locale.ini
        QTest::newRow("no locale.ini") << QByteArray();
        QTest::newRow("unknown language") << QByteArray("[LANG]\nDEFAULT=7777\n");
        QTest::newRow("not a number") << QByteArray("[LANG]\nDEFAULT=kz\n");
    }
    void startsInTheFirstLanguageWithoutAValidChoice()
    {
        QFETCH(QByteArray, locale);
        MainFixture f;
        const QString path = f.home.filePath(QStringLiteral("locale.ini"));
        // The file is removed first so that the no-locale row really starts without it; the other
        // rows write their content.
        QFile::remove(path);
        if (!locale.isEmpty())
            writeFile(path, locale);
        TResourceStr::instance().setFolder(f.home.path());
        QVERIFY(f.start());
        // Start-up falls back to 1251 and writes it back, so locale.ini holds a valid choice
        // afterwards.
        QCOMPARE(f.window->languageId(), 1251);
        QCOMPARE(localeLanguage(f.home.path()), 1251);
        QVERIFY(f.window->findChild<QAction *>("ffff0")->isChecked());
    }

    void userGuideOpensInTheInterfaceLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("topic");
        QTest::newRow("Russian") << 1251 << "ru/index.html";
        QTest::newRow("Kazakh") << 1252 << "kz/index.html";
    }
    void userGuideOpensInTheInterfaceLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, topic);
        MainFixture f;
        QVERIFY(f.start());
        // The language is switched after start, so the guide must follow the current interface
        // language, opening ru/ or kz/index.html.
        f.window->SetGlobalLangId(language);
        f.window->findChild<QAction *>("mmiUserGuide")->trigger();
        HelpWindow *help = SharedHelpWindow(f.window.get());
        QCOMPARE(help->currentTopic(), topic);
        QVERIFY(f.prompts.texts(QStringLiteral("error")).isEmpty());
        delete help;
    }

    void exitAsksAndLeavesTheSettingsInOrder_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("no keeps the program") << false;
        QTest::newRow("yes ends it") << true;
    }
    // Closing asks once, with string 80. The answer decides what close() returns and whether the
    // window stays visible; only Yes writes LastWorkedUser=buh to the client settings and logs
    // string 81 followed by " ORVA".
    void exitAsksAndLeavesTheSettingsInOrder()
    {
        QFETCH(bool, confirm);
        MainFixture f;
        QVERIFY(f.start());
        f.window->show();
        f.prompts.answers = { confirm ? QMessageBox::Yes : QMessageBox::No };
        QCOMPARE(f.window->close(), confirm);
        QCOMPARE(f.prompts.texts(QStringLiteral("ask")),
            QStringList { TResourceStr::instance().GetString(80) });
        QCOMPARE(f.window->isVisible(), !confirm);
        // The settings are read back from the file, so the check sees what reached disk.
        const QString client = QString::fromUtf8(readFile(f.settings->fileName()));
        QCOMPARE(client.contains(QStringLiteral("LastWorkedUser=buh")), confirm);
        QCOMPARE(
            f.logText().contains(TResourceStr::instance().GetString(81) + QStringLiteral(" ORVA")),
            confirm);
    }

    void savingSettingsWriteTheFolderAndAskBeforeTheArchiveIsLeft()
    {
        MainFixture f;
        QVERIFY(f.start());
        // Answers are used in order: Cancel for the question raised by the first accept, Ok for
        // the second.
        f.prompts.answers = { QMessageBox::Cancel, QMessageBox::Ok };
        int closes = 0;
        bool writtenAtOnce = false;
        // Ticking the archive box must change the setting at once, before OK. The box is then
        // cleared and the folder set, so the final settings must hold the folder and no archive
        // saving.
        f.prompts.dialog = [&](QDialog &d) {
            auto &dialog = dynamic_cast<TfmConnect &>(d);
            dialog.archiveBox()->setChecked(true);
            writtenAtOnce = f.settings->GetSaveToArchive();
            dialog.archiveBox()->setChecked(false);
            dialog.folderEdit()->setText(QStringLiteral("/srv/docs"));
            dialog.accept(); // Cancel on the question: the dialog stays
            // closes counts accepted results and ends at 1, because Cancel on the question turned
            // back the first accept.
            closes += dialog.result() == QDialog::Accepted;
            dialog.accept(); // OK on the question
            closes += dialog.result() == QDialog::Accepted;
            return dialog.result();
        };
        f.window->savingSettingsCommand();
        QVERIFY(writtenAtOnce);
        QCOMPARE(closes, 1);
        QCOMPARE(f.prompts.texts(QStringLiteral("ask")).size(), 2);
        QCOMPARE(f.settings->GetDocumentDir(), QStringLiteral("/srv/docs"));
        QVERIFY(!f.settings->GetSaveToArchive());
    }

    // Message 1558 is expected when the chosen year is missing, 1557 when the whole archive is
    // missing, and 1556 when something was cleaned either way.
    void archiveCleaningTellsWhatHappened_data()
    {
        QTest::addColumn<bool>("whole");
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("message");
        QTest::newRow("year missing") << false << false << 1558;
        QTest::newRow("archive missing") << true << false << 1557;
        QTest::newRow("year cleaned") << false << true << 1556;
        QTest::newRow("archive cleaned") << true << true << 1556;
    }
    void archiveCleaningTellsWhatHappened()
    {
        QFETCH(bool, whole);
        QFETCH(bool, present);
        QFETCH(int, message);
        MainFixture f;
        QVERIFY(f.start());
        const QString year = archiveFolder(f.store->RootPath(), false, 2023);
        // A file is written under the 2023 folder only in the rows where it should be present.
        if (present)
            writeFile(year + QStringLiteral("/d110.00.19/a.ovz"), "a");
        bool yearEnabled = false;
        f.prompts.dialog = [&](QDialog &d) {
            auto &dialog = dynamic_cast<TfmClearArcive &>(d);
            dialog.yearBox()->setValue(2023);
            dialog.wholeArchiveBox()->setChecked(whole);
            // The year box is read after the whole-archive box is set, so it must be disabled
            // exactly when the whole archive is chosen.
            yearEnabled = dialog.yearBox()->isEnabled();
            dialog.accept();
            return dialog.result();
        };
        f.window->clearArchiveCommand();
        QCOMPARE(yearEnabled, !whole);
        QCOMPARE(f.prompts.texts(QStringLiteral("inform")),
            QStringList { TResourceStr::instance().GetString(message) });
        // In every row the 2023 folder is gone afterwards.
        QVERIFY(!QFileInfo::exists(year));
    }
};

ORVA_REGISTER_TEST(TestMainWindow)
#include "tst_mainwindow.moc"

/*
 * Tests CommandTable, which builds a main window's menus, tool bars, actions and widgets from a
 * static table of CommandRow entries. TableWindow holds one row of each kind and two counting
 * slots. The tests check where each row lands, that shortcuts and triggers reach the slots, that
 * captions with a string id change with the language on retranslate, and which rows forEachGrouped
 * visits.
 */
#include "ui/commandtable.h"

#include "foundation/texts/resourcestr.h"
#include "temphome.h"
#include "testregistry.h"

#include <QLabel>
#include <QTest>

using namespace orva;

namespace {

// A window with one table of every kind of row; string 330 is "Сохранить" / "Save".
class TableWindow : public QMainWindow
{
public:
    TableWindow()
    {
        // This is set before build, and the save action is expected to carry this context.
        m_commands.setShortcutContext(Qt::WidgetWithChildrenShortcut);
        // The factory makes the widget for Widget rows: a label named after its row, which the
        // tests then find on the tool bar.
        m_commands.build([](const char *name) {
            auto *label = new QLabel(QString::fromLatin1(name));
            label->setObjectName(QString::fromLatin1(name));
            return label;
        });
    }

    static std::span<const CommandRow<TableWindow>> rows()
    {
        using K = CommandKind;
        // The table is static so the span that rows() returns stays valid for the command table.
        // Items appear in their parent in row order. save and up share string 330, which the tests
        // expect as save's text and as up's tooltip, while up shows its own arrow caption.
        static const CommandRow<TableWindow> table[] = {
            { "bar", nullptr, K::ToolBar, 0, "Bar" },
            { "file", nullptr, K::Menu, 0, "Файл" },
            { "recent", "file", K::Menu, 0, "Recent" },
            { "save", "file", K::Action, 330, "fallback save", "Ctrl+S", 1, &TableWindow::save },
            { nullptr, "file", K::Separator, 0, nullptr },
            { "auto", "file", K::Checkable, 0, "Auto", nullptr, 2, &TableWindow::toggled },
            { "printMenu", nullptr, K::Popup, 0, "" },
            { "printAll", "printMenu", K::Action, 0, "All", nullptr, 0, &TableWindow::save },
            { "print", "bar", K::MenuButton, 0, "Print", nullptr, 0, nullptr, "printMenu" },
            { "up", "bar", K::Action, 330, "Up", nullptr, 3, &TableWindow::save, nullptr, "▲" },
            { "label", "bar", K::Widget, 0, nullptr },
        };
        return table;
    }

    // This is initialised with *this before the constructor body runs, and the body then calls
    // build once the table exists.
    CommandTable<TableWindow> m_commands { *this, rows() };
    int saves = 0;
    int toggles = 0;

private:
    void save() { ++saves; }
    void toggled() { ++toggles; }
};

// Gives the object names of the actions, with "-" for each separator, for comparing menu contents.
QStringList names(const QList<QAction *> &actions)
{
    QStringList result;
    for (const QAction *action : actions)
        result << (action->isSeparator() ? QStringLiteral("-") : action->objectName());
    return result;
}

} // namespace

class TestCommandTable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Every test starts from the same language; captionsFollowTheLanguage switches it and then
        // restores it.
        TResourceStr::instance().setFolder(test::TempHome::bundledHome());
        TResourceStr::instance().SetLanguage(1251);
    }

    void rowsArePlacedInTheirOrder()
    {
        TableWindow window;
        // A sub-menu appears in its parent as an action named after it with "Action" added.
        QCOMPARE(names(window.m_commands.menu("file")->actions()),
            QStringList({ "recentAction", "save", "-", "auto" }));
        QToolBar *bar = window.m_commands.toolBar("bar");
        QVERIFY(bar);
        // The tool bar holds print, up and the label widget.
        QCOMPARE(bar->actions().size(), 3);
        QCOMPARE(window.m_commands.menuButton("print")->menu(), window.m_commands.menu("printMenu"));
        QVERIFY(bar->findChild<QLabel *>(QStringLiteral("label")));
        // A popup belongs to no bar.
        QCOMPARE(names(window.menuBar()->actions()), QStringList({ "fileAction" }));
        QVERIFY(window.m_commands.action("auto")->isCheckable());
    }

    void commandsReachTheirSlotsByKeyAndTrigger()
    {
        TableWindow window;
        QAction *save = window.m_commands.action("save");
        QCOMPARE(save->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        QCOMPARE(save->shortcutContext(), Qt::WidgetWithChildrenShortcut);
        save->trigger();
        window.m_commands.action("up")->trigger();
        window.m_commands.action("auto")->trigger();
        // save and up both call save(), so there are two saves; the checkable auto calls toggled()
        // once and is left checked.
        QCOMPARE(window.saves, 2);
        QCOMPARE(window.toggles, 1);
        QVERIFY(window.m_commands.action("auto")->isChecked());
    }

    void captionsFollowTheLanguage()
    {
        TableWindow window;
        QAction *save = window.m_commands.action("save");
        QAction *up = window.m_commands.action("up");
        const QString russian = save->text();
        QVERIFY(!russian.isEmpty() && russian != QStringLiteral("fallback save"));
        QCOMPARE(up->text(), QStringLiteral("▲"));
        QCOMPARE(up->toolTip(), russian);

        // After the switch, retranslate must change save's text, while up keeps its arrow and its
        // tooltip follows save's new text.
        TResourceStr::instance().SetLanguage(1252);
        window.m_commands.retranslate();
        QVERIFY(save->text() != russian);
        QCOMPARE(up->text(), QStringLiteral("▲"));
        QCOMPARE(up->toolTip(), save->text());
        // A text without an id stays the same in every language.
        QCOMPARE(window.m_commands.menu("file")->title(), QStringLiteral("Файл"));
        // Restores the language set in initTestCase for the tests that follow.
        TResourceStr::instance().SetLanguage(1251);
    }

    void groupsAreWalkedWithTheirActions()
    {
        TableWindow window;
        QStringList walked;
        window.m_commands.forEachGrouped([&](const CommandRow<TableWindow> &row, QAction &item) {
            walked << QString::fromLatin1(row.name);
            QCOMPARE(item.objectName(), QString::fromLatin1(row.name));
            // Only up, the row with group 3, is on the tool bar.
            QCOMPARE(window.m_commands.onToolBar(row), row.group == 3);
        });
        // Only rows with a nonzero group are walked, in table order.
        QCOMPARE(walked, QStringList({ "save", "auto", "up" }));
    }
};

ORVA_REGISTER_TEST(TestCommandTable)
#include "tst_commandtable.moc"

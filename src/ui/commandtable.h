#pragma once
// A window's menus and tool bars as one table of rows. A row says where a command sits, what it
// is called in every language, which keys reach it, who may use it and what it does; the
// window builds its bars, translates them and applies its rights by walking the same rows, so
// a command is added by adding a row.

#include "foundation/texts/resourcestr.h"

#include <QAction>
#include <QHash>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <functional>
#include <span>

namespace orva {

enum class CommandKind {
    ToolBar, // a tool bar of the window; the fallback is its title
    Menu, // a menu: in the menu bar without a container, else a submenu
    Popup, // a menu of no bar, shown by a menu button
    Action, // a command in a menu or on a tool bar
    Checkable, // a command that is on or off
    MenuButton, // a tool button that pops up the menu named in `popup`
    Widget, // a widget of the window's own on a tool bar (labels, spacers)
    Separator,
};

template <class Window>
struct CommandRow
{
    const char *name; // object name: tests, rights and states find the command by it
    const char *container; // object name of its menu or tool bar; nullptr: the menu bar
    CommandKind kind;
    StringId textId; // 0: the fallback in every language
    const char *fallback;
    const char *keys = nullptr; // portable key text, alternatives separated by "; "
    int group = 0; // the window's own say on who may use the command and when
    void (Window::*slot)() = nullptr;
    const char *popup = nullptr; // of a menu button: the menu it pops up
    const char *symbol = nullptr; // a caption kept in every language; the text becomes the hint
};

// Builds, finds and translates the commands of one table. The objects belong to the window.
class CommandSet
{
public:
    QAction *action(const char *name) const { return m_actions.value(QByteArray(name)); }
    QMenu *menu(const char *name) const { return m_menus.value(QByteArray(name)); }
    QToolBar *toolBar(const char *name) const { return m_toolBars.value(QByteArray(name)); }
    QToolButton *menuButton(const char *name) const { return m_buttons.value(QByteArray(name)); }
    // Where the rows' keys act; the window's own by default.
    void setShortcutContext(Qt::ShortcutContext context) { m_shortcutContext = context; }

protected:
    struct Place
    {
        const char *name;
        const char *container;
        CommandKind kind;
        const char *fallback;
        const char *popup;
    };
    void place(QMainWindow &window, const Place &row, const std::function<QWidget *(const char *)> &widgetOf);
    void setCaption(const char *name, CommandKind kind, const QString &text, const char *symbol);
    static QList<QKeySequence> shortcuts(const char *keys);

    QHash<QByteArray, QAction *> m_actions; // every row but separators: menus by their menu action
    QHash<QByteArray, QMenu *> m_menus;
    QHash<QByteArray, QToolBar *> m_toolBars;
    QHash<QByteArray, QToolButton *> m_buttons;
    Qt::ShortcutContext m_shortcutContext = Qt::WindowShortcut;
};

template <class Window>
class CommandTable : public CommandSet
{
public:
    using Row = CommandRow<Window>;

    CommandTable(Window &window, std::span<const Row> rows)
        : m_window(window)
        , m_rows(rows)
    {
    }

    // Creates every row in order. `widgetOf` answers the widgets of Widget rows.
    void build(const std::function<QWidget *(const char *)> &widgetOf = {})
    {
        for (const Row &row : m_rows) {
            place(m_window, { row.name, row.container, row.kind, row.fallback, row.popup }, widgetOf);
            QAction *item = action(row.name);
            if (!item)
                continue;
            if (row.keys) {
                item->setShortcuts(shortcuts(row.keys));
                item->setShortcutContext(m_shortcutContext);
            }
            if (row.slot)
                QObject::connect(item, &QAction::triggered, &m_window, row.slot);
        }
        retranslate();
    }

    // Every caption and hint in the current language.
    void retranslate()
    {
        for (const Row &row : m_rows) {
            const QString fallback = QString::fromUtf8(row.fallback);
            setCaption(row.name, row.kind,
                row.textId ? GetStringOr(row.textId, fallback) : fallback, row.symbol);
        }
    }

    // Calls `apply`(row, action) for every row of a group other than 0.
    template <class Apply>
    void forEachGrouped(Apply apply) const
    {
        for (const Row &row : m_rows) {
            if (row.group)
                if (QAction *item = action(row.name))
                    apply(row, *item);
        }
    }

    // Whether the row sits on a tool bar (buttons hide where menu items grey).
    bool onToolBar(const Row &row) const { return row.container && toolBar(row.container); }

private:
    Window &m_window;
    std::span<const Row> m_rows;
};

} // namespace orva

/*
 * Turns the rows of a command table into Qt objects owned by the window and records each under its
 * row name in the hashes that the lookup accessors read. setCaption later sets texts through the
 * same names and kinds, and shortcuts parses a row's key text. Rows are placed in table order, and
 * place finds containers and a menu button's popup by name, so these must come earlier in the
 * table.
 */
#include "ui/commandtable.h"

namespace orva {

namespace {

QString latin(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

void CommandSet::place(
    QMainWindow &window, const Place &row, const std::function<QWidget *(const char *)> &widgetOf)
{
    // A null name becomes an empty key.
    const QByteArray key(row.name ? row.name : "");
    // The container is looked up among both menus and tool bars; if a name exists in both, add
    // uses the menu.
    QMenu *menuParent = row.container ? menu(row.container) : nullptr;
    QToolBar *barParent = row.container ? toolBar(row.container) : nullptr;
    // Rows name their containers before themselves; a row that does not is a fault of the table.
    Q_ASSERT(!row.container || menuParent || barParent);
    const auto add = [&](QAction *item) {
        if (menuParent)
            menuParent->addAction(item);
        else if (barParent)
            barParent->addAction(item);
    };

    switch (row.kind) {
    case CommandKind::ToolBar: {
        // The fallback is only the first title; setCaption replaces it with the translated one.
        QToolBar *bar = window.addToolBar(QString::fromUtf8(row.fallback));
        bar->setObjectName(latin(row.name));
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
        // Tool bars are not entered into m_actions, so build finds no action for them and skips
        // keys and slots.
        m_toolBars.insert(key, bar);
        return;
    }
    case CommandKind::Menu:
    case CommandKind::Popup: {
        // A Popup row is added to no bar; it is reached only through a MenuButton row that names
        // it.
        auto *created = new QMenu(&window);
        created->setObjectName(latin(row.name));
        created->menuAction()->setObjectName(latin(row.name) + QStringLiteral("Action"));
        if (row.kind == CommandKind::Menu) {
            if (menuParent)
                menuParent->addMenu(created);
            else
                window.menuBar()->addMenu(created);
        }
        m_menus.insert(key, created);
        // The menu action is recorded so that keys, slots and rights can treat a menu like a
        // command.
        m_actions.insert(key, created->menuAction());
        return;
    }
    case CommandKind::Action:
    case CommandKind::Checkable: {
        auto *item = new QAction(&window);
        item->setObjectName(latin(row.name));
        item->setCheckable(row.kind == CommandKind::Checkable);
        // Without a container the action is added nowhere and is only kept in m_actions.
        add(item);
        m_actions.insert(key, item);
        return;
    }
    case CommandKind::MenuButton: {
        Q_ASSERT(barParent && menu(row.popup));
        auto *button = new QToolButton(barParent);
        button->setObjectName(latin(row.name));
        button->setMenu(menu(row.popup));
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_buttons.insert(key, button);
        // addWidget returns the action standing for the button on the bar; rights hide the button
        // through it.
        m_actions.insert(key, barParent->addWidget(button));
        return;
    }
    case CommandKind::Widget: {
        Q_ASSERT(barParent && widgetOf);
        QWidget *widget = widgetOf(row.name);
        // The bar becomes the widget's parent, so the window owns it like the other commands.
        widget->setParent(barParent);
        m_actions.insert(key, barParent->addWidget(widget));
        return;
    }
    // Separators are recorded nowhere, so no lookup finds them by name.
    case CommandKind::Separator:
        if (menuParent)
            menuParent->addSeparator();
        else if (barParent)
            barParent->addSeparator();
        return;
    }
}

void CommandSet::setCaption(const char *name, CommandKind kind, const QString &text, const char *symbol)
{
    switch (kind) {
    case CommandKind::ToolBar:
        toolBar(name)->setWindowTitle(text);
        return;
    case CommandKind::Menu:
    case CommandKind::Popup:
        menu(name)->setTitle(text);
        return;
    case CommandKind::Action:
    case CommandKind::Checkable: {
        QAction *item = action(name);
        // With a symbol, the caption stays the same in every language and the translated text
        // appears only as the hint.
        item->setText(symbol ? QString::fromUtf8(symbol) : text);
        item->setToolTip(text);
        return;
    }
    case CommandKind::MenuButton:
        menuButton(name)->setText(text);
        menuButton(name)->setToolTip(text);
        return;
    case CommandKind::Widget:
    // Widgets and separators carry no caption.
    case CommandKind::Separator:
        return;
    }
}

QList<QKeySequence> CommandSet::shortcuts(const char *keys)
{
    // Alternatives are separated by "; ". Example: "Ctrl+S; F2" gives two key sequences, both on
    // the same action.
    return QKeySequence::listFromString(QString::fromLatin1(keys), QKeySequence::PortableText);
}

} // namespace orva

#include "syncshots.h"

#include "registryshots.h"
#include "shots.h"

#include "ui/help/helpwindow.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/syncdialogs.h"

#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>

namespace orva {

void shootMenuChain(QWidget &window, QMenuBar &bar, const QList<QMenu *> &chain, const QString &file)
{
    QApplication::processEvents();
    const QPixmap frame = window.grab();
    const QRect title = bar.actionGeometry(chain.first()->menuAction());
    QPoint anchor = bar.mapTo(&window, title.bottomLeft());
    QList<QPair<QPoint, QPixmap>> drawn;
    QRect extent(QPoint(0, 0), frame.size());
    for (qsizetype i = 0; i < chain.size(); ++i) {
        QMenu *menu = chain.at(i);
        menu->popup(window.mapToGlobal(anchor));
        QApplication::processEvents();
        const QPixmap open = menu->grab();
        drawn.append({ anchor, open });
        extent |= QRect(anchor, open.size());
        if (i + 1 < chain.size()) {
            const QRect item = menu->actionGeometry(chain.at(i + 1)->menuAction());
            anchor += QPoint(open.width() - 2, item.top());
        }
        menu->hide();
    }
    QPixmap picture(extent.size());
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.drawPixmap(0, 0, frame);
    for (const auto &[at, pixmap] : drawn)
        painter.drawPixmap(at, pixmap);
    painter.end();
    savePicture(picture, file);
}

void shootSyncWindows(TfmMain &window, const QString &folder, const QString &suffix)
{
    const auto menu = [&window](const char *name) { return window.findChild<QMenu *>(QString::fromLatin1(name)); };
    shootMenuChain(window, *window.menuBar(), { menu("mmiServis"), menu("mmiSyncSpr"), window.syncMenu() },
        QDir(folder).filePath(QStringLiteral("main_menu_sync") + suffix + QStringLiteral(".png")));
    shootMenuChain(window, *window.menuBar(), { menu("mmiHelp"), window.webLinkMenu() },
        QDir(folder).filePath(QStringLiteral("main_menu_weblinks") + suffix + QStringLiteral(".png")));
    shootMenuChain(window, *window.menuBar(), { menu("mmiHelp"), window.taxCodeMenu() },
        QDir(folder).filePath(QStringLiteral("main_menu_taxcode") + suffix + QStringLiteral(".png")));

    TfmSyncPeriod period(QDate(2024, 1, 1), QDate(2024, 3, 31), {}, &window);
    shootWindow(period, folder, QStringLiteral("sync_period") + suffix);
    TfmProxyLogin proxy(QStringLiteral("proxy.example.org:3128"), &window);
    shootWindow(proxy, folder, QStringLiteral("proxy_login") + suffix);

    // The tax code of 2008 in the interface language, in the help window.
    window.taxCodeCommand(2008);
    HelpWindow *help = SharedHelpWindow(&window);
    QApplication::processEvents();
    savePicture(help->grab(), QDir(folder).filePath(QStringLiteral("help_taxcode") + suffix + QStringLiteral(".png")));
    help->close();
}

} // namespace orva

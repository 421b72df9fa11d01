#pragma once
// Pictures of reference-book synchronisation and web links: the synchronisation menu and the
// web links open in the main window, the period of a FROM_TO request and the proxy dialog.

#include <QList>
#include <QString>

class QMenu;
class QMenuBar;
class QWidget;

namespace orva {

class TfmMain;

// `window` with a chain of menus of its menu bar drawn open, each submenu beside its item.
void shootMenuChain(QWidget &window, QMenuBar &bar, const QList<QMenu *> &chain, const QString &file);

void shootSyncWindows(TfmMain &window, const QString &folder, const QString &suffix);

} // namespace orva

#pragma once
// Pictures of reference-book synchronisation and web links: the synchronisation menu and the
// web links open in the main window, the period of a FROM_TO request and the proxy dialog.

#include <QString>

namespace orva {

class TfmMain;

void shootSyncWindows(TfmMain &window, const QString &folder, const QString &suffix);

} // namespace orva

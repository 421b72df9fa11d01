#pragma once
// Pictures of the outgoing documents window (and the main window while it is open), its filter
// dialog, an authorised agency's review protocol with its print, and the refusal's print.

#include <QString>

namespace orva {

class TfmMain;

// Saves outdoc_window, outdoc_main, outdoc_filter, uorefuse, report_uorefuse and
// report_refusal, each with `suffix`, into `folder`. Adds a few entries to the main window's
// registry.
void shootOutDocWindows(TfmMain &window, const QString &home, const QString &folder, const QString &suffix);

} // namespace orva

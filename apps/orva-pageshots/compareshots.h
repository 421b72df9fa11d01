#pragma once
// Pictures of the window of the differences of two demo returns and of its printed list.

#include <QString>

class QWidget;

namespace orva {

class TStore;

// Saves compare_window and compare_report, each with `suffix`, into `folder`.
void shootCompareWindow(
    const TStore &store, const QString &folder, const QString &suffix, QWidget *parent);

} // namespace orva

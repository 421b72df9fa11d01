#pragma once
// Pictures of the windows of media work: the part-size input, the disk prompt, the agency choice.

#include <QString>

class QWidget;

namespace orva {

class TStore;

void shootMediaWindows(const TStore &store, const QString &folder, const QString &suffix, QWidget *parent);

} // namespace orva

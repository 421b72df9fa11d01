#pragma once
// Pictures of the registry window (standard layout, layout E, a multi-registry) and of the box
// in which the check before sending refuses a return.

#include <QString>

class QWidget;

namespace orva {

class TStore;

// Saves registry_standard, registry_layout_e, registry_offices and presend_error, each with
// `suffix`, into `folder`.
// Shows `window`, saves its picture as `folder`/`name`.png and hides it again.
void shootWindow(QWidget &window, const QString &folder, const QString &name);

void shootRegistryWindows(
    const TStore &store, const QString &folder, const QString &suffix, QWidget *parent);

} // namespace orva

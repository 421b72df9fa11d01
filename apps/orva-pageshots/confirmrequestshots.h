#pragma once
// Pictures of the confirmation-request window with a processed request, its period dialog, and
// the window of requests that may not be repeated yet.

#include <QString>

class QWidget;

namespace orva {

class TDisp;
class TStore;

// Saves confirmrequest_window, confirmrequest_period and message_monitor, each with `suffix`,
// into `folder`.
void shootConfirmRequestWindows(TStore &store, TDisp &disp, const QString &folder, const QString &suffix,
                                QWidget *parent);

} // namespace orva

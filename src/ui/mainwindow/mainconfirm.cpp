// The main window's part in confirmations: the windows the receive queue opens after the
// receive loop, with the main window's prompts.

#include "inbox/pluginactions.h"
#include "repository/store.h"
#include "startup/startup.h"
#include "ui/confirm/confirmwindow.h"
#include "ui/mainwindow/mainwindow.h"

namespace orva {

void TfmMain::registerConfirmWindows()
{
    if (!m_pluginActions)
        return;
    registerConfirmActions(*m_pluginActions, confirmWindowContext(this));
}

} // namespace orva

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
    ConfirmWindowContext context;
    context.parent = this;
    context.registry = m_outDocs.get();
    context.disp = m_disp.get();
    context.store = &m_context.store;
    context.homeFolder = m_context.programFolder;
    context.tempFolder = m_context.store.TempPath();
    context.prompts = m_services.prompts;
    registerConfirmActions(*m_pluginActions, context);
}

} // namespace orva

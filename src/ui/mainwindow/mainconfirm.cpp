// The main window's part in confirmations: the windows the receive queue opens after the
// receive loop, with the main window's prompts.

#include "inbox/pluginactions.h"
#include "repository/store.h"
#include "startup/startup.h"
#include "ui/confirm/confirmwindow.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/report/reportpreview.h"

namespace orva {

void TfmMain::registerConfirmWindows()
{
    if (!m_pluginActions)
        return;
    const QString caption = QStringLiteral("ORVA");
    const MainPrompts &main = m_services.prompts;
    ConfirmWindowContext context;
    context.parent = this;
    context.registry = m_outDocs.get();
    context.disp = m_disp.get();
    context.store = &m_context.store;
    context.homeFolder = m_context.programFolder;
    context.tempFolder = m_context.store.TempPath();
    context.prompts.error = [main, caption](QWidget *parent, const QString &text) { main.error(parent, text, caption); };
    context.prompts.inform = [main, caption](QWidget *parent, const QString &text) { main.inform(parent, text, caption); };
    context.prompts.saveFile = [main](QWidget *parent, const QString &title, const QString &filter) {
        return main.saveFile(parent, title, QString(), filter);
    };
    context.prompts.runDialog = main.runDialog;
    context.prompts.preview = [main](QWidget *parent, const Report &report, const QString &title) {
        ReportPreview preview(report, title, parent);
        main.runDialog(preview);
    };
    registerConfirmActions(*m_pluginActions, context);
}

} // namespace orva

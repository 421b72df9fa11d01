// The document window's personal-accounts command: the document's payment registry in the
// registry window.

#include "ui/docwindow/browser.h"

#include "document/documentdata.h"
#include "foundation/logging/logging.h"
#include "foundation/orvaerror.h"
#include "registry/multireestr.h"
#include "registry/presendcheck.h"
#include "registry/rwreestrdata.h"
#include "repository/referencebook.h"
#include "ui/docwindow/browserprompts.h"
#include "ui/docwindow/documentwindowhost.h"
#include "ui/registry/registrywindow.h"

#include <memory>

namespace orva {

void TfmBrowser::personalAccounts()
{
    if (!commit())
        return;
    TDocumentData &document = *m_document;
    if (document.type() == QLatin1String("rn-reg-order"))
        return;
    if (const QString refusal = vatLinesRefusal(document); !refusal.isEmpty()) {
        m_prompts->error(this, refusal);
        return;
    }
    // Evaluated only: reading the registry stores nothing in the document.
    TMultiReestr registry;
    TRWReestrData(document).FillRegistry(registry);
    registry.documentAuthorityId = document.fileAttributes().rvkid;
    // Lines for two tax offices are shown office by office.
    const bool twoOffices = document.ncCode1Present()
        && registry.taxOfficeCode.trimmed() != registry.secondTaxOfficeCode.trimmed();
    if (!m_host.BasedCheckedDocument(document))
        return;
    const ReferenceBooks books = document.referenceBooks();
    std::unique_ptr<TfmData> window;
    try {
        window = twoOffices
            ? std::make_unique<TfmData>(registry, books, this)
            : std::make_unique<TfmData>(static_cast<TReestr &>(registry), books, this);
    } catch (const OrvaError &error) {
        AddLogMessage(
            QStringLiteral("[fmBrowser.SpeedButton1Click] ") + error.message(), {}, LogError);
        m_prompts->error(this, error.message());
        return;
    }
    window->hideOk();
    m_prompts->showModal(*window);
}

} // namespace orva

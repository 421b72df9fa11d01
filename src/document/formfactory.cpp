#include "document/formfactory.h"

#include "document/docerror.h"
#include "document/documentdata.h"
#include "document/multirowform.h"
#include "document/multisheetform.h"
#include "document/simpleform.h"
#include "repository/store.h"

namespace orva {

std::unique_ptr<Form> createForm(TDocumentData &document, const TFormDefs &defs)
{
    std::unique_ptr<Form> form;
    if (defs.type == QLatin1String("simple"))
        form = std::make_unique<SimpleForm>(document, defs);
    else if (defs.type == QLatin1String("list") && defs.servertype == QLatin1String("multilist"))
        form = std::make_unique<MultiSheetForm>(document, defs);
    else if (defs.type == QLatin1String("list"))
        form = std::make_unique<MultiRowForm>(document, defs);
    else {
        throw TDocError(DocErrorCode::UnknownFormType,
            QStringLiteral("Нарушена структура описания документа! Неизвестный тип формы!\n")
                + QStringLiteral("Форма %1, тип \"%2\" (%3)")
                      .arg(defs.id, defs.type,
                          document.store().DocFolder(document.type(), document.version())
                              + QStringLiteral("/formlist.xml")));
    }
    form->buildPages();
    return form;
}

} // namespace orva

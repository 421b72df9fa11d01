/*
 * Builds a Form of kind Simple over the document's form definitions.
 */
#include "document/simpleform.h"

namespace orva {

SimpleForm::SimpleForm(TDocumentData &document, const TFormDefs &defs)
    : Form(document, defs, FormKind::Simple)
{
}

} // namespace orva

#pragma once
// The form classes by the type of their formlist.xml entry.

#include "document/form.h"

#include <memory>

namespace orva {

// The form of a formlist.xml entry with its pages built; TDocError 10001 for an unknown type.
std::unique_ptr<Form> createForm(TDocumentData &document, const TFormDefs &defs);

} // namespace orva

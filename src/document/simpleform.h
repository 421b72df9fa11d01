#pragma once
// A form of one set of pages whose elements each hold one value.

#include "document/form.h"

namespace orva {

class SimpleForm : public Form
{
public:
    SimpleForm(TDocumentData &document, const TFormDefs &defs);
};

} // namespace orva

#pragma once
// The failure of a conversion step: a script command that cannot be carried out, a node whose
// revision no script knows, a document the repository does not describe. The message is shown
// to the user as it stands, wrapped by the level that ran the step.

#include "foundation/orvaerror.h"

namespace orva {

class TConversionError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

} // namespace orva

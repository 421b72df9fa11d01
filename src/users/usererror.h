#pragma once
// Failure of the user list: a profile file that cannot be read or written, a login that cannot
// be stored, a user that is not there.

#include "foundation/orvaerror.h"

namespace orva {

class UserError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

} // namespace orva

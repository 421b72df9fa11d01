#pragma once
// A failure of the crypto component: a key, certificate, trust store or signing step that could
// not be used. The message names the file or the step and the reason.

#include "foundation/orvaerror.h"

namespace orva::crypto {

class CryptoError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

} // namespace orva::crypto

#pragma once
// What the libxml2 wrappers share: one-time library set-up and the error record.

#include "foundation/xml/saxhandler.h"

#include <libxml/xmlerror.h>

namespace orva::libxml2 {

// Initialises libxml2 once per process (thread-safe) and keeps its global error output quiet.
void initialize();

// The message (trimmed), code, line and column of a libxml2 error.
TErrorInfo errorInfo(const xmlError *error);

} // namespace orva::libxml2

#pragma once
// What the libxml2 wrappers share: one-time library set-up and the error record.

#include "foundation/xml/saxhandler.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

namespace orva::libxml2 {

// Initialises libxml2 once per process (thread-safe) and keeps its global error output quiet.
void initialize();

// Forgets the attribute defaults the document type declaration gave, once it has been read.
// libxml2 would hand each default to the SAX handler with every element it names, so a small
// file could make a reader store one long value a million times; the DOM leaves them out too.
void dropAttributeDefaults(xmlParserCtxtPtr context);

// The message (trimmed), code, line and column of a libxml2 error.
TErrorInfo errorInfo(const xmlError *error);

} // namespace orva::libxml2

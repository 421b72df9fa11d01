/*
 * Sets libxml2 up once per process with its generic error output silenced, drops a parser
 * context's attribute defaults and copies a libxml2 error into a TErrorInfo.
 */
#include "foundation/xml/libxml2support.h"

#include <libxml/hash.h>

namespace orva::libxml2 {

namespace {

void silent(void *, const char *, ...) { }

} // namespace

void initialize()
{
    // A function-local static is initialised once even when callers race, so xmlInitParser runs a
    // single time.
    static const bool done = [] {
        xmlInitParser();
        // Errors reach callers through TErrorInfo; nothing is printed to stderr.
        xmlSetGenericErrorFunc(nullptr, &silent);
        return true;
    }();
    (void)done;
}

void dropAttributeDefaults(xmlParserCtxtPtr context)
{
    if (context->attsDefault) {
        xmlHashFree(context->attsDefault, &xmlHashDefaultDeallocator);
        // Set to null so that later cleanup of the context does not free the table a second time.
        context->attsDefault = nullptr;
    }
}

TErrorInfo errorInfo(const xmlError *error)
{
    TErrorInfo info;
    info.message = QString::fromUtf8(error->message ? error->message : "").trimmed();
    info.code = error->code;
    info.line = error->line;
    info.column = error->int2;
    return info;
}

} // namespace orva::libxml2

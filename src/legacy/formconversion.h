#pragma once
// Brings the tree of one document up to the current revisions of its repository description:
// the document node's own scripts, then each form's, then each page's. Values are never
// interpreted; only elements move, change names, appear and go.

#include <functional>

namespace orva {

class XMLNode;
struct ConversionModel;

struct ConversionProgress
{
    std::function<void(int maximum)> setMaximum;
    std::function<void(int steps)> advance;
};

// Converts the tree below `document` in place. A failure raises TConversionError (or the
// repository's error for a broken script file); the tree is then half-converted and must be
// thrown away.
void convertDocumentNode(
    XMLNode &document, const ConversionModel &model, const ConversionProgress &progress = {});

} // namespace orva

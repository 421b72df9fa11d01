#pragma once
// The commands of the history scripts, one table per level. Each runner answers false for a
// name that is no command of its level (the scripts' other children are ignored) and raises
// TConversionError when a command cannot be carried out; the tree may then be half-changed,
// which is why a conversion works on a tree in memory and writes nothing after a failure.

#include <QString>

#include <memory>

namespace orva {

class XMLNode;

namespace convert {

// On the document node; its children are the form elements.
bool runDocumentCommand(XMLNode &document, const XMLNode &command);
// On a simple form's element or on one sheet of a list form; the children are pages.
bool runFormCommand(XMLNode &pages, const XMLNode &command);
// On a page element.
bool runPageCommand(XMLNode &page, const XMLNode &command);

// A page described by a script (`code`, `cvsid`, value and rowset descriptions).
std::unique_ptr<XMLNode> buildPage(const XMLNode &description, const QString &command);

} // namespace convert
} // namespace orva

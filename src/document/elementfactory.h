#pragma once
// The element classes by the "type" of their repository node.

#include "document/baseelement.h"

#include <memory>

namespace orva {

// Builds the element of the node's `type`; TDocError for an unknown type or a broken node.
std::unique_ptr<BaseElement> createElement(
    Page &page, const TMSXMLDOMNode &node, ElementPlacement placement);

} // namespace orva

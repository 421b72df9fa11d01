#pragma once
// How the reader and the node itself manage what a node holds besides its value: the shared
// name and the block of attributes and child cells.

#include "foundation/xml/xmlnode.h"

#include <memory>

namespace orva {

class XMLTreeBuilder
{
public:
    using SharedName = XMLNode::SharedName;
    using Links = XMLNode::Links;

    // A name with one reference, which the caller owns.
    static SharedName *newName(const QString &text) { return new SharedName { QAtomicInt(1), text }; }
    static void retain(SharedName *name) { name->ref.ref(); }
    static void release(SharedName *name)
    {
        if (name && !name->ref.deref())
            delete name;
    }
    static const QString &text(const SharedName *name) { return name->text; }

    // A node of that name, which takes a reference of its own.
    static std::unique_ptr<XMLNode> newNode(SharedName *name)
    {
        retain(name);
        return std::unique_ptr<XMLNode>(new XMLNode(XMLNode::Unchecked {}, name));
    }
    static void setValue(XMLNode &node, QString value) { node.setParsedValue(std::move(value)); }

    // Gives a node without attributes and children the attributes (moved from) and the
    // children (taken over) in one block of their exact size.
    static void adopt(XMLNode &node, XMLAttribute *attributes, size_t attributeCount,
        std::unique_ptr<XMLNode> *children, size_t childCount);

    // A block with room for that many attributes and cells, none of them in use.
    static Links *allocate(size_t attributeCapacity, size_t slotCapacity);
    // Destroys the attributes of the block and frees it; the children must have been taken.
    static void freeLinks(Links *links);
};

} // namespace orva

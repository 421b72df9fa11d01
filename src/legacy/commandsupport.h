#pragma once
// What the script commands share: reading positions from attributes with their range checks,
// finding children by name, and making new elements whose names come from a script.

#include <QString>

#include <memory>

namespace orva {

class XMLNode;

namespace convert {

[[noreturn]] void fail(const QString &message);

// An attribute that must be present and not empty, e.g. the name a new element takes.
QString requiredText(const XMLNode &item, const QString &attribute, const QString &command);
// A new element named by a script: an empty or malformed name fails the command.
std::unique_ptr<XMLNode> newElement(const QString &name, const QString &command);

// Whether the attribute is present with a non-empty value.
bool hasValue(const XMLNode &item, const QString &attribute);
// The attribute as a whole number; a value that is not one fails the command.
int numberOf(const XMLNode &item, const QString &attribute, const QString &command);

// A 1-based position among `parent`'s children, as a 0-based index: it must name a child.
size_t existingPosition(
    const XMLNode &parent, const XMLNode &item, const QString &attribute, const QString &command);
// A 0-based insertion index: from 0 (before the first child) to the number of children (after
// the last).
size_t insertionIndex(
    const XMLNode &parent, const XMLNode &item, const QString &attribute, const QString &command);
// Index of the first child of that name; -1 when none.
long indexOfChild(const XMLNode &parent, const QString &name);

// The first child named "rowset"; null when none.
XMLNode *firstRowset(const XMLNode &page);

} // namespace convert
} // namespace orva

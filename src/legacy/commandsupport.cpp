/*
 * Helpers shared by the conversion script commands: reading and range-checking attributes of a
 * command element, finding children by name, and creating elements named by the script. Every
 * failure goes through fail, which throws TConversionError with a message naming the command, so
 * callers need not check return values.
 */
#include "legacy/commandsupport.h"

#include "foundation/xml/xmlnode.h"
#include "legacy/conversionerror.h"

namespace orva::convert {

void fail(const QString &message)
{
    throw TConversionError(message);
}

QString requiredText(const XMLNode &item, const QString &attribute, const QString &command)
{
    const QString value = item.GetAttribute(attribute);
    // A missing attribute and an empty one fail alike.
    if (value.isEmpty())
        fail(QStringLiteral("При %1 атрибут %2 должен иметь значение").arg(command, attribute));
    return value;
}

std::unique_ptr<XMLNode> newElement(const QString &name, const QString &command)
{
    if (name.isEmpty() || !XMLNode::IsValidName(name))
        fail(QStringLiteral("При %1 недопустимое имя элемента \"%2\"").arg(command, name));
    return std::make_unique<XMLNode>(name);
}

bool hasValue(const XMLNode &item, const QString &attribute)
{
    return !item.GetAttribute(attribute).isEmpty();
}

int numberOf(const XMLNode &item, const QString &attribute, const QString &command)
{
    bool ok = false;
    // Surrounding spaces are allowed. Empty, non-numeric or out-of-int-range text leaves ok false
    // and fails.
    const int value = item.GetAttribute(attribute).trimmed().toInt(&ok);
    if (!ok)
        fail(QStringLiteral("При %1 атрибут %2=\"%3\" не является числом")
                 .arg(command, attribute, item.GetAttribute(attribute)));
    return value;
}

size_t existingPosition(
    const XMLNode &parent, const XMLNode &item, const QString &attribute, const QString &command)
{
    const int number = numberOf(item, attribute, command);
    // With 3 children, position 3 gives index 2; positions 0 and 4 fail.
    if (number < 1 || size_t(number) > parent.ChildCount())
        fail(QStringLiteral("При %1 позиция %2=%3 вне пределов 1..%4 в %5")
                 .arg(command, attribute)
                 .arg(number)
                 .arg(parent.ChildCount())
                 .arg(parent.GetName()));
    return size_t(number - 1);
}

size_t insertionIndex(
    const XMLNode &parent, const XMLNode &item, const QString &attribute, const QString &command)
{
    const int number = numberOf(item, attribute, command);
    // Unlike existingPosition, the child count itself is allowed: with 3 children, 3 means after
    // the last, and -1 or 4 fails.
    if (number < 0 || size_t(number) > parent.ChildCount())
        fail(QStringLiteral("При %1 позиция %2=%3 вне пределов 0..%4 в %5")
                 .arg(command, attribute)
                 .arg(number)
                 .arg(parent.ChildCount())
                 .arg(parent.GetName()));
    return size_t(number);
}

long indexOfChild(const XMLNode &parent, const QString &name)
{
    long index = 0;
    for (const XMLNode *child : parent.Children()) {
        if (child->GetName() == name)
            return index;
        ++index;
    }
    return -1;
}

XMLNode *firstRowset(const XMLNode &page)
{
    return page.ChildByName(QStringLiteral("rowset"));
}

} // namespace orva::convert

// The commands that rework the pages of a simple form, or of one sheet of a list form.

#include "foundation/xml/xmlnode.h"
#include "legacy/commandsupport.h"
#include "legacy/conversioncommands.h"

namespace orva::convert {
namespace {

void addPages(XMLNode &pages, const XMLNode &command)
{
    const QString name = QStringLiteral("add_pages");
    for (const XMLNode *item : command.Children()) {
        const QString number = item->GetAttribute(QStringLiteral("number"));
        const QString id = item->GetAttribute(QStringLiteral("id"));
        size_t at = 0;
        // A non-empty number gives the position. An attribute that is present but empty falls
        // through to id, and the page then goes right after the page whose code is id; an empty or
        // unknown id fails.
        if (!number.isEmpty()) {
            at = insertionIndex(pages, *item, QStringLiteral("number"), name);
        } else {
            const long found = id.isEmpty() ? -1 : indexOfChild(pages, id);
            if (found < 0)
                fail(QStringLiteral("Не найдена страница с number=") + number
                    + QStringLiteral(" и id=") + id);
            at = size_t(found + 1);
        }
        // buildPage reads code and cvsid from the same item that gave the position.
        pages.InsertChild(at, buildPage(*item, name));
    }
}

void changeStructureTags(XMLNode &pages, const XMLNode &command)
{
    const QString name = QStringLiteral("change_structure_tags");
    for (const XMLNode *item : command.Children()) {
        const QString from = item->GetAttribute(QStringLiteral("from_tag"));
        // An empty from_tag fails without a lookup, as does a code that no page has.
        XMLNode *page = from.isEmpty() ? nullptr : pages.ChildByName(from);
        if (!page)
            fail(QStringLiteral("Отсутствует тег ") + from + QStringLiteral(" в документе "));
        // Only the name of the node built by newElement is used; the page keeps its children and
        // attributes.
        page->SetName(
            newElement(requiredText(*item, QStringLiteral("to_tag"), name), name)->GetName());
    }
}

void deletePages(XMLNode &pages, const XMLNode &command)
{
    const QString name = QStringLiteral("delete_pages");
    for (const XMLNode *item : command.Children()) {
        // A numbered item deletes by position; any other item needs an id and deletes the page of
        // that name.
        if (item->HasAttribute(QStringLiteral("number")))
            pages.DeleteChild(existingPosition(pages, *item, QStringLiteral("number"), name));
        else
            pages.DeleteChild(requiredText(*item, QStringLiteral("id"), name));
    }
}

// Both ends must name an existing page by page_code. A missing from or to section fails here,
// which is why moveFormElement can use from and to without checking them afterwards.
XMLNode *movePage(XMLNode &pages, const XMLNode *end, const QString &which)
{
    XMLNode *page = nullptr;
    if (end) {
        const QString code = end->GetAttribute(QStringLiteral("page_code"));
        page = code.isEmpty() ? nullptr : pages.ChildByName(code);
    }
    if (!page)
        fail(QStringLiteral("В команде move_form_elements в секции %1 некорректный page_code")
                 .arg(which));
    return page;
}

void moveFormElement(XMLNode &pages, const XMLNode &item)
{
    const QString name = QStringLiteral("move_form_elements");
    const XMLNode *from = item.ChildByName(QStringLiteral("from"));
    const XMLNode *to = item.ChildByName(QStringLiteral("to"));
    XMLNode *source = movePage(pages, from, QStringLiteral("from"));
    XMLNode *target = movePage(pages, to, QStringLiteral("to"));
    size_t sourceIndex = 0;
    // The element to move is found by number, or else by id within the source page; with neither,
    // the command fails.
    if (from->HasAttribute(QStringLiteral("number"))) {
        sourceIndex = existingPosition(*source, *from, QStringLiteral("number"), name);
    } else {
        const long found = from->HasAttribute(QStringLiteral("id"))
            ? indexOfChild(*source, from->GetAttribute(QStringLiteral("id")))
            : -1;
        if (found < 0)
            fail(QStringLiteral("В команде move_form_elements в секции from не найден элемент"));
        sourceIndex = size_t(found);
    }
    // The element is taken out before the target position is worked out, so when source and target
    // are the same page, positions are counted without it.
    std::unique_ptr<XMLNode> moved = source->TakeChild(sourceIndex);
    // A to number is 1-based. A to id gives the index one before that element: with target [a, b,
    // c] and id c, at is 1 and the element lands between a and b. An id naming the first element,
    // or no element, gives a negative at and the command fails.
    long at = -1;
    if (to->HasAttribute(QStringLiteral("number")))
        at = long(numberOf(*to, QStringLiteral("number"), name)) - 1;
    else if (to->HasAttribute(QStringLiteral("id")))
        at = indexOfChild(*target, to->GetAttribute(QStringLiteral("id"))) - 1;
    // On a bad target the element is put back at its old index before the failure is raised.
    if (at < 0 || size_t(at) > target->ChildCount()) {
        source->InsertChild(sourceIndex, std::move(moved));
        fail(QStringLiteral("В команде move_form_elements в секции to позиция вне страницы ")
            + target->GetName());
    }
    target->InsertChild(size_t(at), std::move(moved));
}

void moveFormElements(XMLNode &pages, const XMLNode &command)
{
    for (const XMLNode *item : command.Children())
        moveFormElement(pages, *item);
}

struct FormCommand
{
    const char *name;
    const char *itemName; // the command runs only when its first child is named so
    void (*run)(XMLNode &pages, const XMLNode &command);
};

// Each command runs only when its first child has the listed item name.
const FormCommand kFormCommands[] = {
    { "add_pages", "add_page", addPages },
    { "change_structure_tags", "change_structure_tag", changeStructureTags },
    { "delete_pages", "delete_page", deletePages },
    { "move_form_elements", "move_form_element", moveFormElements },
};

} // namespace

// A name from the table returns true even when its first child is missing or named otherwise, so
// such a command is skipped without running rather than reported as unknown.
bool runFormCommand(XMLNode &pages, const XMLNode &command)
{
    for (const FormCommand &row : kFormCommands) {
        if (command.GetName() != QLatin1String(row.name))
            continue;
        const XMLNode *first = command.FirstChild();
        if (first && first->GetName() == QLatin1String(row.itemName))
            row.run(pages, command);
        return true;
    }
    return false;
}

} // namespace orva::convert

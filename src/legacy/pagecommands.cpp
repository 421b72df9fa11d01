// The commands that rework the elements and rows of one page.

#include "foundation/xml/xmlnode.h"
#include "legacy/commandsupport.h"
#include "legacy/conversioncommands.h"

#include <vector>

namespace orva::convert {
namespace {

const QString kRowset = QStringLiteral("rowset");
const QString kRow = QStringLiteral("row");
const QString kNumber = QStringLiteral("number");
const QString kTag = QStringLiteral("tag");
const QString kValue = QStringLiteral("value");

// The row commands all work on the rowset that firstRowset picks; a page without one fails with
// the caller's message.
XMLNode &requiredRowset(XMLNode &page, const QString &message)
{
    XMLNode *rowset = firstRowset(page);
    if (!rowset)
        fail(message);
    return *rowset;
}

// The element is named by tag and takes the item's value attribute as its value.
std::unique_ptr<XMLNode> valueElement(const XMLNode &item, const QString &command)
{
    std::unique_ptr<XMLNode> element = newElement(requiredText(item, kTag, command), command);
    element->SetValue(item.GetAttribute(kValue));
    return element;
}

void insertChecked(
    XMLNode &parent, size_t at, std::unique_ptr<XMLNode> node, const QString &command)
{
    // at may equal ChildCount, which appends. Any larger index fails with the valid range in the
    // message: with 3 children, 0..3 are accepted.
    if (at > parent.ChildCount())
        fail(QStringLiteral("При %1 позиция %2 вне пределов 0..%3 в %4")
                 .arg(command)
                 .arg(at)
                 .arg(parent.ChildCount())
                 .arg(parent.GetName()));
    parent.InsertChild(at, std::move(node));
}

// k counts every description, whether it was present or not, so a missing element is inserted at
// its description's index. For example, descriptions a, b, c over target [a, c] insert b at 1,
// giving [a, b, c]. Elements already present keep their place and value.
void addMissing(XMLNode &target, const XMLNode &descriptions, const QString &command)
{
    size_t k = 0;
    for (const XMLNode *description : descriptions.Children()) {
        if (!target.ChildByName(requiredText(*description, kTag, command)))
            insertChecked(target, k, valueElement(*description, command), command);
        ++k;
    }
}

// Each command child is either a plain element or a rowset description. k counts both, so an
// inserted element's position also counts the place of a rowset description before it.
void structure(XMLNode &page, const XMLNode &command)
{
    const QString name = QStringLiteral("structure");
    size_t k = 0;
    for (const XMLNode *child : command.Children()) {
        // A child named rowset goes to the rowset branch even without children, and so does any
        // child that has children.
        if (child->GetName() != kRowset && !child->HasChildren()) {
            if (!page.ChildByName(requiredText(*child, kTag, name)))
                insertChecked(page, k, valueElement(*child, name), name);
            ++k;
            continue;
        }
        // Every rowset description is matched against the page's first rowset, row by row.
        XMLNode &rowset
            = requiredRowset(page, QStringLiteral("При structure в документе отсутствует rowset"));
        // The description must have at least as many rows as the document's rowset. Extra
        // described rows are ignored, and document rows are only filled in, never added.
        if (child->ChildCount() < rowset.ChildCount())
            fail(QStringLiteral("При structure в описании rowset строк меньше, чем в документе"));
        for (size_t j = 0; j < rowset.ChildCount(); ++j)
            addMissing(*rowset.Child(j), *child->Child(j), name);
        ++k;
    }
}

// The child an item names by `number` (1-based) or by the attribute `nameAttribute`; null when
// there is none.
XMLNode *namedChild(XMLNode &parent, const XMLNode &item, const QString &nameAttribute)
{
    // The number is 1-based, and one that does not parse or lies outside 1..ChildCount gives null
    // rather than failing here.
    if (item.HasAttribute(kNumber)) {
        bool ok = false;
        const int number = item.GetAttribute(kNumber).trimmed().toInt(&ok);
        return ok && number >= 1 && size_t(number) <= parent.ChildCount()
            ? parent.Child(size_t(number - 1))
            : nullptr;
    }
    const QString name = item.GetAttribute(nameAttribute);
    return name.isEmpty() ? nullptr : parent.ChildByName(name);
}

void renameIn(XMLNode &parent, const XMLNode &item, const QString &command)
{
    XMLNode *child = namedChild(parent, item, QStringLiteral("name"));
    if (!child)
        fail(QStringLiteral("При %1 в документе не найден тег либо по номеру %2 либо по имени %3")
                 .arg(command, item.GetAttribute(kNumber),
                     item.GetAttribute(QStringLiteral("name"))));
    // The new name comes from the value attribute through newElement, which only lends its name;
    // the child keeps its content.
    const QString value = item.GetAttribute(kValue);
    if (value.isEmpty())
        fail(QStringLiteral("При %1 аттрибут value должно иметь значение").arg(command));
    child->SetName(newElement(value, command)->GetName());
}

void changeTags(XMLNode &page, const XMLNode &command)
{
    for (const XMLNode *item : command.Children())
        renameIn(page, *item, QStringLiteral("change_tags"));
}

void changeRowTags(XMLNode &page, const XMLNode &command)
{
    // An empty command returns before a rowset is required, so a page without one still passes.
    if (!command.HasChildren())
        return;
    XMLNode &rowset = requiredRowset(
        page, QStringLiteral("При change_row_tags в документе отсутствует rowset"));
    // Each item renames its child in every row, and a row that lacks the named child fails the
    // whole command.
    for (const XMLNode *item : command.Children()) {
        for (XMLNode *row : rowset.Children())
            renameIn(*row, *item, QStringLiteral("change_row_tags"));
    }
}

// Runner for change_types and change_row_types: they count as known commands and leave the page as
// it is.
void noChange(XMLNode &, const XMLNode &) { }

QString notFound(const QString &command, const XMLNode &item, const QString &nameAttribute)
{
    return QStringLiteral("При %1 в документе не найден тег либо по номеру %2 либо по имени %3")
        .arg(command, item.GetAttribute(kNumber), item.GetAttribute(nameAttribute));
}

void addElement(XMLNode &page, const XMLNode &command)
{
    const QString name = QStringLiteral("add_element");
    const QString after = QStringLiteral("after_tag");
    for (const XMLNode *item : command.Children()) {
        size_t at = 0;
        // number wins over after_tag, and with neither the command fails before anything is
        // inserted.
        if (item->HasAttribute(kNumber))
            at = insertionIndex(page, *item, kNumber, name);
        else if (item->HasAttribute(after))
            at = size_t(indexOfChild(page, item->GetAttribute(after)) + 1);
        else
            fail(notFound(name, *item, after));
        // insertChecked rejects a position past the end of the page.
        insertChecked(page, at, valueElement(*item, name), name);
    }
}

// The index add_row_element inserts at when it is given by `after_tag`.
size_t afterTagIndex(const XMLNode &page, const XMLNode &rowset, const QString &tag)
{
    // The tag is first sought among the page's children that come before the rowset, and the index
    // after it is returned. For example, with page [a, b, rowset] and tag b, the result is 2.
    // Otherwise the result is the position after the tag in the first row, and 0 for a rowset
    // without rows.
    for (size_t i = 0; i < rowset.Index(); ++i) {
        if (page.Child(i)->GetName() == tag)
            return i + 1;
    }
    if (const XMLNode *row = rowset.FirstChild())
        return size_t(indexOfChild(*row, tag) + 1);
    return 0;
}

void addRowElement(XMLNode &page, const XMLNode &command)
{
    const QString name = QStringLiteral("add_row_element");
    const QString after = QStringLiteral("after_tag");
    for (const XMLNode *item : command.Children()) {
        // An item needs number or after_tag; the check comes before the rowset is required.
        if (!item->HasAttribute(kNumber) && !item->HasAttribute(after))
            fail(notFound(name, *item, after));
        XMLNode &rowset = requiredRowset(
            page, QStringLiteral("Нарушена структура ожидался rowset в документе"));
        // number is used directly as the position within each row, with no 1-based shift; a
        // negative value fails.
        const int number = item->HasAttribute(kNumber) ? numberOf(*item, kNumber, name) : 0;
        if (number < 0)
            fail(notFound(name, *item, after));
        const size_t at = item->HasAttribute(kNumber)
            ? size_t(number)
            : afterTagIndex(page, rowset, item->GetAttribute(after));
        // One template element is built and a clone of it goes into each row, so rows never share
        // a node.
        const std::unique_ptr<XMLNode> element = valueElement(*item, name);
        bool ok = false;
        // A single_row_index that parses and is at least 1 limits the insertion to that 1-based
        // row; a value beyond the row count inserts into no row.
        const int only = item->GetAttribute(QStringLiteral("single_row_index")).toInt(&ok);
        for (size_t r = 0; r < rowset.ChildCount(); ++r) {
            if (ok && only >= 1 && size_t(only) != r + 1)
                continue;
            // A position past a row's end fails the command, possibly after earlier rows already
            // received their clone.
            insertChecked(*rowset.Child(r), at, element->Clone(), name);
        }
    }
}

void deleteIn(XMLNode &parent, const XMLNode &item, const QString &command)
{
    // A numbered item deletes by position; otherwise its tag names the element to delete.
    if (item.HasAttribute(kNumber))
        parent.DeleteChild(existingPosition(parent, item, kNumber, command));
    else
        parent.DeleteChild(requiredText(item, kTag, command));
}

void deleteElement(XMLNode &page, const XMLNode &command)
{
    for (const XMLNode *item : command.Children())
        deleteIn(page, *item, QStringLiteral("delete_element"));
}

void deleteRowElement(XMLNode &page, const XMLNode &command)
{
    // An empty command returns before a rowset is required.
    if (!command.HasChildren())
        return;
    XMLNode &rowset
        = requiredRowset(page, QStringLiteral("При delete_row_element отсутствует rowset "));
    for (const XMLNode *item : command.Children()) {
        // Every item is applied to every row, so each row must hold the named element.
        for (XMLNode *row : rowset.Children())
            deleteIn(*row, *item, QStringLiteral("delete_row_element"));
    }
}

// Runner for move_rowset. It first flattens the page: page elements stay in order, each rowset is
// replaced by its first row's elements, and other rows are dropped. Then the count elements after
// the anchor are wrapped into a new one-row rowset in their place. For example, flat [a, b, c, d,
// e] with anchor b and count_rowset 2 becomes [a, b, rowset[row[c, d]], e]. The anchor itself
// stays outside, and a count of 0 adds no rowset.
void moveRowset(XMLNode &page, const XMLNode &command)
{
    const QString name = QStringLiteral("move_rowset");
    std::vector<std::unique_ptr<XMLNode>> flat;
    while (page.HasChildren()) {
        std::unique_ptr<XMLNode> child = page.TakeChild(0);
        if (child->GetName() != kRowset) {
            flat.push_back(std::move(child));
        } else if (XMLNode *row = child->FirstChild()) {
            while (row->HasChildren())
                flat.push_back(row->TakeChild(0));
        }
    }
    long anchor = -1;
    if (command.HasAttribute(kNumber)) {
        // A number anchor is a 0-based index into the flattened list.
        anchor = numberOf(command, kNumber, name);
    } else {
        // Without a number, the first flattened element whose name equals tag is the anchor.
        for (size_t i = 0; i < flat.size() && anchor < 0; ++i) {
            if (flat[i]->GetName() == command.GetAttribute(kTag))
                anchor = long(i);
        }
    }
    const int count = numberOf(command, QStringLiteral("count_rowset"), name);
    const bool valid = anchor >= 0 && size_t(anchor) < flat.size() && count >= 0;
    XMLNode *row = nullptr;
    for (size_t i = 0; i < flat.size(); ++i) {
        // Elements past the end of the list are simply absent, so a count larger than what follows
        // the anchor wraps only what is there.
        const bool inRow = valid && i > size_t(anchor) && i <= size_t(anchor) + size_t(count);
        if (!inRow) {
            page.AddChild(std::move(flat[i]));
            continue;
        }
        if (!row)
            row = page.AddChild(kRowset)->AddChild(kRow);
        row->AddChild(std::move(flat[i]));
    }
    // The failure comes only after the page has been rebuilt, so an invalid anchor still leaves
    // the page flattened.
    if (!valid)
        fail(notFound(name, command, kTag));
}

// The index a `from` or `to` of a move stands for in `parent`, or -1 when it names nothing.
long moveIndex(const XMLNode &parent, const XMLNode *end, bool oneBased)
{
    if (!end)
        return -1;
    if (end->HasAttribute(kNumber)) {
        bool ok = false;
        // After the shift, the number must lie in 0..ChildCount-1; a tag is looked up by name
        // instead.
        const long number = end->GetAttribute(kNumber).trimmed().toLong(&ok) - (oneBased ? 1 : 0);
        const long limit = long(parent.ChildCount()) - 1;
        return ok && number >= 0 && number <= limit ? number : -1;
    }
    return end->HasAttribute(kTag) ? indexOfChild(parent, end->GetAttribute(kTag)) : -1;
}

QString moveNotFound(const XMLNode *end, const QString &which)
{
    return QStringLiteral(
        "При move_elements в документе не найден тег в %1 либо по номеру %2 либо по имени %3")
        .arg(which, end ? end->GetAttribute(kNumber) : QString(),
            end ? end->GetAttribute(kTag) : QString());
}

void moveElements(XMLNode &page, const XMLNode &command)
{
    for (const XMLNode *item : command.Children()) {
        const XMLNode *from = item->ChildByName(QStringLiteral("from"));
        const XMLNode *to = item->ChildByName(QStringLiteral("to"));
        // The from number is 1-based and the to number 0-based: with from 1 and to 0, the first
        // element stays first.
        const long source = moveIndex(page, from, true);
        if (source < 0)
            fail(moveNotFound(from, QStringLiteral("from")));
        const long target = moveIndex(page, to, false);
        if (target < 0)
            fail(moveNotFound(to, QStringLiteral("to")));
        // Both indexes were checked against the page before the move.
        page.MoveChild(size_t(source), size_t(target));
    }
}

void addRowset(XMLNode &page, const XMLNode &command)
{
    const QString name = QStringLiteral("add_rowset");
    // The anchor is a 1-based number or a tag, and the rowset is inserted right after it.
    const XMLNode *anchor = namedChild(page, command, kTag);
    if (!anchor)
        fail(notFound(name, command, kTag));
    const size_t at = anchor->Index() + 1;
    const int rowLength = numberOf(command, QStringLiteral("count_row"), name);
    const int rows = numberOf(command, QStringLiteral("count_rowset"), name);
    // The count_row elements that follow the anchor must all exist, and at least one row is
    // required. For example, page [a, b, c, d] with anchor a, count_row 2 and count_rowset 3 gives
    // [a, rowset[row[b, c], row[b, c], row[b, c]], d], where only the first row holds the original
    // nodes.
    if (rowLength < 0 || at + size_t(rowLength) > page.ChildCount() || rows < 1)
        fail(QStringLiteral("При add_rowset count_row=%1 и count_rowset=%2 не подходят странице %3")
                 .arg(rowLength)
                 .arg(rows)
                 .arg(page.GetName()));
    auto rowset = std::make_unique<XMLNode>(kRowset);
    XMLNode *first = rowset->AddChild(kRow);
    for (int i = 0; i < rowLength; ++i)
        first->AddChild(page.TakeChild(at));
    // Only the first row keeps the values: copies would repeat amounts in every row.
    for (int r = 1; r < rows; ++r) {
        XMLNode *row = rowset->AddChild(kRow);
        for (const XMLNode *element : first->Children())
            row->AddChild(element->GetName());
    }
    page.InsertChild(at, std::move(rowset));
}

void divRow(XMLNode &page, const XMLNode &command)
{
    const QString name = QStringLiteral("div_row");
    XMLNode &rowset
        = requiredRowset(page, QStringLiteral("При div_row в документе отсутствует rowset"));
    // row_number must name an existing row, and elements_count says how many of its elements stay
    // in it.
    const size_t index = existingPosition(rowset, command, QStringLiteral("row_number"), name);
    XMLNode &row = *rowset.Child(index);
    const size_t keep = insertionIndex(row, command, QStringLiteral("elements_count"), name);
    auto tail = std::make_unique<XMLNode>(kRow);
    // Elements from position keep onward move, in order, into a new row placed right after the
    // divided one.
    while (row.ChildCount() > keep)
        tail->AddChild(row.TakeChild(keep));
    rowset.InsertChild(index + 1, std::move(tail));
}

XMLNode *rowOf(XMLNode &rowset, const XMLNode *end, const QString &which)
{
    bool ok = false;
    // rownumber is 1-based. A missing end, or a value that does not parse or is out of range,
    // fails with the move message.
    const int number = end ? end->GetAttribute(QStringLiteral("rownumber")).toInt(&ok) : 0;
    if (!ok || number < 1 || size_t(number) > rowset.ChildCount())
        fail(moveNotFound(end, which));
    return rowset.Child(size_t(number - 1));
}

void moveIntoRowset(XMLNode &page, const XMLNode &command)
{
    if (!command.HasChildren())
        return;
    XMLNode &rowset = requiredRowset(
        page, QStringLiteral("При move_into_rowset в документе отсутствует rowset"));
    for (const XMLNode *item : command.Children()) {
        const XMLNode *from = item->ChildByName(QStringLiteral("from"));
        const XMLNode *to = item->ChildByName(QStringLiteral("to"));
        XMLNode *sourceRow = rowOf(rowset, from, QStringLiteral("from"));
        XMLNode *targetRow = rowOf(rowset, to, QStringLiteral("to"));
        // The from position uses moveIndex with a 1-based number, within the chosen source row.
        const long source = moveIndex(*sourceRow, from, true);
        if (source < 0)
            fail(moveNotFound(from, QStringLiteral("from")));
        std::unique_ptr<XMLNode> moved = sourceRow->TakeChild(size_t(source));
        long target = -1;
        // A to number that does not parse reads as 0, so the target becomes -1 and the move fails.
        // A to tag gives that element's index, so the moved element lands before it.
        if (to->HasAttribute(kNumber))
            target = to->GetAttribute(kNumber).toLong() - 1;
        else if (to->HasAttribute(kTag))
            target = indexOfChild(*targetRow, to->GetAttribute(kTag));
        // On a bad target the element is put back at its old index before the failure is raised.
        if (target < 0 || size_t(target) > targetRow->ChildCount()) {
            sourceRow->InsertChild(size_t(source), std::move(moved));
            fail(moveNotFound(to, QStringLiteral("to")));
        }
        targetRow->InsertChild(size_t(target), std::move(moved));
    }
}

void insertRow(XMLNode &page, const XMLNode &command)
{
    const QString name = QStringLiteral("insert_row");
    XMLNode &rowset
        = requiredRowset(page, QStringLiteral("При insert_row в документе отсутствует rowset"));
    // All rows are inserted at the same index, and each is a row of clones of the command's
    // children; a count of 0 inserts nothing.
    const size_t at = insertionIndex(rowset, command, kNumber, name);
    const int count = numberOf(command, QStringLiteral("count"), name);
    if (count < 0)
        fail(QStringLiteral("При insert_row count=%1 меньше нуля").arg(count));
    for (int i = 0; i < count; ++i) {
        auto row = std::make_unique<XMLNode>(kRow);
        for (const XMLNode *element : command.Children())
            row->AddChild(element->Clone());
        rowset.InsertChild(at, std::move(row));
    }
}

void deleteRow(XMLNode &page, const XMLNode &command)
{
    const QString name = QStringLiteral("delete_row");
    XMLNode &rowset
        = requiredRowset(page, QStringLiteral("При delete_row в документе отсутствует rowset"));
    const size_t at = insertionIndex(rowset, command, kNumber, name);
    const int count = numberOf(command, QStringLiteral("count"), name);
    // Deleting at the same index count times removes count consecutive rows. For example, with 5
    // rows, at 1 and count 3, the rows at 1, 2 and 3 go. The range must end within the rowset.
    if (count < 0 || at + size_t(count) > rowset.ChildCount())
        fail(QStringLiteral("При delete_row строки %1..%2 вне пределов 0..%3")
                 .arg(at)
                 .arg(qlonglong(at) + count - 1)
                 .arg(qlonglong(rowset.ChildCount()) - 1));
    for (int i = 0; i < count; ++i)
        rowset.DeleteChild(at);
}

struct PageCommand
{
    const char *name;
    void (*run)(XMLNode &page, const XMLNode &command);
};

// change_types and change_row_types map to noChange, so they are accepted without touching the
// page.
const PageCommand kPageCommands[] = {
    { "structure", structure },
    { "change_tags", changeTags },
    { "change_row_tags", changeRowTags },
    { "change_types", noChange },
    { "change_row_types", noChange },
    { "add_element", addElement },
    { "add_row_element", addRowElement },
    { "delete_element", deleteElement },
    { "delete_row_element", deleteRowElement },
    { "move_rowset", moveRowset },
    { "move_elements", moveElements },
    { "add_rowset", addRowset },
    { "div_row", divRow },
    { "move_into_rowset", moveIntoRowset },
    { "insert_row", insertRow },
    { "delete_row", deleteRow },
};

} // namespace

// The name must match exactly, and true is returned once the runner returns.
bool runPageCommand(XMLNode &page, const XMLNode &command)
{
    for (const PageCommand &row : kPageCommands) {
        if (command.GetName() == QLatin1String(row.name)) {
            row.run(page, command);
            return true;
        }
    }
    return false;
}

} // namespace orva::convert

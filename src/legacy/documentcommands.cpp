// The commands that rework the list of form elements of a document.

#include "foundation/xml/xmlnode.h"
#include "legacy/commandsupport.h"
#include "legacy/conversioncommands.h"
#include "repository/store.h"

#include <QStringList>

namespace orva::convert {
namespace {

const QString kSheet = QStringLiteral("sheet");
const QString kRow = QStringLiteral("row");

// The form element an item names by `number` (1-based) or `id`; null when no form has the id.
XMLNode *namedForm(XMLNode &document, const XMLNode &item, const QString &command)
{
    // number wins when both number and id are present; existingPosition turns it into an index
    // among the document's children.
    if (item.HasAttribute(QStringLiteral("number")))
        return document.Child(existingPosition(document, item, QStringLiteral("number"), command));
    const QString id = requiredText(item, QStringLiteral("id"), command);
    // An unknown id gives null, and changeIds, changeFormTypes and deleteForms then skip that item
    // instead of failing.
    return document.ChildByName(id);
}

void changeIds(XMLNode &document, const XMLNode &command)
{
    const QString name = QStringLiteral("change_ids");
    for (const XMLNode *item : command.Children()) {
        const QString value = requiredText(*item, QStringLiteral("value"), name);
        XMLNode *form = namedForm(document, *item, name);
        if (form)
            form->SetName(newElement(value, name)->GetName());
        // A numbered item ends the command: the scripts rely on it.
        if (item->HasAttribute(QStringLiteral("number")))
            return;
    }
}

// A page's first rowset gives way to the elements of its first row.
void dissolveFirstRow(XMLNode &page)
{
    // Only the first row survives: the rowset and any further rows are deleted. For example, page
    // [a, rowset[row[x, y], row[z]], b] becomes [a, x, y, b]. A rowset without rows is left as it
    // is.
    XMLNode *rowset = firstRowset(page);
    if (!rowset || !rowset->HasChildren())
        return;
    const size_t at = rowset->Index();
    std::unique_ptr<XMLNode> row = rowset->TakeChild(0);
    page.DeleteChild(at);
    size_t position = at;
    while (row->HasChildren())
        page.InsertChild(position++, row->TakeChild(0));
}

void toSimple(XMLNode &form)
{
    // Only a form whose first child is a sheet is changed. The first sheet's pages are moved to
    // the end of the form, and then every sheet is deleted, including any other sheet together
    // with its pages. For example, form[sheet[p1, p2], sheet[p3]] becomes form[p1, p2].
    if (!form.HasChildren() || form.FirstChild()->GetName() != kSheet)
        return;
    XMLNode *sheet = form.FirstChild();
    while (sheet->HasChildren())
        form.AddChild(sheet->TakeChild(0));
    // The loop runs backwards so that each deletion leaves the indexes still to visit unchanged;
    // i-- > 0 stops after index 0 without wrapping around.
    for (size_t i = form.ChildCount(); i-- > 0;) {
        if (form.Child(i)->GetName() == kSheet)
            form.DeleteChild(i);
    }
    for (XMLNode *page : form.Children())
        dissolveFirstRow(*page);
}

void toList(XMLNode &form)
{
    // All current children are wrapped into one new sheet, even when they already are sheets.
    auto sheet = std::make_unique<XMLNode>(kSheet);
    while (form.HasChildren())
        sheet->AddChild(form.TakeChild(0));
    form.AddChild(std::move(sheet));
}

void changeFormTypes(XMLNode &document, const XMLNode &command)
{
    const QString name = QStringLiteral("change_form_types");
    for (const XMLNode *item : command.Children()) {
        XMLNode *form = namedForm(document, *item, name);
        if (!form)
            continue;
        // A to value other than simple, list or multilist leaves the form unchanged.
        const QString to = item->GetAttribute(QStringLiteral("to"));
        if (to == QLatin1String("simple"))
            toSimple(*form);
        else if (to == QLatin1String("list") || to == QLatin1String("multilist"))
            toList(*form);
    }
}

void addForms(XMLNode &document, const XMLNode &command)
{
    const QString name = QStringLiteral("add_forms");
    for (const XMLNode *item : command.Children()) {
        size_t at = 0;
        if (item->HasAttribute(QStringLiteral("number"))) {
            // number wins over after_id.
            at = insertionIndex(document, *item, QStringLiteral("number"), name);
        } else if (item->HasAttribute(QStringLiteral("after_id"))) {
            const long found
                = indexOfChild(document, item->GetAttribute(QStringLiteral("after_id")));
            // An after_id naming no form appends the new form at the end; otherwise it goes right
            // after the named form.
            at = found < 0 ? document.ChildCount() : size_t(found + 1);
        } else {
            fail(QStringLiteral("При add_forms не указаны ни number, ни after_id"));
        }
        std::unique_ptr<XMLNode> form
            = newElement(requiredText(*item, QStringLiteral("id"), name), name);
        form->SetAttribute(QStringLiteral("cvsid"),
            TStore::normalizeCvsId(item->GetAttribute(QStringLiteral("cvsid"))));
        // A simple form holds its pages directly. Any other type gets one sheet, and its pages are
        // then described by the item's first child rather than by the item itself.
        XMLNode *pageParent = form.get();
        const XMLNode *descriptions = item;
        if (item->GetAttribute(QStringLiteral("type")) != QLatin1String("simple")) {
            pageParent = form->AddChild(kSheet);
            descriptions = item->FirstChild();
        }
        // descriptions is null when a non-simple item has no children, which gives a form holding
        // one empty sheet.
        if (descriptions) {
            for (const XMLNode *description : descriptions->Children())
                pageParent->AddChild(buildPage(*description, name));
        }
        // Items are applied one after another, so the position of a later item counts the forms
        // that earlier items inserted.
        document.InsertChild(at, std::move(form));
    }
}

void deleteForms(XMLNode &document, const XMLNode &command)
{
    const QString name = QStringLiteral("delete_forms");
    for (const XMLNode *item : command.Children()) {
        // Forms the item does not find are skipped; Index gives the form's current position for
        // the deletion.
        if (XMLNode *form = namedForm(document, *item, name))
            document.DeleteChild(form->Index());
    }
}

// The index a `from` or `to` of move_forms stands for.
size_t moveFormsIndex(
    const XMLNode &document, const XMLNode *end, const QString &which, size_t limit)
{
    const QString name = QStringLiteral("move_forms");
    if (!end)
        fail(QStringLiteral("При move_forms отсутствует %1").arg(which));
    // Here number is used directly as an index and must lie in 0..count-1, with no shift for a
    // 1-based count.
    if (end->HasAttribute(QStringLiteral("number"))) {
        const int number = numberOf(*end, QStringLiteral("number"), name);
        if (number < 0 || size_t(number) >= limit)
            fail(QStringLiteral("При move_forms в %1 позиция number=%2 вне пределов 0..%3")
                     .arg(which)
                     .arg(number)
                     .arg(qlonglong(limit) - 1));
        return size_t(number);
    }
    const QString id = end->GetAttribute(QStringLiteral("id"));
    const long found = indexOfChild(document, id);
    if (found < 0)
        fail(QStringLiteral("При move_forms в %1 не найдена форма id=%2").arg(which, id));
    return size_t(found);
}

void moveForms(XMLNode &document, const XMLNode &command)
{
    // count is taken once, before the move, so both ends are checked against the same number of
    // forms.
    const size_t count = document.ChildCount();
    const size_t from = moveFormsIndex(
        document, command.ChildByName(QStringLiteral("from")), QStringLiteral("from"), count);
    const size_t to = moveFormsIndex(
        document, command.ChildByName(QStringLiteral("to")), QStringLiteral("to"), count);
    document.MoveChild(from, to);
}

// One row of the table that maps a command name to its runner; runDocumentCommand scans the table
// in order.
struct DocumentCommand
{
    const char *name;
    void (*run)(XMLNode &document, const XMLNode &command);
};

const DocumentCommand kDocumentCommands[] = {
    { "change_ids", changeIds },
    { "change_form_types", changeFormTypes },
    { "add_forms", addForms },
    { "delete_forms", deleteForms },
    { "move_forms", moveForms },
};

} // namespace

// The name must match exactly. true is returned once the runner returns, and a runner's failure
// propagates instead.
bool runDocumentCommand(XMLNode &document, const XMLNode &command)
{
    for (const DocumentCommand &row : kDocumentCommands) {
        if (command.GetName() == QLatin1String(row.name)) {
            row.run(document, command);
            return true;
        }
    }
    return false;
}

std::unique_ptr<XMLNode> buildPage(const XMLNode &description, const QString &command)
{
    // The page element is named after code, and its cvsid is normalised like the model's
    // revisions. A description child without children becomes one element named by its tag. A
    // child with children becomes a rowset: each of its children is a row, and each row's children
    // are elements named by their tags. For example, a part holding rows [x, y] and [z] gives
    // rowset[row[x, y], row[z]]. No values are set.
    std::unique_ptr<XMLNode> page
        = newElement(requiredText(description, QStringLiteral("code"), command), command);
    page->SetAttribute(QStringLiteral("cvsid"),
        TStore::normalizeCvsId(description.GetAttribute(QStringLiteral("cvsid"))));
    const QString tag = QStringLiteral("tag");
    for (const XMLNode *part : description.Children()) {
        if (!part->HasChildren()) {
            page->AddChild(newElement(requiredText(*part, tag, command), command));
            continue;
        }
        XMLNode *rowset = page->AddChild(QStringLiteral("rowset"));
        for (const XMLNode *rowDescription : part->Children()) {
            XMLNode *row = rowset->AddChild(kRow);
            for (const XMLNode *element : rowDescription->Children())
                row->AddChild(newElement(requiredText(*element, tag, command), command));
        }
    }
    return page;
}

} // namespace orva::convert

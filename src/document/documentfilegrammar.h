#pragma once
// How the elements of a document file nest: what an element is by the element it stands in, and
// the bounds every reader of the file keeps to. The document reader and the merge both follow
// it, so they cannot disagree about the file's grammar.

#include "document/documentwalk.h"
#include "document/form.h"
#include "document/saxdocumentreader.h"

#include <QString>

namespace orva {

class BaseElement;
class TSAXLocator;

// What an open element of a document file is to its reader.
enum class FileNode {
    Ignored, // outside the document, or nothing the document holds
    Skipped, // inside a subtree passed over whole
    SkippedForm, // a form the reader passes over
    Envelope,
    Root,
    Form,
    Sheet,
    Page,
    Rowset,
    Row,
    Value,
};

[[noreturn]] void throwNestingError(
    int depth, const DocumentReadLimits &limits, const BaseElement *value, const QString &name);

// Throws for an element that may not open here: nested deeper than the limits allow, or inside
// a value (`value` is the element being read, if any). Inline, as the classifier below: both
// run for every element of the file.
inline void checkFileNesting(int depth, FileNode parent, const DocumentReadLimits &limits,
    const BaseElement *value, const QString &name)
{
    if (depth >= limits.maxDepth || parent == FileNode::Value)
        throwNestingError(depth, limits, value, name);
}

// What the element `name`, opened inside `parent` within the document's root, is: a form, a
// sheet, a page, a rowset, a row or a value; Ignored where the document holds nothing. `form`
// is the form being read and `layout` that of its page being read, where there are such.
inline FileNode classifyFileElement(FileNode parent, const QString &name, const Form *form,
    const PageFileLayout &layout, bool omitsSheets)
{
    switch (parent) {
    case FileNode::Root:
        return FileNode::Form;
    case FileNode::Form:
        return form->isList() && !omitsSheets && name == QLatin1String("sheet") ? FileNode::Sheet
                                                                                : FileNode::Page;
    case FileNode::Sheet:
        return FileNode::Page;
    case FileNode::Page:
    case FileNode::Rowset:
    case FileNode::Row:
        break;
    default:
        return FileNode::Ignored;
    }
    const FormKind kind = form->kind();
    // The parent first: inside a row every element is a value, whatever its name.
    if (parent == FileNode::Page && name == QLatin1String("rowset")
        && ((kind == FormKind::MultiRow && layout.hasRows) || kind == FormKind::MultiSheet)) {
        return FileNode::Rowset;
    }
    if (parent == FileNode::Rowset && name == QLatin1String("row"))
        return FileNode::Row;
    return FileNode::Value;
}

// A value whose text grew past the limit.
TSAXReadError valueTooLongError(int maxValueLength);

// The reader's error as the user sees it: the message, the element, and the line and column
// where the parser stood.
TSAXReadError locatedReadError(
    const OrvaError &error, const QString &elementName, const TSAXLocator *locator);

// Throws when the file at `path` is larger than any document may be.
void checkDocumentFileSize(const QString &path, const DocumentReadLimits &limits);

} // namespace orva

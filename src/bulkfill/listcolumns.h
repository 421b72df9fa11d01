#pragma once
// The columns of a list form's rows as a file of rows sees them, and which column of such a
// file feeds which of them: by header names equal to element tags or captions (in either
// interface language), or as the user maps them ("column=tag"). A row of a file is a row of a
// form of rows, or a whole sheet of a form of sheets.

#include "foundation/orvaerror.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace orva {

class BaseElement;
class Form;
class MultiRowForm;

// A mapping that cannot be used: a column or tag that does not exist, a tag mapped twice.
class ColumnMappingError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

// The list form `formId` of the document, of rows or of sheets; ColumnMappingError naming the
// list forms there are when it is none.
Form &listFormOf(const QList<Form *> &forms, const QString &formId);
// The same for a form of rows only.
MultiRowForm &rowFormOf(const QList<Form *> &forms, const QString &formId);

// The values a row of `form` holds in a file, in page order, work fields left out: the cells
// of a form of rows; every element of a sheet of a form of sheets. Line and sheet numbers are
// among them (exported, and skipped on import: the form numbers its rows and sheets itself).
QList<BaseElement *> rowColumns(const Form &form);

// The captions of elements in every installed interface language, by string id.
class CaptionBook
{
public:
    // The languages of the process-wide string table; none when it has no folder.
    static CaptionBook installed();
    // The element's caption in the current language and, for a caption given as a string id,
    // in every other language.
    QStringList captionsOf(const BaseElement &element) const;

private:
    QList<QHash<int, QString>> m_languages;
};

struct ColumnMapping
{
    // Per column of the file: the element it feeds, or null when it is ignored.
    QList<BaseElement *> targets;
    // Columns left out, with why ("no element of that name", "line numbers are the form's").
    QStringList ignored;
};

// Maps the columns of a file's `header` onto `columns`. `explicitMap` entries "column=tag"
// come first (the column by its header name or its number from 1; an empty tag ignores the
// column); every other column maps by tag, then by caption, ignoring case and extra blanks.
// Throws ColumnMappingError when an entry is malformed or names an unknown column or tag, when
// two columns feed one element, when a caption fits two elements, or when no column maps.
ColumnMapping mapColumns(const QStringList &header, const QList<BaseElement *> &columns,
    const QStringList &explicitMap, const CaptionBook &captions = {});

// The header an export writes for `columns`: the tags, or, for columns named in `explicitMap`
// ("column=tag"), those names, only those columns and in the order of the map.
struct ExportColumns
{
    QList<BaseElement *> elements;
    QStringList names;
};
ExportColumns exportColumns(const QList<BaseElement *> &columns, const QStringList &explicitMap);

} // namespace orva

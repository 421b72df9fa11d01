#pragma once
// Document types and pages whose files are laid out differently from the general grammar: no
// sheet elements, cells without row wrappers, empty rows kept, work rows left out.

#include <QString>

namespace orva::DocumentFileCases {

// Files of this document have no <sheet> elements: the pages of every sheet follow each other.
bool omitsSheets(const QString &docType, const QString &version);
// The cells of the page at `pageIndex` (0-based within its form) are written one row after
// another without <rowset>/<row> around them.
bool unwrapsCells(const QString &docType, int pageIndex);
// Empty rows read from a file of this type stay in the document.
bool keepsEmptyRows(const QString &docType);
// The work rows of this page are left out of the file instead of written as empty rows.
bool omitsWorkRows(const QString &pageCode);

} // namespace orva::DocumentFileCases

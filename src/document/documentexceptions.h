#pragma once
// Rules of the document model that hold for particular forms, pages and document types only.
// They are kept here as data so that every exception to the general rules is in one place.

#include <QString>

#include <initializer_list>

namespace orva::DocumentExceptions {

// True when `value` is one of the names in `list` (the tables below are such lists).
bool listed(std::initializer_list<const char *> list, const QString &value);

// Rows per sheet that decide whether a sheet is full (CanAddSheet, CountFilledRows): a few
// forms count filled rows against a fixed sheet size instead of their page's rows. 0: none.
int fullSheetRows(const QString &formId);
// Filled rows of this form are counted per page: a record counts once for every page whose
// cells in it are not all empty.
bool countsFilledRowsPerPage(const QString &formId);
// Line numbers of this document type restart every this many rows per sheet instead of the
// page's row count. 0: none.
int lineNumberSheetRows(const QString &docType);
// Rows of this page are judged empty by the page's own cells when lines are renumbered.
bool judgesLineEmptinessByPage(const QString &pageCode);
// Role elements of this form do not update the document attributes when a file is read.
bool skipsAttributesOnRead(const QString &formId);
// In these forms ticking "vd_u" ticks "vr_d" (and makes it view-only) instead of "vd_d".
bool ticksVrdForVdu(const QString &formId);
// The element tagged `tag` on `pageCode` is an identification element in this document.
bool isExtraIdentificationElement(const QString &docType, const QString &version, int part,
    const QString &pageCode, const QString &tag);
// A change of this element always propagates to its dependents.
bool forcesPropagation(const QString &pageCode, const QString &tag);
// A combobox on this page reads numbers from a file as item indexes.
bool comboReadsIndexes(const QString &pageCode);
// Item indexes above 5 in files of this version are one too high.
bool comboIndexShifted(const QString &version);
// A zero amount does not mark the registry amount as present in this document type.
bool zeroAmountIsAbsent(const QString &docType);

} // namespace orva::DocumentExceptions

#pragma once
// Rules of recalculation and checking that hold for particular document types and versions
// only, kept as data in one place.

#include <QString>

namespace orva::FormulaExceptions {

// How many times the work fields are recalculated when a file of this document is opened.
int workFieldRunsOnOpen(const QString &docType, const QString &version);
// A change in a list form recalculates the whole form of each dependent in another form.
bool recalcsWholeFormOnListChange(const QString &docType, const QString &version);
// Leading pages of each form whose rows the whole-document check leaves out.
int pagesWithoutRowCheck(const QString &docType);

} // namespace orva::FormulaExceptions

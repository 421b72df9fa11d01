#pragma once
// The small document the formula environment and engine tests run on: a simple form with
// amounts, texts, dates and a lookup; a multi-row list of three rows per sheet; a multi-sheet
// list. Written into a fresh test home.

#include "docfixture.h"

namespace orva::test {

// form_main (simple, page_main), form_list (multi-row, page_list: hdr, rows nn, name, amount)
// and form_sheets (multi-sheet, page_sheets: fio, table element income).
QList<FixtureForm> envForms();

// Values: s1 10, s2 5, name O'Brien, d 15.03.2010, rnn 600700123458, curcode KZT; list sheet 1
// header H1, rows a 1.5, b 2.25, an empty row; sheet 2 header H2, rows d 10, e "x"; sheets
// Ivanov 100 and Petrov 50.5.
void fillEnvDocument(FixtureDocument &fixture);

} // namespace orva::test

#pragma once
// Page descriptions for the view tests: a row block with working rows and cells, and fields
// of every type with the attributes the views read.

#include "docfixture.h"

#include <QByteArray>
#include <QList>

namespace orva::test {

// A cell definition placed at (left, 100) in the first row.
QByteArray cell(const QByteArray &type, const QByteArray &tag, int left,
    const QByteArray &attributes = {}, const QByteArray &check = "length=\"20\"");

// A rowset of `rows` rows; row r (0-based) places each cell 24 * r lower. `workRow` (1-based,
// 0 for none) marks that row working; `workSlots` lists slots at which the cell `workCell`
// is marked working.
QByteArray rowsetXml(const QList<QByteArray> &definitions, int rows, int workRow = 0,
    const QByteArray &workCell = {}, const QList<int> &workSlots = {});

// A field at (left, top), 100 x 20.
QByteArray field(const QByteArray &type, const QByteArray &tag, int left, int top,
    const QByteArray &attributes = {}, const QByteArray &check = "length=\"20\"",
    const QByteArray &children = {});

FixtureForm listForm(const QString &id, const QString &pageCode, const QByteArray &body);
FixtureForm simpleForm(const QString &id, const QString &pageCode, const QByteArray &body,
    const QByteArray &text = {});

} // namespace orva::test

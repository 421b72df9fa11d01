#pragma once
// Pages placed exactly where a print test needs them, and look-ups in laid-out pages.

#include "print/printlayout.h"

#include <QByteArray>
#include <QList>

namespace orva::test {

// One element node placed at (left, top), 80 x 20; `attributes` and `check` as written.
QByteArray placedElement(const QByteArray &type, const QByteArray &tag, int left, int top,
    const QByteArray &attributes = {}, const QByteArray &check = "length=\"10\"",
    const QByteArray &children = {});

// The operations of `page` drawn for `source` ("page.tag"), of one kind.
QList<DrawOp> opsOf(const PrintedPage &page, const QString &source, DrawOp::Kind kind);

} // namespace orva::test

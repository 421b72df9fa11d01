/*
 * Builds fixture XML for one form element and filters laid-out operations. placedElement writes an
 * element whose name equals its tag, with a check node and an 80 x 20 show node. opsOf keeps, in
 * page order, the operations of one source and kind.
 */
#include "printfixture.h"

namespace orva::test {

QByteArray placedElement(const QByteArray &type, const QByteArray &tag, int left, int top,
    const QByteArray &attributes, const QByteArray &check, const QByteArray &children)
{
    return "  <element type=\"" + type + "\" tag=\"" + tag + "\" name=\"" + tag + "\" " + attributes
        + ">\n    <check " + check + "/>\n    <show left=\"" + QByteArray::number(left)
        + "\" top=\"" + QByteArray::number(top) + "\" width=\"80\" height=\"20\"/>\n" + children
        + "  </element>\n";
}

QList<DrawOp> opsOf(const PrintedPage &page, const QString &source, DrawOp::Kind kind)
{
    QList<DrawOp> found;
    for (const DrawOp &op : page.ops) {
        if (op.source == source && op.kind == kind)
            found.append(op);
    }
    return found;
}

} // namespace orva::test

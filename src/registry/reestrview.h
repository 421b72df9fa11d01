#pragma once
// What the registry window shows of a prepared registry, worked out without widgets: the
// identification, the amounts to pay and to reduce, the entry fields and the payment-date grid
// of a layout, and the tax offices of a multi-registry.

#include "registry/multireestr.h"
#include "registry/reestrpreparation.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orva {

class ReferenceBooks;

// An editable field of a layout: its label's string id, its length and its first text.
struct ReestrEntryField
{
    explicit ReestrEntryField(int labelId, int maxLength = 18, QString text = {})
        : labelId(labelId)
        , maxLength(maxLength)
        , text(std::move(text))
    {
    }
    int labelId = 0;
    int maxLength = 18;
    QString text;

    bool operator==(const ReestrEntryField &) const = default;
};

// A line of layout E's grid: the amount, the budget code, and the payment date the user types.
struct ReestrGridRow
{
    QString amount;
    QString kbk;
    QString date;

    bool operator==(const ReestrGridRow &) const = default;
};

class ReestrView
{
public:
    // `registry` must be prepared already; `books` gives layout E's budget codes.
    ReestrView(const TReestr &registry, const ReferenceBooks &books);
    // A multi-registry lists the lines of its first tax office and offers the others.
    ReestrView(TMultiReestr &registry, const ReferenceBooks &books);

    ReestrLayout layout = ReestrLayout::Standard;
    QString caseNumber; // characters 13 to 18 of the document's authority identifier
    QString rnn;
    QString name;
    QString currency; // "KZT" for an empty code in the standard layout only
    QString form;
    QString period; // the period in words
    int payLabelId = 1560;
    int reduceLabelId = 1763;
    QStringList toPay;
    QStringList toReduce;
    std::optional<ReestrEntryField> entry; // the amount field below the lists
    std::optional<ReestrEntryField> kbkEntry; // layout B's budget code field below it
    bool gridShown = false;
    QList<ReestrGridRow> grid;
    // One item per tax office of a multi-registry: its code. Empty for a single registry.
    QStringList offices;

    // Lists the lines of tax office `index` of a multi-registry (amount kinds decide the list);
    // nothing for an index outside its offices. The registry is not changed.
    void chooseOffice(TMultiReestr &registry, int index);

    // An amount as the lists show it: up to 15 significant digits, "." as decimal point.
    static QString amountText(const QString &amount);

private:
    void fill(const TReestr &registry, const ReferenceBooks &books);
    void kindSplit(const TReestr &registry, const QList<int> &lines);
};

} // namespace orva

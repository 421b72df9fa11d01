#pragma once
// A payment registry whose amount lines are grouped by the tax office they are paid to: the
// registry window shows one group per office.

#include "registry/reestr.h"

#include <QList>
#include <QString>

namespace orva {

class TMultiReestr : public TReestr
{
public:
    // Lines of one tax office, as indexes into `amounts`.
    struct Group
    {
        OfficeIndex office = OfficeIndex::First;
        QList<int> lines;
    };

    TMultiReestr() = default;
    explicit TMultiReestr(TReestr registry)
        : TReestr(std::move(registry))
    {
    }

    // The groups are made on first use and again whenever the number of lines has changed
    // since. When there are at least two lines and all have the same KNO, every line moves to
    // the first office. Groups come in office order, and there is never an empty one: with
    // lines of the second office only there is one group. -1 when the grouping failed.
    int GroupCount();
    // The group at `index`; null outside the groups.
    const Group *GroupAt(int index);
    // The registry's tax office code of the group's office; "ERROR: No such code" for an
    // index above the two offices, "ERROR: Index out of bound" outside the groups.
    QString OfficeCode(int index);
    // Makes the next use group again (after lines were changed in place).
    void invalidateGroups() { m_grouped = false; }

private:
    void group();

    QList<Group> m_groups;
    bool m_grouped = false;
    bool m_failed = false;
    qsizetype m_groupedLines = 0;
};

} // namespace orva

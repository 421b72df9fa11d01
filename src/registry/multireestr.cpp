/*
 * Splits the registry's amount lines into at most two groups by the office index each line
 * carries, and answers the registry window's questions about those groups. GroupCount regroups
 * lazily: on first use, or when the line count differs from the count at the last grouping. Edits
 * that keep the count therefore need invalidateGroups. GroupAt and OfficeCode both go through
 * GroupCount, so each of them sees groups made from the current lines.
 */
#include "registry/multireestr.h"

#include "foundation/logging/logging.h"

namespace orva {

void TMultiReestr::group()
{
    m_groups.clear();
    m_failed = false;
    m_grouped = true;
    m_groupedLines = amounts.size();
    // A single line keeps its own office. With two or more lines that share one KNO, all of them
    // go to the first office, even lines marked for the second.
    if (amounts.size() >= 2) {
        const QString &first = amounts.constFirst().KNO;
        bool same = true;
        for (const TReestrAmount &line : std::as_const(amounts))
            same = same && line.KNO == first;
        if (same) {
            for (TReestrAmount &line : amounts)
                line.officeIndex = OfficeIndex::First;
        }
    }
    // Indexed by office, so appending in array order yields office order; an office with no lines
    // yields no group, so index 0 can be the second office.
    Group groups[2] = { { OfficeIndex::First, {} }, { OfficeIndex::Second, {} } };
    for (int i = 0; i < amounts.size(); ++i) {
        const int office = int(amounts.at(i).officeIndex);
        if (office < 0 || office > 1) {
            // An office index from data that names neither office: nothing can be paid to it.
            AddLogMessage(QStringLiteral("[TMultiReestr] Строка %1 реестра (%2) относится к "
                                         "неизвестному налоговому органу %3")
                              .arg(i)
                              .arg(amounts.at(i).elementCode)
                              .arg(office),
                {}, LogError);
            m_failed = true;
            return;
        }
        groups[office].lines.append(i);
    }
    for (Group &g : groups) {
        if (!g.lines.isEmpty())
            m_groups.append(std::move(g));
    }
}

int TMultiReestr::GroupCount()
{
    if (!m_grouped || m_groupedLines != amounts.size())
        group();
    return m_failed ? -1 : int(m_groups.size());
}

const TMultiReestr::Group *TMultiReestr::GroupAt(int index)
{
    const int count = GroupCount();
    return index >= 0 && index < count ? &m_groups.at(index) : nullptr;
}

QString TMultiReestr::OfficeCode(int index)
{
    const Group *g = GroupAt(index);
    if (!g)
        return QStringLiteral("ERROR: Index out of bound");
    // GroupAt already refused indexes outside the groups, so this only fires for an index beyond
    // the two offices.
    if (index > 1)
        return QStringLiteral("ERROR: No such code");
    return g->office == OfficeIndex::First ? taxOfficeCode : secondTaxOfficeCode;
}

} // namespace orva

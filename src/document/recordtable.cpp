/*
 * Keeps records in ascending id order in m_records, with their texts in one flat vector of
 * m_stride cells per record, so a record at position i owns cells i × m_stride onward. Look-ups go
 * through find, which tries the last record, then the remembered position and the one after it,
 * then lowerBound. Adding a record or changing a value stamps the record with the next write count
 * and notes its id in a ring of kRecentWrites slots; writtenSince reads that ring, and id moves
 * renew the layout instead. Column sums are built on first request, adjusted by each setValue, and
 * dropped when records go or ids move.
 */
#include "document/recordtable.h"

#include "document/modifiedflag.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace orva {

bool isStoredValueEmpty(const QString &value, bool zeroIsEmpty)
{
    // Only the exact text "0" counts as zero, so "0.00" is not empty.
    if (value.isEmpty() || value == QLatin1String("  .  .    "))
        return true;
    return zeroIsEmpty && value == QLatin1String("0");
}

std::uint64_t RecordTable::Layout::next()
{
    // Shared by every table, so no two layouts ever get the same value; the first is 1.
    static std::atomic<std::uint64_t> last { 0 };
    return ++last;
}

void RecordTable::changed()
{
    if (m_modified)
        m_modified->mark();
}

int RecordTable::addColumn()
{
    ++m_columnCount;
    // The stride only grows here when the count passes it; setValue can already have widened
    // further.
    if (std::size_t(m_columnCount) > m_stride)
        widen(std::size_t(m_columnCount));
    return m_columnCount;
}

void RecordTable::widen(std::size_t columns)
{
    if (m_records.empty()) {
        m_stride = columns;
        return;
    }
    // Each record's old block moves to the front of its new, wider block and the tail stays empty;
    // with stride 2 widened to 3, record 1's values move from cells 2..3 to 3..4.
    std::vector<QString> cells(m_records.size() * columns);
    for (std::size_t at = 0; at < m_records.size(); ++at) {
        std::move(m_cells.begin() + std::ptrdiff_t(at * m_stride),
            m_cells.begin() + std::ptrdiff_t((at + 1) * m_stride),
            cells.begin() + std::ptrdiff_t(at * columns));
    }
    m_cells = std::move(cells);
    m_stride = columns;
}

void RecordTable::insertRecord(std::size_t at, int id)
{
    m_records.insert(m_records.begin() + std::ptrdiff_t(at), Record { id, 0 });
    // Stamped before its cells exist; the cells are then appended or inserted as m_stride empty
    // texts at the record's block.
    stamp(m_records[at]);
    if (at * m_stride == m_cells.size())
        m_cells.resize(m_cells.size() + m_stride);
    else
        m_cells.insert(m_cells.begin() + std::ptrdiff_t(at * m_stride), m_stride, QString());
}

void RecordTable::eraseRecords(std::size_t from, std::size_t to)
{
    // Records and their cell blocks are erased together so that positions keep matching.
    m_records.erase(
        m_records.begin() + std::ptrdiff_t(from), m_records.begin() + std::ptrdiff_t(to));
    m_cells.erase(m_cells.begin() + std::ptrdiff_t(from * m_stride),
        m_cells.begin() + std::ptrdiff_t(to * m_stride));
}

const QString *RecordTable::cell(std::size_t at, int column) const
{
    // A column past the stride was never stored: null, which callers read as empty.
    if (column < 1 || std::size_t(column) > m_stride)
        return nullptr;
    return &m_cells[at * m_stride + std::size_t(column - 1)];
}

std::size_t RecordTable::lowerBound(int id) const
{
    // Ids are mostly dense (rows 1, 2, ...): where they are, the id tells the place.
    if (!m_records.empty() && id >= m_records.front().id) {
        // With dense ids, id 7 when the first id is 1 sits at position 6; a gap makes the check
        // fail and the binary search over the ascending ids decides.
        const std::size_t guess = std::size_t(id - m_records.front().id);
        if (guess < m_records.size() && m_records[guess].id == id)
            return guess;
    }
    const auto it = std::lower_bound(m_records.begin(), m_records.end(), id,
        [](const Record &record, int key) { return record.id < key; });
    return std::size_t(it - m_records.begin());
}

std::size_t RecordTable::find(int id) const
{
    // Appends and reads of the last rows are the common case, then reads in id order.
    if (!m_records.empty() && m_records.back().id == id)
        return m_records.size() - 1;
    // Covers a second read of the same row and a read of the next row.
    for (const std::size_t at : { m_hint, m_hint + 1 }) {
        if (at < m_records.size() && m_records[at].id == id) {
            m_hint = at;
            return at;
        }
    }
    // Only this slow path prefetches, since it means a jump to another row.
    const std::size_t at = lowerBound(id);
    if (at < m_records.size() && m_records[at].id == id) {
        m_hint = at;
        prefetchValues(at);
        return at;
    }
    return npos;
}

void RecordTable::prefetchValues(std::size_t at) const
{
    // A jump to another row is followed by reads of its other values (the formulas of the
    // row, its line number): their texts are asked for from memory at once, not one by one.
    const QString *cells = m_cells.data() + at * m_stride;
    for (std::size_t c = 0; c < m_stride; ++c)
        __builtin_prefetch(cells[c].constData());
}

RecordTable::RecentIds RecordTable::writtenSince(std::uint64_t since, int first, int last) const
{
    RecentIds found;
    // Callers keep since within kRecentWrites of m_writes, so no slot read here has been
    // overwritten.
    for (std::uint64_t write = since + 1; write <= m_writes; ++write) {
        const int id = m_recentIds[write % kRecentWrites];
        const std::size_t at = id >= first && id <= last ? find(id) : npos;
        // A record removed since, or written again and counted once.
        if (at == npos || m_records[at].stamp != write)
            continue;
        // At most kRecentWrites writes are read, so ids never overflows. Example: writes 11 to id
        // 3, 12 to id 5 and 13 to id 3 after since = 10. Write 11 is skipped because id 3 now
        // carries stamp 13, and the result is 3, 5.
        found.ids[found.count++] = id;
    }
    std::sort(found.ids.begin(), found.ids.begin() + std::ptrdiff_t(found.count));
    return found;
}

bool RecordTable::contains(int id) const
{
    return find(id) != npos;
}

int RecordTable::lastId() const
{
    // Records are ascending, so the last holds the highest id.
    return m_records.empty() ? 0 : m_records.back().id;
}

QList<int> RecordTable::ids() const
{
    QList<int> result;
    result.reserve(qsizetype(m_records.size()));
    for (const Record &record : m_records)
        result.append(record.id);
    return result;
}

QList<int> RecordTable::idsInRange(int first, int last) const
{
    QList<int> result;
    // Starts at the first id not below first and stops at the first id above last.
    for (std::size_t at = lowerBound(first); at < m_records.size() && m_records[at].id <= last;
         ++at)
        result.append(m_records[at].id);
    return result;
}

QString RecordTable::value(int id, int column) const
{
    const std::size_t at = find(id);
    const QString *value = at != npos ? cell(at, column) : nullptr;
    return value ? *value : QString();
}

bool RecordTable::setValue(int id, int column, QString &&value)
{
    const std::size_t at = find(id);
    // Column 0 is the id and is never written; a column past the stride widens every record.
    if (at == npos || column < 1)
        return false;
    if (std::size_t(column) > m_stride)
        widen(std::size_t(column));
    QString &stored = m_cells[at * m_stride + std::size_t(column - 1)];
    // An unchanged value marks nothing. The sums are adjusted first because stored still holds the
    // old text.
    if (stored != value) {
        if (!m_sums.empty())
            adjustSums(id, column, stored, value);
        stored = std::move(value);
        stamp(m_records[at]);
        changed();
    }
    return true;
}

bool RecordTable::setValue(int id, int column, const QString &value)
{
    return setValue(id, column, QString(value));
}

bool RecordTable::ColumnSums::exact() const
{
    if (!total.exact())
        return false;
    return std::all_of(groups.begin(), groups.end(),
        [](const decimal::RunningSum &sum) { return sum.exact(); });
}

RecordTable::ColumnSums &RecordTable::columnSums(int column, int groupRows) const
{
    // A kept sum is reused only for the same groupRows; asking with another size rebuilds and
    // replaces it.
    const auto found = m_sums.find(column);
    if (found != m_sums.end() && found->second.groupRows == groupRows)
        return found->second;
    ColumnSums sums;
    sums.groupRows = groupRows;
    for (std::size_t at = 0; at < m_records.size(); ++at) {
        const int id = m_records[at].id;
        const QString *cellValue = cell(at, column);
        // Ids below 1, columns never stored and empty texts take no part in the sums.
        if (id < 1 || !cellValue || cellValue->isEmpty())
            continue;
        const QString &value = *cellValue;
        // With groupRows 20, id 41 falls in group index 2, the third sheet.
        const std::size_t group = std::size_t((id - 1) / groupRows);
        if (sums.groups.size() <= group)
            sums.groups.resize(group + 1);
        sums.groups[group].add(value);
        sums.total.add(value);
    }
    // m_sums is mutable, so this const method can keep what it built.
    return m_sums[column] = std::move(sums);
}

void RecordTable::adjustSums(int id, int column, const QString &before, const QString &after)
{
    const auto found = m_sums.find(column);
    // Only columns whose sum was already requested are kept up to date, and ids below 1 are left
    // out as in columnSums.
    if (found == m_sums.end() || id < 1)
        return;
    ColumnSums &sums = found->second;
    const std::size_t group = std::size_t((id - 1) / sums.groupRows);
    if (sums.groups.size() <= group)
        sums.groups.resize(group + 1);
    sums.groups[group].remove(before);
    sums.groups[group].add(after);
    sums.total.remove(before);
    sums.total.add(after);
}

QString RecordTable::freshColumnSum(int column, int groupRows, int group) const
{
    groupRows = std::max(groupRows, 1);
    // Group 3 with groupRows 20 covers ids 41 to 60; group below 1 covers ids from 1 up, so ids
    // below 1 are left out here too.
    const int first = group > 0 ? (group - 1) * groupRows + 1 : 1;
    const int last = group > 0 ? group * groupRows : std::numeric_limits<int>::max();
    decimal::Sum sum;
    forEachValue(first, last, column, [&](const QString &value) { sum.add(value); });
    return sum.text();
}

QString RecordTable::columnSum(int column, int groupRows, int group) const
{
    // Nothing is kept for an invalid column.
    if (column < 1)
        return QStringLiteral("0");
    groupRows = std::max(groupRows, 1);
    const ColumnSums &sums = columnSums(column, groupRows);
    // Values too large or too finely divided for a kept sum: summed afresh every time.
    const decimal::RunningSum *sum = &sums.total;
    static const decimal::RunningSum none;
    if (group > 0)
        sum = std::size_t(group) <= sums.groups.size() ? &sums.groups[std::size_t(group - 1)] : &none;
    if (!sum->exact())
        return freshColumnSum(column, groupRows, group);
    QString text = sum->text();
    // The assertion compares with a fresh sum in debug builds only, and is compiled out in release
    // builds.
    Q_ASSERT_X(text == freshColumnSum(column, groupRows, group), "RecordTable::columnSum",
        "a kept column sum differs from the sum of the column's values");
    return text;
}

bool RecordTable::verifyColumnSums(QString *detail) const
{
    for (const auto &entry : m_sums) {
        // Named, not structured bindings: clang 14 cannot capture those in a lambda.
        const auto &column = entry.first;
        const auto &sums = entry.second;
        // An inexact kept sum is skipped, since columnSum never answers from one; group 0 stands
        // for the total.
        const auto check = [&](const decimal::RunningSum &sum, int group) {
            if (!sum.exact())
                return true;
            const QString fresh = freshColumnSum(column, sums.groupRows, group);
            if (sum.text() == fresh)
                return true;
            if (detail) {
                *detail = QStringLiteral("column %1, group %2: kept %3, values sum to %4")
                              .arg(column)
                              .arg(group)
                              .arg(sum.text(), fresh);
            }
            return false;
        };
        if (!check(sums.total, 0))
            return false;
        for (std::size_t g = 0; g < sums.groups.size(); ++g) {
            if (!check(sums.groups[g], int(g) + 1))
                return false;
        }
    }
    return true;
}

int RecordTable::append()
{
    // An empty table gets id 1.
    const int id = lastId() + 1;
    insertRecord(m_records.size(), id);
    changed();
    return id;
}

bool RecordTable::insert(int id)
{
    // An existing id answers true without marking a change.
    if (id < 1)
        return false;
    // Files list their rows in order: most inserts go at the end.
    const std::size_t at
        = m_records.empty() || m_records.back().id < id ? m_records.size() : lowerBound(id);
    if (at < m_records.size() && m_records[at].id == id)
        return true;
    insertRecord(at, id);
    changed();
    return true;
}

bool RecordTable::remove(int id)
{
    const std::size_t at = lowerBound(id);
    if (at >= m_records.size() || m_records[at].id != id)
        return false;
    eraseRecords(at, at + 1);
    // The removed values would otherwise stay counted in the kept sums.
    dropColumnSums();
    changed();
    return true;
}

int RecordTable::removeRange(int first, int last)
{
    if (last < first)
        return 0;
    const std::size_t from = lowerBound(first);
    // The end of the range is the first id above last, so the answer is the count of ids actually
    // present.
    const std::size_t to = lowerBound(last + 1);
    eraseRecords(from, to);
    if (to > from) {
        dropColumnSums();
        changed();
    }
    return int(to - from);
}

void RecordTable::shiftIds(int fromId, int delta)
{
    const std::size_t first = lowerBound(fromId);
    for (std::size_t at = first; at < m_records.size(); ++at)
        m_records[at].id += delta;
    // A shift with delta 0, or with no ids at or above fromId, leaves the layout and the sums as
    // they were.
    if (delta != 0 && first < m_records.size()) {
        // Renewing the layout tells watchers of line numbers to start over; the sums go because a
        // record's group follows from its id.
        relaidOut();
        dropColumnSums();
        changed();
    }
}

void RecordTable::renumber()
{
    int id = 0;
    bool moved = false;
    for (Record &record : m_records) {
        // A table already numbered 1..n keeps its layout and sums and is not marked changed.
        moved = moved || record.id != id + 1;
        record.id = ++id;
    }
    if (moved) {
        relaidOut();
        dropColumnSums();
        changed();
    }
}

void RecordTable::clear()
{
    // The stride survives, so columns already added remain after a clear.
    if (m_records.empty())
        return;
    m_records.clear();
    m_cells.clear();
    dropColumnSums();
    changed();
}

bool RecordTable::isRecordEmpty(int id, const QList<int> &skipColumns, bool zeroIsEmpty) const
{
    const std::size_t at = find(id);
    if (at == npos)
        return true;
    // Walks every stored column, which can be more than columnCount; skipColumns counts from 1.
    for (std::size_t i = 0; i < m_stride; ++i) {
        if (skipColumns.contains(int(i) + 1))
            continue;
        if (!isStoredValueEmpty(m_cells[at * m_stride + i], zeroIsEmpty))
            return false;
    }
    return true;
}

bool RecordTable::areColumnsEmpty(int id, const QList<int> &columns, bool zeroIsEmpty) const
{
    const std::size_t at = find(id);
    if (at == npos)
        return true;
    for (const int column : columns) {
        const QString *value = cell(at, column);
        // A column never stored counts as empty.
        if (value && !isStoredValueEmpty(*value, zeroIsEmpty))
            return false;
    }
    return true;
}

} // namespace orva

#include "document/recordtable.h"

#include "document/modifiedflag.h"

#include <algorithm>

namespace orva {

bool isStoredValueEmpty(const QString &value, bool zeroIsEmpty)
{
    if (value.isEmpty() || value == QLatin1String("  .  .    "))
        return true;
    return zeroIsEmpty && value == QLatin1String("0");
}

void RecordTable::changed()
{
    if (m_modified)
        m_modified->mark();
}

int RecordTable::addColumn()
{
    return ++m_columnCount;
}

std::size_t RecordTable::lowerBound(int id) const
{
    const auto it = std::lower_bound(m_records.begin(), m_records.end(), id,
        [](const Record &record, int key) { return record.id < key; });
    return std::size_t(it - m_records.begin());
}

const RecordTable::Record *RecordTable::find(int id) const
{
    // Appends and reads of the last rows are the common case, then reads in id order.
    if (!m_records.empty() && m_records.back().id == id)
        return &m_records.back();
    for (const std::size_t at : { m_hint, m_hint + 1 }) {
        if (at < m_records.size() && m_records[at].id == id) {
            m_hint = at;
            return &m_records[at];
        }
    }
    const std::size_t at = lowerBound(id);
    if (at < m_records.size() && m_records[at].id == id) {
        m_hint = at;
        return &m_records[at];
    }
    return nullptr;
}

RecordTable::Record *RecordTable::find(int id)
{
    return const_cast<Record *>(std::as_const(*this).find(id));
}

bool RecordTable::contains(int id) const
{
    return find(id) != nullptr;
}

int RecordTable::lastId() const
{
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
    for (std::size_t at = lowerBound(first); at < m_records.size() && m_records[at].id <= last;
         ++at)
        result.append(m_records[at].id);
    return result;
}

QString RecordTable::value(int id, int column) const
{
    const Record *record = find(id);
    if (!record || column < 1 || std::size_t(column) > record->values.size())
        return {};
    return record->values[std::size_t(column - 1)];
}

bool RecordTable::setValue(int id, int column, const QString &value)
{
    Record *record = find(id);
    if (!record || column < 1)
        return false;
    if (std::size_t(column) > record->values.size())
        record->values.resize(std::size_t(std::max(column, m_columnCount)));
    QString &stored = record->values[std::size_t(column - 1)];
    if (stored != value) {
        stored = value;
        changed();
    }
    return true;
}

int RecordTable::append()
{
    const int id = lastId() + 1;
    m_records.push_back(Record { id, {} });
    changed();
    return id;
}

bool RecordTable::insert(int id)
{
    if (id < 1)
        return false;
    // Files list their rows in order: most inserts go at the end.
    if (m_records.empty() || m_records.back().id < id) {
        m_records.push_back(Record { id, {} });
        changed();
        return true;
    }
    const std::size_t at = lowerBound(id);
    if (at < m_records.size() && m_records[at].id == id)
        return true;
    m_records.insert(m_records.begin() + std::ptrdiff_t(at), Record { id, {} });
    changed();
    return true;
}

bool RecordTable::remove(int id)
{
    const std::size_t at = lowerBound(id);
    if (at >= m_records.size() || m_records[at].id != id)
        return false;
    m_records.erase(m_records.begin() + std::ptrdiff_t(at));
    changed();
    return true;
}

int RecordTable::removeRange(int first, int last)
{
    if (last < first)
        return 0;
    const std::size_t from = lowerBound(first);
    const std::size_t to = lowerBound(last + 1);
    m_records.erase(
        m_records.begin() + std::ptrdiff_t(from), m_records.begin() + std::ptrdiff_t(to));
    if (to > from)
        changed();
    return int(to - from);
}

void RecordTable::shiftIds(int fromId, int delta)
{
    const std::size_t first = lowerBound(fromId);
    for (std::size_t at = first; at < m_records.size(); ++at)
        m_records[at].id += delta;
    if (delta != 0 && first < m_records.size())
        changed();
}

void RecordTable::renumber()
{
    int id = 0;
    bool moved = false;
    for (Record &record : m_records) {
        moved = moved || record.id != id + 1;
        record.id = ++id;
    }
    if (moved)
        changed();
}

void RecordTable::clear()
{
    if (m_records.empty())
        return;
    m_records.clear();
    changed();
}

bool RecordTable::isRecordEmpty(int id, const QList<int> &skipColumns, bool zeroIsEmpty) const
{
    const Record *record = find(id);
    if (!record)
        return true;
    for (std::size_t i = 0; i < record->values.size(); ++i) {
        if (skipColumns.contains(int(i) + 1))
            continue;
        if (!isStoredValueEmpty(record->values[i], zeroIsEmpty))
            return false;
    }
    return true;
}

bool RecordTable::areColumnsEmpty(int id, const QList<int> &columns, bool zeroIsEmpty) const
{
    const Record *record = find(id);
    if (!record)
        return true;
    for (const int column : columns) {
        if (column >= 1 && std::size_t(column) <= record->values.size()
            && !isStoredValueEmpty(record->values[std::size_t(column - 1)], zeroIsEmpty))
            return false;
    }
    return true;
}

} // namespace orva

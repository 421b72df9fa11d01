#pragma once
// An in-memory table of records keyed by a positive integer id, each holding one text per
// column: the form table (one record per sheet) and the rowset table (one record per row) of a
// list form.

#include "document/decimaltext.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace orva {

class ModifiedFlag;

class RecordTable
{
public:
    // Every change of the table's records or values marks `flag` (the owning document's);
    // none for a table of its own.
    void setModifiedFlag(ModifiedFlag *flag) { m_modified = flag; }

    // Adds a column and answers its number (columns count from 1; 0 is the id).
    int addColumn();
    int columnCount() const { return m_columnCount; }

    int recordCount() const { return int(m_records.size()); }
    bool isEmpty() const { return m_records.empty(); }
    bool contains(int id) const;
    // Highest id; 0 for an empty table.
    int lastId() const;
    // Ids in order.
    QList<int> ids() const;
    // Ids from `first` to `last` inclusive that exist, in order.
    QList<int> idsInRange(int first, int last) const;

    // Empty for a missing record or column.
    QString value(int id, int column) const;
    // Calls `visit` with the value in `column` of every record with an id from `first` to
    // `last`, in order, without copying the values (sums over whole columns).
    template <typename Visit>
    void forEachValue(int first, int last, int column, Visit &&visit) const
    {
        if (column < 1 || std::size_t(column) > m_stride)
            return;
        for (std::size_t at = lowerBound(first); at < m_records.size() && m_records[at].id <= last;
             ++at)
            visit(m_cells[at * m_stride + std::size_t(column - 1)]);
    }
    // The exact sum of the number texts in `column` over the records of group `group` (ids
    // (group - 1) × groupRows + 1 to group × groupRows: a sheet's rows), or over every record
    // when group < 1; "0" when there are none. Sums asked for once are kept and adjusted by
    // every store, so the answer does not walk the rows; changes of the ids start them afresh.
    QString columnSum(int column, int groupRows, int group) const;
    // The same sum from every value afresh, as the kept sums must give it.
    QString freshColumnSum(int column, int groupRows, int group) const;
    // Compares every kept sum with a fresh one; false on a difference, described in `detail`.
    bool verifyColumnSums(QString *detail = nullptr) const;

    // Writes into an existing record; false when the record is missing.
    bool setValue(int id, int column, const QString &value);
    // The same, taking the text over (a reader hands over every value it made).
    bool setValue(int id, int column, QString &&value);

    // Appends a record with id = last id + 1 and answers the id.
    int append();
    // Inserts an empty record with that id at its place in id order (records may arrive out
    // of order or with gaps, as in a file); an existing record is kept. Answers false for an
    // id below 1.
    bool insert(int id);
    bool remove(int id);
    // Removes the records with ids from `first` to `last`; answers how many.
    int removeRange(int first, int last);
    // Every id at or above `fromId` moves by `delta` (order is kept; the caller makes sure no
    // two records meet).
    void shiftIds(int fromId, int delta);
    // Ids 1, 2, ... in table order.
    void renumber();
    void clear();

    // Changes since a moment, for work that keeps a derived state right (line numbers): the
    // count of value writes so far, and the layout, which is renewed whenever ids move or the
    // whole table is replaced. A record written or added after `writes` was taken, under the
    // same layout, is "changed since".
    std::uint64_t writeCount() const { return m_writes; }
    std::uint64_t layout() const { return m_layout.value; }
    // Calls `visit` with the id of every record from `first` to `last` changed after the
    // write count `since`.
    template <typename Visit>
    void forEachChangedSince(int first, int last, std::uint64_t since, Visit &&visit) const
    {
        // After an edit only a few writes are new: their ids are kept, and the records of the
        // range are not walked.
        if (since >= m_relaidAt && since <= m_writes && m_writes - since <= kRecentWrites) {
            const RecentIds ids = writtenSince(since, first, last);
            for (std::size_t i = 0; i < ids.count; ++i)
                visit(ids.ids[i]);
            return;
        }
        for (std::size_t at = lowerBound(first); at < m_records.size() && m_records[at].id <= last;
             ++at) {
            if (m_records[at].stamp > since)
                visit(m_records[at].id);
        }
    }
    // True when every column except `skipColumns` is empty: the empty text, the empty date
    // mask "  .  .    ", or "0" when `zeroIsEmpty`. A missing record is empty.
    bool isRecordEmpty(int id, const QList<int> &skipColumns, bool zeroIsEmpty) const;
    // The same test over the given columns only.
    bool areColumnsEmpty(int id, const QList<int> &columns, bool zeroIsEmpty) const;

private:
    struct Record
    {
        int id = 0;
        std::uint64_t stamp = 0; // the write count when the record last changed
    };
    // A number no other layout of any table had: copies and assignments take a new one, so a
    // table replaced by a saved copy never looks unchanged.
    struct Layout
    {
        std::uint64_t value = next();
        Layout() = default;
        Layout(const Layout &) { }
        Layout &operator=(const Layout &)
        {
            value = next();
            return *this;
        }
        void renew() { value = next(); }
        static std::uint64_t next();
    };
    static constexpr std::size_t npos = std::size_t(-1);
    // Position of the record with that id, or of the first record above it.
    std::size_t lowerBound(int id) const;
    // Position of the record with that id, or npos.
    std::size_t find(int id) const;
    void prefetchValues(std::size_t at) const;
    // The value of the record at `at` in `column`; null for a column the table never had.
    const QString *cell(std::size_t at, int column) const;
    // Room for values up to `columns` in every record.
    void widen(std::size_t columns);
    // A record with no values yet at position `at`.
    void insertRecord(std::size_t at, int id);
    void eraseRecords(std::size_t from, std::size_t to);

    void changed();
    // A new or changed record: stamped with the next write count.
    void stamp(Record &record)
    {
        record.stamp = ++m_writes;
        m_recentIds[m_writes % kRecentWrites] = record.id;
    }
    // Ids moved: every record counts as changed for whoever watched the old layout, and the
    // ids of the writes before are no longer theirs.
    void relaidOut()
    {
        m_layout.renew();
        m_relaidAt = m_writes;
    }
    static constexpr std::size_t kRecentWrites = 8;
    struct RecentIds
    {
        std::array<int, kRecentWrites> ids {};
        std::size_t count = 0;
    };
    // The existing records from `first` to `last` written after `since` (at most
    // kRecentWrites writes ago), in id order.
    RecentIds writtenSince(std::uint64_t since, int first, int last) const;
    // Ids moved or records went: the kept sums start afresh when next asked for.
    void dropColumnSums() { m_sums.clear(); }

    struct ColumnSums
    {
        int groupRows = 1;
        decimal::RunningSum total;
        std::vector<decimal::RunningSum> groups; // group g at g - 1
        bool exact() const;
    };
    ColumnSums &columnSums(int column, int groupRows) const;
    void adjustSums(int id, int column, const QString &before, const QString &after);

    std::vector<Record> m_records; // ascending ids
    // The values of the record at position i from m_cells[i × m_stride], one per column: one
    // block for the whole table, so that a row's values sit side by side and a row costs no
    // allocation of its own.
    std::vector<QString> m_cells;
    std::size_t m_stride = 0;
    int m_columnCount = 0;
    std::uint64_t m_writes = 0;
    // The record written by write n at n % kRecentWrites, for the last writes since m_relaidAt.
    std::array<int, kRecentWrites> m_recentIds {};
    std::uint64_t m_relaidAt = 0;
    Layout m_layout;
    ModifiedFlag *m_modified = nullptr;
    // Where the last look-up ended: reading a file and walking a form go row after row, so
    // the next record wanted is usually this one or the next. Checked before use, never trusted.
    mutable std::size_t m_hint = 0;
    mutable std::map<int, ColumnSums> m_sums; // by column
};

// The empty value of a stored cell by the record-emptiness rule above.
bool isStoredValueEmpty(const QString &value, bool zeroIsEmpty);

} // namespace orva

#pragma once
// Item model over a loaded reference book, for combo and look-up boxes: one column per field,
// headers with the fields' captions, and roles telling views which columns to show and how wide.

#include "repository/referencebook.h"

#include <QAbstractTableModel>

namespace orva {

class ReferenceTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum HeaderRole {
        FieldNameRole = Qt::UserRole + 1, // the column's field name
        VisibleRole, // bool: the description asks to show the column
        DisplayWidthRole, // int: width in characters, 0 when not given
    };

    explicit ReferenceTableModel(QObject *parent = nullptr);
    explicit ReferenceTableModel(ReferenceTable table, QObject *parent = nullptr);

    // Shows another table (or the same one reloaded).
    void setTable(ReferenceTable table);
    const ReferenceTable &table() const { return m_table; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    ReferenceTable m_table;
};

} // namespace orva

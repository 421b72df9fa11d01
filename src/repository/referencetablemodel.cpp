/*
 * Shows a ReferenceTable to Qt views as a flat table. Row and column counts come straight from the
 * table, and cells give text for the display, edit and tooltip roles. Horizontal headers carry the
 * caption plus the field name, visibility and width roles. setTable swaps the table inside a model
 * reset, so attached views drop their old indexes.
 */
#include "repository/referencetablemodel.h"

namespace orva {

ReferenceTableModel::ReferenceTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

ReferenceTableModel::ReferenceTableModel(ReferenceTable table, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(std::move(table))
{
}

void ReferenceTableModel::setTable(ReferenceTable table)
{
    beginResetModel();
    m_table = std::move(table);
    endResetModel();
}

int ReferenceTableModel::rowCount(const QModelIndex &parent) const
{
    // Only the invisible root has rows and columns; a valid parent is a cell, which has no
    // children in a table model.
    return parent.isValid() ? 0 : m_table.rowCount();
}

int ReferenceTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_table.columnCount();
}

QVariant ReferenceTableModel::data(const QModelIndex &index, int role) const
{
    // Indexes of another model are refused; value() itself answers empty for the leading empty row
    // and outside the table.
    if (!index.isValid() || index.model() != this)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        return m_table.value(index.row(), index.column());
    default:
        return {};
    }
}

QVariant ReferenceTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and out-of-range sections go to the base class, so fields().at never sees a
    // bad section.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_table.columnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return m_table.displayLabel(section);
    case FieldNameRole:
        return m_table.fields().at(section).fieldName;
    case VisibleRole:
        return m_table.isVisible(section);
    case DisplayWidthRole:
        return m_table.displayWidth(section);
    default:
        return {};
    }
}

} // namespace orva

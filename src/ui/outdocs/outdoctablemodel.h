#pragma once
// The table of the outgoing documents window over the registry: one row per entry with cells
// computed when asked for, and the proxy that keeps the rows the user may see and the filter
// asks for. No widgets: the window shows these, the tests read them without a display.

#include "inbox/outdocqueries.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QSortFilterProxyModel>

#include <optional>
#include <vector>

namespace orva {

class TDocument;
class TOutDocManager;

class OutDocTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Date, Name, State, Recipient, Id, Error, Confirmation, ColumnCount };
    enum Role {
        EntryIdRole = Qt::UserRole + 1, // the entry's id
        StateRole, // the entry's state (int)
    };

    // Follows the registry: its change signal (coalesced by the registry) reloads the table.
    explicit OutDocTableModel(TOutDocManager &registry, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The entry of a row; null outside.
    const TDocument *entry(int row) const;
    // Reads the registry's entries again; the file-existence tests start afresh.
    void reload();
    // The captions and texts of the current language.
    void retranslate();

    // The colours of a row of `state` (none: the grid's normal look).
    static std::optional<QColor> backgroundOf(int state);
    static std::optional<QColor> foregroundOf(int state);

private:
    QString nameOf(int row, const TDocument &entry) const;
    bool confirmationExists(int row, const TDocument &entry) const;

    TOutDocManager &m_registry;
    int m_rows = 0;
    // The file tests of "Уведомление", by row, until the registry changes.
    mutable std::vector<std::optional<bool>> m_confirmations;
    // Rows whose name was logged as unresolvable, so that each is logged once.
    mutable std::vector<bool> m_nameLogged;
};

// The rows the current user sees (only the administrator sees other users' entries) that
// the filter accepts.
class OutDocFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit OutDocFilterProxy(QObject *parent = nullptr);

    void setUser(const QString &login, const QString &userId);
    void setFilter(const OutDocFilter &filter);
    const OutDocFilter &filter() const { return m_filter; }

    // The proxy row of an entry id; -1 when it is not shown.
    int rowOfId(const QString &id) const;
    QString idAt(int row) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_login;
    QString m_userId;
    OutDocFilter m_filter;
};

} // namespace orva

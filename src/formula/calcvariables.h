#pragma once
// Script variables kept apart from the script: names compared ignoring letter case, listed in
// the order they were first set, each with the spelling it was first set with.

#include <QHash>
#include <QString>

#include <utility>
#include <vector>

namespace orva {

class CalcVariables
{
public:
    // The value, or "" for a variable never set.
    QString value(const QString &name) const;
    bool contains(const QString &name) const;
    void setValue(const QString &name, const QString &value);
    void clear();

    // (name, value) in the order of first assignment.
    const std::vector<std::pair<QString, QString>> &entries() const { return m_entries; }

private:
    QHash<QString, size_t> m_index; // upper-cased name -> entry
    std::vector<std::pair<QString, QString>> m_entries;
};

} // namespace orva

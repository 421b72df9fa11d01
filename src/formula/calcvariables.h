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
    // A name compared and hashed ignoring letter case, without building an upper-cased copy.
    struct Key
    {
        QString name;
        bool operator==(const Key &other) const
        {
            return name.compare(other.name, Qt::CaseInsensitive) == 0;
        }
    };
    friend size_t qHash(const Key &key, size_t seed) noexcept;

    QHash<Key, size_t> m_index; // name -> entry
    std::vector<std::pair<QString, QString>> m_entries;
};

} // namespace orva

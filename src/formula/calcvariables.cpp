/*
 * Keeps variables in a vector in the order they were first set, with a hash from the name,
 * compared ignoring case, to its index in the vector. A later setValue of the same name in any
 * case overwrites the value but keeps the first spelling.
 */
#include "formula/calcvariables.h"

namespace orva {

size_t qHash(const CalcVariables::Key &key, size_t seed) noexcept
{
    size_t hash = seed ^ 0x9E3779B97F4A7C15ULL;
    for (const QChar c : key.name)
        hash = (hash ^ c.toCaseFolded().unicode()) * 0x100000001B3ULL;
    return hash;
}

QString CalcVariables::value(const QString &name) const
{
    const auto found = m_index.constFind(Key { name });
    return found == m_index.constEnd() ? QString() : m_entries[found.value()].second;
}

bool CalcVariables::contains(const QString &name) const
{
    return m_index.contains(Key { name });
}

void CalcVariables::setValue(const QString &name, const QString &value)
{
    const Key key { name };
    const auto found = m_index.constFind(key);
    if (found != m_index.constEnd()) {
        m_entries[found.value()].second = value;
        return;
    }
    // The index is taken before emplace_back, so it is the position the new entry gets.
    m_index.insert(key, m_entries.size());
    m_entries.emplace_back(name, value);
}

void CalcVariables::clear()
{
    m_index.clear();
    m_entries.clear();
}

} // namespace orva

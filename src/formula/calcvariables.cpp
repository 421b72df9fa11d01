#include "formula/calcvariables.h"

namespace orva {

QString CalcVariables::value(const QString &name) const
{
    const auto found = m_index.constFind(name.toUpper());
    return found == m_index.constEnd() ? QString() : m_entries[found.value()].second;
}

bool CalcVariables::contains(const QString &name) const
{
    return m_index.contains(name.toUpper());
}

void CalcVariables::setValue(const QString &name, const QString &value)
{
    const QString key = name.toUpper();
    const auto found = m_index.constFind(key);
    if (found != m_index.constEnd()) {
        m_entries[found.value()].second = value;
        return;
    }
    m_index.insert(key, m_entries.size());
    m_entries.emplace_back(name, value);
}

void CalcVariables::clear()
{
    m_index.clear();
    m_entries.clear();
}

} // namespace orva

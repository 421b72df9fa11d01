#pragma once
// The expression language's interpreter as the rest of the system uses it: set a host, run a
// script. Scripts are parsed once and kept, so a formula that runs again is not read again.

#include "formula/calchost.h"
#include "formula/calcprogram.h"

#include <QHash>
#include <QStringList>

#include <memory>
#include <optional>

namespace orva {

class TCalcParser
{
public:
    // How many parsed scripts are kept; when full, the cache starts over.
    static constexpr qsizetype kCacheSize = 4096;

    // The host answers variables and function calls; without one they read "0".
    void setHost(CalcHost *host) { m_host = host; }
    CalcHost *host() const { return m_host; }

    // Runs the script; answers the value of the last expression statement, "" when there is
    // none. An empty list does nothing. Throws ECalcExcept.
    QString Run(const QStringList &lines);

    // As Run, telling apart a run without expression statements (nothing).
    std::optional<QString> execute(const QStringList &lines);
    std::optional<QString> execute(const CalcProgram &program);

    // The parsed form of a script, from the cache when it was parsed before.
    std::shared_ptr<const CalcProgram> program(const QStringList &lines);

private:
    CalcHost *m_host = nullptr;
    QHash<QString, std::shared_ptr<const CalcProgram>> m_cache;
};

} // namespace orva

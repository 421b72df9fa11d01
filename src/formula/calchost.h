#pragma once
// What a formula run asks of its host: the script has no variables or functions of its own.

#include <QString>

namespace orva {

class CalcHost
{
public:
    virtual ~CalcHost() = default;

    // The value of a variable (names are as written, index values filled in: "a[2]").
    virtual QString GetVariable(const QString &name) = 0;
    virtual void SetVariable(const QString &name, const QString &value) = 0;
    // `call` is the name, "(", the argument values joined by "," and ")": "max(1,2)".
    virtual QString CallFunction(const QString &call) = 0;
};

} // namespace orva

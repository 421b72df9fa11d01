#pragma once
// The two contents the crash test of the atomic save alternates between; different sizes, so a
// cut-off or mixed file can never pass for either.

#include <QByteArray>

namespace orva::test {

inline QByteArray atomicSaveOldContent()
{
    return "<old>\n" + QByteArray(1536 * 1024, 'o') + "\n</old>\n";
}

inline QByteArray atomicSaveNewContent()
{
    return "<new>\n" + QByteArray(1024 * 1024, 'n') + "\n</new>\n";
}

} // namespace orva::test

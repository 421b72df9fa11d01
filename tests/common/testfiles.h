#pragma once
// Reading and writing whole files in tests.

#include <QByteArray>
#include <QString>

namespace orva::test {

// The file's bytes, or "<unreadable>" when it cannot be opened (so a missing file never
// compares equal to an empty one).
QByteArray readFile(const QString &path);

// Writes the file whole, creating its folder; throws when that fails, which fails the test.
void writeFile(const QString &path, const QByteArray &content);

} // namespace orva::test

#pragma once
// A fresh home folder for one test, copied from the bundled demo installation and removed
// when the object goes.

#include <QString>
#include <QTemporaryDir>

namespace orva::test {

class TempHome
{
public:
    // Copies the bundled demo home; with `empty` set, starts from an empty folder instead.
    explicit TempHome(bool empty = false);

    bool isValid() const { return m_valid; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &relative) const { return m_dir.filePath(relative); }

    // The bundled demo home that fresh homes are made from.
    static QString bundledHome();

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

} // namespace orva::test

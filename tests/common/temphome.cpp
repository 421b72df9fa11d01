/*
 * Makes a temporary home, copied from the bundled home unless an empty start is asked for, and
 * finds that home through an environment variable or the build-time path.
 */
#include "temphome.h"

#include "foundation/filesystem.h"

namespace orva::test {

TempHome::TempHome(bool empty)
{
    m_valid = m_dir.isValid() && (empty || CopyFolderTree(bundledHome(), m_dir.path()));
}

QString TempHome::bundledHome()
{
    const QByteArray overridden = qgetenv("ORVA_BUNDLED_HOME");
    // An empty ORVA_BUNDLED_HOME counts as unset.
    return overridden.isEmpty() ? QStringLiteral(ORVA_BUNDLED_HOME) : QString::fromLocal8Bit(overridden);
}

} // namespace orva::test

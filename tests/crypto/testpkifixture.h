/*
 * Builds, in its constructor, a test PKI in the "pki" folder of a fresh temporary directory, with
 * kTaxpayer as its only taxpayer and kAgency as its only agency. sample() gives paths to named
 * files in it, and the directory is removed with the object.
 */
#pragma once
// A test PKI made once per test process in a temporary folder.

#include "delivery/crypto/testpki.h"

#include <QTemporaryDir>
#include <QTest>

namespace orva::test {

inline const QString kTaxpayer = QStringLiteral("301920210019");
inline const QString kAgency = QStringLiteral("C=KZ;O=FISKO3;CN=Агентство \"Сенім\"");

class PkiFixture
{
public:
    PkiFixture()
    {
        crypto::TestPkiOptions options;
        options.taxpayers = { kTaxpayer };
        options.agencies = { kAgency };
        crypto::TestPki::create(path(), options);
    }
    // m_dir is built before the constructor body runs, so path() can already be used there.
    QString path() const { return m_dir.path() + QStringLiteral("/pki"); }
    QString sample(const QString &name) const { return crypto::TestPki::samplePath(path(), name); }

private:
    QTemporaryDir m_dir;
};

} // namespace orva::test

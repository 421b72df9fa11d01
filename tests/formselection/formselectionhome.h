#pragma once
// A home whose catalogue is the small fixture of these tests, and a cap on file sizes that
// makes every write of this process fail the way a full disk does.

#include "repository/store.h"

#include "temphome.h"
#include "testfiles.h"

#include <memory>

#include <csignal>
#include <sys/resource.h>

namespace orva::test {

struct SelectionHome
{
    SelectionHome()
    {
        writeFile(docsPath(), readFile(QStringLiteral(ORVA_TEST_FIXTURES "/docs.xml")));
        store = std::make_unique<TStore>(home.path());
    }
    QString docsPath() const { return home.filePath(QStringLiteral("Repository/docs.xml")); }

    TempHome home;
    std::unique_ptr<TStore> store;
};

// Works for root as well, unlike file permissions.
class FileSizeCap
{
public:
    FileSizeCap()
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit cap = m_saved;
        cap.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &cap);
    }
    ~FileSizeCap()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeCap(const FileSizeCap &) = delete;
    FileSizeCap &operator=(const FileSizeCap &) = delete;

private:
    rlimit m_saved {};
    void (*m_handler)(int) = nullptr;
};

} // namespace orva::test

// Helper of the atomic-save crash test: saves the new and the old content over the file named
// by its argument, again and again, until it is killed (or, as a safety net, for 30 seconds).

#include "atomicsave_contents.h"

#include "foundation/atomicsave.h"

#include <QDeadlineTimer>
#include <QString>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const QByteArray contents[2]
        = { orva::test::atomicSaveNewContent(), orva::test::atomicSaveOldContent() };
    std::puts("saving");
    std::fflush(stdout);
    const QDeadlineTimer deadline(30000);
    for (int i = 0; !deadline.hasExpired(); ++i)
        orva::saveFileAtomically(path, contents[i % 2]);
    return 0;
}

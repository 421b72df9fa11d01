// Helper of the instance-lock tests: takes the lock named by its argument, prints "locked" or
// "busy", then holds it until a line arrives on its input (or it is killed).

#include "platform/instancelock.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    orva::InstanceLock lock(QString::fromLocal8Bit(argv[1]));
    const bool locked = lock.tryLock();
    std::puts(locked ? "locked" : "busy");
    std::fflush(stdout);
    if (!locked)
        return 1;
    char line[16];
    std::fgets(line, sizeof line, stdin);
    return 0;
}

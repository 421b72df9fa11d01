#include "testregistry.h"

#include <QCoreApplication>

// A QCoreApplication is enough for the model tests; widget tests get offscreen windows
// through QT_QPA_PLATFORM, which the test command sets.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return orva::test::runTests(argc, argv);
}

#include "testregistry.h"

#include <QApplication>

// Widget tests need a QApplication; the test command runs them on the offscreen platform.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return orva::test::runTests(argc, argv);
}

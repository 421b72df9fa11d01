#include "testregistry.h"

#include <QApplication>

// The print tests paint PDFs and open the preview; the test command runs them offscreen.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    return orva::test::runTests(argc, argv);
}

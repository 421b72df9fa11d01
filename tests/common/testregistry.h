#pragma once
// Collects the Qt Test classes of one test executable so that each topic can be run alone.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace orva::test {

using TestFactory = std::function<std::unique_ptr<QObject>()>;

// Registers a test class under the topic named by its source file ("tst_xml.cpp" -> "xml").
bool registerTest(const char *sourceFile, TestFactory factory);

// Runs the topic named by the first argument, or every topic when none is named.
int runTests(int argc, char **argv);

} // namespace orva::test

// Put once at the end of each tst_<topic>.cpp, after the test class.
#define ORVA_REGISTER_TEST(TestClass)                                                          \
    namespace {                                                                                \
    const bool registered_##TestClass = orva::test::registerTest(                              \
        __FILE__, [] { return std::unique_ptr<QObject>(std::make_unique<TestClass>()); });     \
    }

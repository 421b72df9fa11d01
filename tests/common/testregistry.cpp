/*
 * Keeps a map from topic to test factories, filled by registerTest from static initializers.
 * runTests removes an optional topic from the arguments and passes the rest to Qt Test for each
 * class of that topic, or of every topic.
 */
#include "testregistry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTest>

#include <map>
#include <vector>

namespace orva::test {

namespace {

std::map<QString, std::vector<TestFactory>> &registry()
{
    // A function-local static is built on first use, so registrations made by other files' static
    // initializers find it whatever their order.
    static std::map<QString, std::vector<TestFactory>> topics;
    return topics;
}

QString topicOf(const char *sourceFile)
{
    QString stem = QFileInfo(QString::fromUtf8(sourceFile)).completeBaseName();
    // "tst_xml.cpp" gives "tst_xml" from completeBaseName, then "xml".
    if (stem.startsWith(QLatin1String("tst_")))
        stem.remove(0, 4);
    return stem;
}

int runTopic(const std::vector<TestFactory> &factories, const QStringList &qtestArguments)
{
    int failures = 0;
    for (const TestFactory &factory : factories) {
        // Each class gets a fresh object, which is destroyed after its own run.
        const std::unique_ptr<QObject> test = factory();
        failures += QTest::qExec(test.get(), qtestArguments);
    }
    return failures;
}

} // namespace

bool registerTest(const char *sourceFile, TestFactory factory)
{
    registry()[topicOf(sourceFile)].push_back(std::move(factory));
    return true;
}

int runTests(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QString topic;
    // For "xml -o out.txt", "xml" is taken as the topic and "-o out.txt" is left for Qt Test.
    if (arguments.size() > 1 && !arguments.at(1).startsWith(QLatin1Char('-'))) {
        topic = arguments.takeAt(1);
    }

    if (topic.isEmpty()) {
        int failures = 0;
        // std::map runs the topics in name order.
        for (const auto &[name, factories] : registry())
            failures += runTopic(factories, arguments);
        return failures == 0 ? 0 : 1;
    }

    const auto found = registry().find(topic);
    if (found == registry().end()) {
        qCritical("No test topic named \"%s\"", qPrintable(topic));
        return 2;
    }
    return runTopic(found->second, arguments) == 0 ? 0 : 1;
}

} // namespace orva::test

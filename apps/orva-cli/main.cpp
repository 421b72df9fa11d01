// orva-cli: the headless front end over the same libraries as the desktop client.

#include "foundation/orvaerror.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orva-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ORVA_VERSION));

    QTextStream out(stdout);
    try {
        out << "ORVA " << QCoreApplication::applicationVersion() << Qt::endl;
        return 0;
    } catch (const orva::OrvaError &error) {
        QTextStream(stderr) << error.message() << Qt::endl;
        return 1;
    }
}

// Helper of the crash test of the files the program rewrites: saves one of them in its two
// states in turn, through the program's own write path, until it is killed (or, as a safety
// net, for 30 seconds). It says "saving" once everything is read and the first save is due.
//   crashsave_child catalogue HOME
//   crashsave_child profile HOME SOURCE (the profile the two states are made from)
//   crashsave_child document HOME TARGET STATE0.ovz STATE1.ovz
//   crashsave_child outdocs HOME (the registry the two states are made from)
//   crashsave_child convert HOME TARGET OLDER (writes OLDER's bytes, then converts in place)

#include "crashsave_states.h"

#include "document/documentdata.h"
#include "document/documentwriter.h"
#include "document/saxdocumentreader.h"
#include "foundation/atomicsave.h"
#include "foundation/cappedread.h"
#include "legacy/convertfile.h"
#include "repository/store.h"
#include "users/profilefile.h"

#include <QDeadlineTimer>
#include <QString>

#include <cstdio>
#include <functional>

using namespace orva;

namespace {

void loop(const std::function<void(int)> &saveState)
{
    std::puts("saving");
    std::fflush(stdout);
    const QDeadlineTimer deadline(30000);
    for (int i = 0; !deadline.hasExpired(); ++i)
        saveState(i % 2);
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (arguments.size() < 2)
        return 2;
    const QString &kind = arguments[0];
    const QString &home = arguments[1];
    try {
        if (kind == QLatin1String("catalogue") && arguments.size() == 2) {
            TStore store(home);
            FormSelection selection = FormSelection::read(store);
            loop([&](int state) {
                test::setCatalogueState(selection, state);
                selection.save(store);
            });
        } else if (kind == QLatin1String("profile") && arguments.size() == 3) {
            const RightsCatalogue rights
                = RightsCatalogue::load(home + QStringLiteral("/Repository/spr/rights.xml"));
            const QList<TUserInfo> users = ProfileFile::read(arguments[2], rights).users;
            const QString path = home + QStringLiteral("/profile.xml");
            const QList<TUserInfo> states[2]
                = { test::profileState(users, 0), test::profileState(users, 1) };
            loop([&](int state) { ProfileFile::save(path, states[state]); });
        } else if (kind == QLatin1String("document") && arguments.size() == 5) {
            TStore store(home);
            const std::unique_ptr<TDocumentData> states[2]
                = { ReadDocumentFile(store, arguments[3]),
                      ReadDocumentFile(store, arguments[4]) };
            loop(
                [&](int state) { TDocumentWriter(*states[state], IdRenewal::OnChange).SaveToFile(arguments[2]); });
        } else if (kind == QLatin1String("outdocs") && arguments.size() == 2) {
            TStore store(home);
            const std::unique_ptr<TOutDocManager> registry = TOutDocManager::forStore(store);
            registry->Refresh();
            loop([&](int state) {
                test::setOutDocsState(*registry, state);
                if (!registry->SaveToFile())
                    throw OrvaError(registry->lastError());
            });
        } else if (kind == QLatin1String("convert") && arguments.size() == 4) {
            TStore store(home);
            const QByteArray older = readFileWithCap(arguments[3], 1 << 20);
            loop([&](int state) {
                if (state == 0)
                    saveFileAtomically(arguments[2], older);
                else
                    convertDocumentFile(store, arguments[2], arguments[2]);
            });
        } else {
            return 2;
        }
    } catch (const OrvaError &error) {
        std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return 1;
    }
    return 0;
}

#pragma once
// The home folder: everything the program keeps (repository, settings, logs, language files)
// lives there. Chosen by --home DIR, else $ORVA_HOME, else ~/.local/share/orva; a home that
// does not exist yet is made from the bundled demo installation.

#include "foundation/orvaerror.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

namespace orva {

// The home folder cannot be chosen or created; the message names the folder and the reason.
class HomeFolderError : public OrvaError
{
public:
    using OrvaError::OrvaError;
};

struct HomeFolder
{
    enum Source { CommandLine, Environment, Default };
    QString path; // absolute and clean
    Source source = Default;
    bool created = false; // made from the bundled demo installation by this call
};

// The "--home DIR" option every program of ORVA takes ("--home=DIR" works as well).
QCommandLineOption homeOption();

// The folder given with homeOption() to `parser`, which has parsed its command line; empty
// when the option was not given. Throws HomeFolderError when it was given an empty folder or
// more than once.
QString homeOptionValue(const QCommandLineParser &parser);

// Chooses the home folder without touching the disk: `commandLineHome` when not empty, else
// $ORVA_HOME when set and not empty, else the user's data folder + "/orva"
// ($XDG_DATA_HOME, by default ~/.local/share).
HomeFolder resolveHomeFolder(const QString &commandLineHome);

// The bundled demo installation new homes are copied from: share/orva/home beside the
// program's bin/ folder, in the build folder as in an installation. $ORVA_BUNDLED_HOME, when
// set and not empty, names another one (tests use it).
QString bundledHomeFolder();

// Makes sure `home.path` holds a home: a missing or empty folder is filled with a copy of
// `bundledHome` (symbolic links copied as links, never followed). The copy is made beside the
// target and renamed into place, so an interrupted copy never looks like a home. Throws
// HomeFolderError when the folder cannot be created or is a file.
void ensureHomeFolder(HomeFolder &home, const QString &bundledHome = bundledHomeFolder());

} // namespace orva

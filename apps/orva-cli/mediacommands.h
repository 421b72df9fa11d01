#pragma once
// orva-cli media: a file cut into part files for removable media, and part sets put together
// again, without windows.

#include <QStringList>
#include <QTextStream>

namespace orva::cli {

// media save FILE DIR [--part-size N] [--agency]: FILE compressed and written to DIR as
// FILE.part1, FILE.part2, … (one line per part). media open DIR [-o OUT] [--agency]: every set
// of DIR reassembled; one line per set (set name, file or message). 0 done, 1 a set is
// incomplete or damaged, 2 an error (nothing written).
int runMediaCommand(const QStringList &arguments, const QString &homeFolder, QTextStream &out, QTextStream &err);

} // namespace orva::cli

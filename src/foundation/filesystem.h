#pragma once
// Copying and removing folder trees without leaving them through symbolic links, and starting other
// programs without waiting for them.

#include "foundation/texts/resourcestr.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orva {

// Deletes every file and sub-folder of `folder`, then the folder. Symbolic links are removed
// as links and never followed, so nothing outside the tree is touched; a `folder` that is
// itself a link is removed as a link. Errors do not stop the removal of the rest; the result
// tells whether everything is gone (a missing folder counts as gone).
bool DeleteFolderTree(const QString &folder);

// Copies the tree below `from` into the existing folder `to`. Symbolic links are copied as
// links and never followed. On failure `reason` (when given) names the entry that failed.
bool CopyFolderTree(const QString &from, const QString &to, QString *reason = nullptr);

// Text and caption of the message the user sees when a program cannot be started.
constexpr StringId kRunProgramFailedText = 150910;
constexpr StringId kRunProgramFailedCaption = 758;

// Why a program could not be started. The model layer shows nothing; the caller shows
// GetString(textId) with caption GetString(captionId) and the error icon.
struct RunProgramError
{
    QString program;
    QString reason; // from the system, for the log
    StringId textId = kRunProgramFailedText;
    StringId captionId = kRunProgramFailedCaption;
};

// Starts `program` with `arguments` detached, at normal priority, and returns at once; the
// failure, if any, is logged at level 1 and returned. Waiting for the end of the program is
// deliberately not offered: it would block the user interface without limit.
std::optional<RunProgramError> RunProgram(
    const QString &program, const QStringList &arguments, const QString &workingFolder = {});

// The same for a whole command line, split by the usual shell quoting rules
// (QProcess::splitCommand).
std::optional<RunProgramError> RunProgram(const QString &commandLine);

} // namespace orva

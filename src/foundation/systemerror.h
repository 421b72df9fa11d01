#pragma once
// System errors and kinds of files in the user's words, for messages that name a file and why
// it could not be used.

#include <QString>

#include <sys/types.h>

namespace orva {

// The text of a system error (an errno value) as the program shows it: the common causes in
// the user's words, the system's own text for the rest.
QString systemErrorText(int error);

// What a file that is not a regular file is, as "это папка" or "это именованный канал".
QString fileKindText(mode_t mode);

} // namespace orva

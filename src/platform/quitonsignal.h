#pragma once
// Daemons end their event loop on SIGTERM and SIGINT instead of dying mid-write: the signal
// handler only writes a byte to a socket pair, and the loop quits when it reads it. SIGPIPE is
// ignored, so a peer that went away is an error on the write, not the end of the process.

class QCoreApplication;

namespace orva {

void quitOnTerminationSignals(QCoreApplication &app);

} // namespace orva

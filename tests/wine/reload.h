#pragma once
// A host that reloads the driver as SCADA hosts do when the operator changes
// the configuration: load, start the line, show the window, stop, free,
// again and again in one process.

#include <string>

#include "checks.h"

namespace wt {

// ROUNDS times: load LIBRARY, Init with PARFILE under NAME, show the window,
// wait for the first answers, Done, DisposeDriver, unload. Each round must
// leave nothing of the driver behind (module, window class, window), and the
// threads, handles and memory after the last round must be those after the
// fifth. Returns the exit status.
int RunReload(Checks& checks, const std::string& library, const std::string& par, const std::string& name, int rounds);

}  // namespace wt

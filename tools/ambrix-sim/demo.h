// The demonstration: a real run of the simulated machine, printed as it happens.
#pragma once

namespace ambrix::sim {

// Two processes of different sessions meet through a global event and a shared mapping.
int run_demo();
// A window of one process is found and talked to by another; another session cannot see it.
int run_windows_demo();

}  // namespace ambrix::sim

// The demonstration: a real run of the simulated machine, printed as it happens.
#pragma once

namespace ambrix::sim {

// Two processes of different sessions meet through a global event and a shared mapping.
int run_demo();
// A window of one process is found and talked to by another; another session cannot see it.
int run_windows_demo();
// A service is started, asked and stopped; its reports and its event log entry are shown.
int run_services_demo();

}  // namespace ambrix::sim

// The demonstration: a real run of the simulated machine, printed as it happens.
#pragma once

namespace ambrix::sim {

int run_demo();

}  // namespace ambrix::sim

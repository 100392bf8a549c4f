// Pictures of dialogs as they appear, for `run --screenshots DIR` and `demo --screenshots DIR`:
// each top-level dialog or message box that becomes visible is saved to DIR as a PNG named by the
// virtual time and its title ("000011000ms-QUILMET-Ambrix.png").
#pragma once

#include <functional>
#include <string>

#include "machine/machine.h"

namespace ambrix::sim {

// Watches `machine` for as long as it lives; `saved` hears each file written, `failed` why one
// could not be.
void save_dialog_pictures(Machine& machine, const std::string& dir, std::function<void(const std::string&)> saved,
                          std::function<void(const std::string&)> failed);

// The folder the demo saves its pictures in; empty: none.
std::string& demo_screenshots_dir();

}  // namespace ambrix::sim

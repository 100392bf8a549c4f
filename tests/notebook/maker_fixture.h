// A default notebook with the maker's components installed over a fake Plug and Play layer:
// device nodes are numbered in the order paths are first asked for, exist while their hardware is
// present, and have the driver key "{GUID}\000N" of their number.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "../platform/support/machine_fixture.h"
#include "hardware/default_machine.h"
#include "maker/maker.h"
#include "xp_machine.h"

namespace ambrix::maker_test {

using ambrix::testing::run_program;

class FakePnp {
 public:
  explicit FakePnp(const notebook::Notebook& notebook) : notebook_(notebook) {}

  maker::PnpLinks links() {
    return {[this](const std::string& path) { return driver_key(path); },
            [this](const std::string& path) { return devinst(path); },
            [this](uint32_t node) { return path_of(node); }};
  }
  uint32_t devinst(const std::string& path) {
    if (!notebook_.device_at(path)) return 0;
    auto [it, added] = nodes_.emplace(path, static_cast<uint32_t>(nodes_.size() + 1));
    return it->second;
  }
  std::string path_of(uint32_t node) const {
    for (const auto& [path, number] : nodes_)
      if (number == node && notebook_.device_at(path)) return path;
    return "";
  }
  std::string driver_key(const std::string& path) {
    const uint32_t node = devinst(path);
    if (node == 0) return "";
    char key[64];
    snprintf(key, sizeof key, "{36fc9e60-c465-11cf-8056-444553540000}\\%04u", node);
    return key;
  }

 private:
  const notebook::Notebook& notebook_;
  std::map<std::string, uint32_t> nodes_;
};

class MakerTest : public ::testing::Test {
 protected:
  explicit MakerTest(const maker::MakerOptions& options = {})
      : notebook(notebook::build_default_notebook(machine)), pnp(*notebook) {
    components = maker::install_maker_components(machine, *notebook, pnp.links(), options);
  }
  ~MakerTest() override { components.reset(); }

  ProcessPtr start(std::function<void()> body) {
    return ambrix::testing::start_program(machine, ambrix::testing::register_program(machine, std::move(body)));
  }
  bool finish(const ProcessPtr& process) {
    return machine.run_until([&] { return process->exited(); }, 60'000);
  }

  XpMachine machine;
  std::unique_ptr<notebook::Notebook> notebook;
  FakePnp pnp;
  std::unique_ptr<maker::MakerComponents> components;
};

}  // namespace ambrix::maker_test

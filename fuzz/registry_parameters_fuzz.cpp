// The suite's registry parameters, of any type and size: the dock service's values under its
// "Parameter" key and the Swapbay service's under its own, written with the fuzzed type and bytes
// before the machine boots and while it runs, each act followed by 5 s for the suite to read them.
//
// The input is a list of entries, each starting with a byte:
//   0x00-0x7F  a value: bit 4 picks the key (dock service, Swapbay), bits 0-3 the name (modulo the
//              key's names); then the type (DWORD), the size in bytes (DWORD, at most 1 MiB), a
//              pattern's length (byte) and the pattern, repeated to the size (zeros without one)
//   0x80-0xFF  an act (modulo the acts below). The first act boots the machine and lets 6 s pass
//              first; the values before it are there when Windows starts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input_reader.h"
#include "machine/registry.h"
#include "machine_driver.h"
#include "shared/names.h"
#include "swapbay/swapbay.h"

namespace {

struct ParameterKey {
  const char* path;
  std::vector<const char*> names;
};

const std::array<ParameterKey, 2> kKeys = {{
    {"HKLM\\" QXESRV_PARAMETER_KEY,
     {QXE_VALUE_EJECT_AND_SLEEP_MODE, QXE_VALUE_ENABLE_WARM_UNDOCK, QXE_VALUE_ENABLE_WAKE_ON_CHECK,
      QXE_VALUE_ENABLE_LPT_CONTROL, QXE_VALUE_NOTIFY_UNDOCK_COMPLETE, QXE_VALUE_NOTIFY_DOCK_WHEN_DC,
      QXE_VALUE_ENABLE_1394_CAP_CHECK, QXE_VALUE_WARNING_BATTERY_PERCENT, QXE_VALUE_LOGON_STATUS}},
    {"HKLM\\" QXESWB_PARAMETER_KEY,
     {QXESWB_VALUE_ENABLE, QXESWB_VALUE_HOT_ENABLE, QXESWB_VALUE_WARM_ENABLE, QXESWB_VALUE_SP_FAIL_FLAG,
      QXESWB_VALUE_IDE_NODE, QXESWB_VALUE_DEBUG_LEVEL}},
}};

// What makes the services read their parameters again, or act on them.
const char* const kActs[] = {
    "event set \"" QXE_SRV_SETTINGS_EVENT "\"",
    "event set \"" QXE_CPL_SETTINGS_EVENT "\"",
    "event set \"" SWB_SETTINGS_EVENT "\"",
    "eject-button",
    "dock",
    "bay lever",
    "bay insert \"DVD-ROM Drive\"",
    "suspend",
    "resume",
};

constexpr uint8_t kActFlag = 0x80;
constexpr uint8_t kSwapbayKeyFlag = 0x10;
constexpr uint32_t kMaxValueBytes = 1 << 20;
constexpr int kMaxActs = 8;

void write_value(ambrix::fuzz::MachineDriver& driver, uint8_t entry, ambrix::fuzz::InputReader& input) {
  const ParameterKey& key = kKeys[entry & kSwapbayKeyFlag ? 1 : 0];
  const char* name = key.names[(entry & 0x0F) % key.names.size()];
  const DWORD type = input.dword();
  const uint32_t size = input.dword() % (kMaxValueBytes + 1);
  const std::vector<uint8_t> pattern = input.bytes(input.byte());
  std::vector<uint8_t> bytes(size);
  if (!pattern.empty())
    for (size_t i = 0; i < size; ++i) bytes[i] = pattern[i % pattern.size()];
  driver.machine().registry().set_value(key.path, name, type, std::move(bytes));
}

void boot(ambrix::fuzz::MachineDriver& driver) {
  driver.play("boot");
  driver.play("wait 6s");  // the dock service makes its device objects 5 s after it starts
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ambrix::fuzz::InputReader input(data, size);
  ambrix::fuzz::MachineDriver driver;
  for (const ParameterKey& key : kKeys) driver.play(std::string("registry create ") + key.path);
  int acts = 0;
  while (!input.empty() && acts < kMaxActs) {
    const uint8_t entry = input.byte();
    if (!(entry & kActFlag)) {
      write_value(driver, entry, input);
      continue;
    }
    if (acts++ == 0) boot(driver);
    driver.play(kActs[(entry & ~kActFlag) % std::size(kActs)]);
    driver.play("wait 5s");
  }
  if (acts == 0) boot(driver);
  return 0;
}

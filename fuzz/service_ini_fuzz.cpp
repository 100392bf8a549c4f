// "service.ini" as the uninstall helper reads it: the fuzzed bytes are the setup folder's list of
// services when the product's setup removes the suite from the default notebook; each message box
// the helper shows on the way is answered, so that the removal goes as far as the list lets it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/filesystem.h"
#include "machine_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ambrix::fuzz::MachineDriver driver;
  driver.play("boot");
  driver.play("wait until service QXESRV running within 10s");
  driver.machine().files().write_file("C:\\Setup\\service.ini", std::string(reinterpret_cast<const char*>(data), size));
  driver.play("setup remove");
  for (int answers = 0; answers < 4; ++answers) {
    driver.play("wait 40s");  // a service that is slow to stop is polled for 30 s
    if (!driver.play("answer ok")) break;
  }
  return 0;
}

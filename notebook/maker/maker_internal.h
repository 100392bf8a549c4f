// The maker's drivers and the private control codes between its libraries and its drivers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "machine/device_io.h"
#include "maker/maker.h"

namespace ambrix::maker {

// The control driver's codes for the dock information library (buffered, any access).
// How long the station's latch takes to release the notebook.
inline constexpr VirtualMs kReleaseMs = 1500;
inline constexpr DWORD kIoctlDockState = 0x222300;       // out: dock id, serial, docked, dock control
inline constexpr DWORD kIoctlSetDockControl = 0x222304;  // in: mode; out: state
inline constexpr DWORD kIoctlRelease = 0x222308;         // releases the notebook from the dock
inline constexpr DWORD kIoctlDockDevCount = 0x22230C;    // out: record count
inline constexpr DWORD kIoctlDockDevRecords = 0x222310;  // out: the records
// The 1394 support driver's code: in controller node and port; out count, then 8-byte entries.
inline constexpr DWORD kIoctl1394DeviceList = 0x222400;

// What the drivers share with the installed components: the notebook (null once they are
// removed), the Plug and Play links and the station the notebook last sat on.
struct MakerState {
  Machine* machine = nullptr;
  notebook::Notebook* notebook = nullptr;
  PnpLinks links;
  const notebook::Station* last_station = nullptr;
  // A fault of the control driver: its dock-event requests ignore the close of their handle, so
  // a thread waiting on one never ends by itself.
  bool dock_events_ignore_close = false;

  const notebook::Station* described_station() const;
  std::string driver_key(const std::string& path) const { return links.driver_key ? links.driver_key(path) : ""; }
  uint32_t devinst(const std::string& path) const { return links.devinst ? links.devinst(path) : 0; }
  std::string path_of(uint32_t node) const { return links.path_of ? links.path_of(node) : ""; }
};

using StatePtr = std::shared_ptr<MakerState>;

// Little-endian words in request buffers.
uint32_t read_word(const std::string& bytes, size_t index);
void put_word(std::string& bytes, size_t offset, uint32_t value);

class ControlDriver : public DeviceDriver {
 public:
  explicit ControlDriver(StatePtr state) : state_(std::move(state)) {}
  // With its fault on, a dock-event request outlives the close of its handle.
  bool cancels_on_close(const IoRequest& request) override;
  void closed(DeviceFile& file) override;
  void control(const IoRequestPtr& request) override;
  // A dock event of the hardware: completes the requests waiting for it.
  void hardware_event(DWORD event_id);

 private:
  void register_call(const IoRequestPtr& request);
  void dock_event(const IoRequestPtr& request);
  void library_call(const IoRequestPtr& request);

  StatePtr state_;
  std::weak_ptr<DeviceFile> register_owner_;
  std::vector<std::pair<DWORD, IoRequestPtr>> waiting_;
};

class UsbDrivers : public DeviceDriver {
 public:
  struct Controller {
    std::string path;       // "PCI/USB0"
    std::string hcd_name;   // "HCD0"
    std::string hub_name;   // "USB#ROOT_HUB#4&...#{...}"
    int port_count = 0;
  };
  UsbDrivers(StatePtr state, std::vector<Controller> controllers)
      : state_(std::move(state)), controllers_(std::move(controllers)) {}
  void control(const IoRequestPtr& request) override;
  const std::vector<Controller>& controllers() const { return controllers_; }

 private:
  void connection_information(const Controller& controller, const IoRequestPtr& request);
  void connection_driver_key(const Controller& controller, const IoRequestPtr& request);
  // The path of the device on a root-hub port, or "" when nothing is plugged in.
  std::string device_on_port(const Controller& controller, int port) const;

  StatePtr state_;
  std::vector<Controller> controllers_;
};

class Ieee1394Driver : public DeviceDriver {
 public:
  explicit Ieee1394Driver(StatePtr state) : state_(std::move(state)) {}
  void control(const IoRequestPtr& request) override;

 private:
  StatePtr state_;
};

class PointingDriver : public DeviceDriver {
 public:
  void control(const IoRequestPtr& request) override;
  int requests() const { return requests_; }

 private:
  int requests_ = 0;
};

// The library images.
Image dock_library_image();
Image ieee1394_library_image();

}  // namespace ambrix::maker

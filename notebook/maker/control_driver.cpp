// The control driver: register calls on "\\.\KORVD", dock-event requests and the dock information
// library's calls on "\\.\KORVG", and the dock device records.
#include <algorithm>

#include "maker/maker_internal.h"

namespace ambrix::maker {

namespace {

using notebook::Device;
using notebook::DeviceKind;
using notebook::PresentDevice;
using notebook::Station;

// Size in bytes of the block a register call takes and gives back: the first three 32-bit words
// carry data, and the rest of the answer is zero.
constexpr size_t kRegisterBlockBytes = 24;
constexpr size_t kDockEventBytes = 8;

// The firmware's register items.
struct Firmware {
  static constexpr int kExtensionTag = 0;
  explicit Firmware(Machine&) {}
  uint16_t docking_service = 0;
};

// Packs one record; multi-byte numbers go low byte first, and bytes not set here stay zero. Device
// 3, function 1 gives (3 << 3) | 1 = 0x19 in byte 5, and vendor id 0x1234 gives 0x34, 0x12 in
// bytes 8 and 9.
DockDevRecord make_record(uint8_t type, int port, const notebook::PciLocation& pci, uint16_t vendor_id,
                          uint16_t device_id) {
  DockDevRecord record{};
  record.bytes[0] = 0x80;
  record.bytes[3] = type;
  record.bytes[4] = static_cast<uint8_t>(port);
  record.bytes[5] = static_cast<uint8_t>(((pci.device & 0x1F) << 3) | (pci.function & 0x7));
  record.bytes[6] = static_cast<uint8_t>(pci.bus & 0xFF);
  record.bytes[7] = static_cast<uint8_t>((pci.bus >> 8) & 0xFF);
  record.bytes[8] = static_cast<uint8_t>(vendor_id & 0xFF);
  record.bytes[9] = static_cast<uint8_t>(vendor_id >> 8);
  record.bytes[10] = static_cast<uint8_t>(device_id & 0xFF);
  record.bytes[11] = static_cast<uint8_t>(device_id >> 8);
  return record;
}

// Type 12 records for the IEEE 1394 ports in a station device's subtree; `pci` is the nearest PCI
// function above, with its ids.
void add_1394_ports(const Device& device, const Device* pci_owner, std::vector<DockDevRecord>& out) {
  // A device with a PCI location of its own takes over as owner for itself and everything below
  // it; the caller's pointer is a copy, so its siblings keep the outer owner.
  if (device.pci) pci_owner = &device;
  if (device.kind == DeviceKind::ieee1394_port && pci_owner)
    out.push_back(make_record(12, device.port, *pci_owner->pci, pci_owner->vendor_id, pci_owner->device_id));
  for (const Device& child : device.children) add_1394_ports(child, pci_owner, out);
}

// The notebook's own device at `path`, or null.
const Device* own_device(const std::vector<PresentDevice>& present, const std::string& path) {
  // Station devices are skipped, so a path resolves only to hardware that is there without a dock.
  for (const PresentDevice& device : present)
    if (!device.station && device.path == path) return device.device;
  return nullptr;
}

}  // namespace

bool docking_service_switch(Machine& machine) { return machine.extension<Firmware>().docking_service != 0; }

void set_docking_service_switch(Machine& machine, bool on) { machine.extension<Firmware>().docking_service = on ? 1 : 0; }

// Builds the records from the station's device list and the notebook's own devices, so it works
// for a station that is not docked as well. A top-level device can add a type 6 record (a PCI
// device on one of the notebook's bridges), a type 12 record (a USB port on one of its host
// controllers) and a type 12 record for each 1394 port in its subtree. The order follows the
// station's list.
std::vector<DockDevRecord> dock_dev_records(const notebook::Notebook& notebook, const Station& station) {
  std::vector<DockDevRecord> records;
  const std::vector<PresentDevice> present = notebook.present_devices();
  for (const notebook::StationDevice& attached : station.devices) {
    const Device& device = attached.device;
    const Device* parent = own_device(present, attached.parent_path);
    if (parent && parent->kind == DeviceKind::pci_bridge && device.pci)
      records.push_back(make_record(6, 0, *device.pci, device.vendor_id, device.device_id));
    if (parent && parent->kind == DeviceKind::usb_host_controller && parent->pci && device.kind == DeviceKind::usb_port)
      records.push_back(make_record(12, device.port, *parent->pci, parent->vendor_id, parent->device_id));
    // The notebook's parent is the starting owner only when it has a PCI location, since the
    // record is built from that location. A 1394 port with no PCI function above it gets no
    // record.
    add_1394_ports(device, parent && parent->pci ? parent : nullptr, records);
  }
  return records;
}

// Reads the 32-bit word number `index`, low byte first; bytes past the end count as zero, so
// callers may read before they check the size. The bytes 01 02 alone give 0x0201. The cast through
// uint8_t keeps a byte such as 0x80 from being sign-extended over the higher bits.
uint32_t read_word(const std::string& bytes, size_t index) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4 && index * 4 + i < bytes.size(); ++i)
    value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[index * 4 + i])) << (8 * i);
  return value;
}

// Here the position is a byte offset, not a word index as in read_word. The string grows with
// zeros as needed, so writing at offset 12 of an empty string makes it 16 bytes long.
void put_word(std::string& bytes, size_t offset, uint32_t value) {
  if (bytes.size() < offset + 4) bytes.resize(offset + 4, '\0');
  for (size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Prefers the docked station, then the last one, then the first one known, so the dock records can
// be asked for while undocked. Null only without a notebook or without any station.
const Station* MakerState::described_station() const {
  if (!notebook) return nullptr;
  if (const Station* docked = notebook->docked_station()) return docked;
  if (last_station) return last_station;
  return notebook->stations().empty() ? nullptr : notebook->stations().front().get();
}

void ControlDriver::control(const IoRequestPtr& request) {
  std::shared_ptr<DeviceFile> file = request->file();
  // The handlers below dereference the notebook without a check and rely on this one.
  if (!file || !state_->notebook) {
    request->complete(ERROR_NOT_READY);
    return;
  }
  // The device name chooses the set of codes: a dock event sent to the register device fails as an
  // invalid function, and so does a register call sent to the other device, by way of
  // library_call's default.
  const bool register_device = file->device_name() == kControlDeviceD;
  if (register_device && request->code() == kIoctlRegisterCall) {
    register_call(request);
  } else if (!register_device && request->code() == kIoctlDockEvent) {
    dock_event(request);
  } else if (!register_device) {
    library_call(request);
  } else {
    request->complete(ERROR_INVALID_FUNCTION);
  }
}

// A dock-event request outlives its handle only while dock_events_ignore_close is set; all other
// requests are cancelled on close.
bool ControlDriver::cancels_on_close(const IoRequest& request) {
  return !(state_->dock_events_ignore_close && request.code() == kIoctlDockEvent);
}

void ControlDriver::closed(DeviceFile& file) {
  // Closing the handle that holds the registers open frees them for the next open, even without a
  // close call; closing another handle changes nothing.
  if (register_owner_.lock().get() == &file) register_owner_.reset();
}

void ControlDriver::register_call(const IoRequestPtr& request) {
  // Register calls read the firmware: the handle needs read access.
  if (!(request->granted() & FILE_READ_DATA)) {
    request->complete(ERROR_ACCESS_DENIED);
    return;
  }
  if (request->input().size() < kRegisterBlockBytes) {
    request->complete(ERROR_INVALID_PARAMETER);
    return;
  }
  if (request->output_size() < kRegisterBlockBytes) {
    request->complete(ERROR_INSUFFICIENT_BUFFER);
    return;
  }
  // Only the low 16 bits of each word count: 0x00010001 is read as 1.
  const uint16_t call = static_cast<uint16_t>(read_word(request->input(), 0));
  const uint16_t item = static_cast<uint16_t>(read_word(request->input(), 1));
  const uint16_t value = static_cast<uint16_t>(read_word(request->input(), 2));
  std::shared_ptr<DeviceFile> owner = register_owner_.lock();
  // An owner that has expired or whose file is closed counts as not open.
  const bool open = owner && !owner->closed();
  Firmware& firmware = state_->machine->extension<Firmware>();
  uint16_t status = kStatusDone;
  uint16_t result = 0;
  // The order of these branches decides which status wins: an unknown call is reported even when
  // the registers are not open, and an unknown item only when they are. Close does not look at the
  // item.
  if (call == kRegisterOpen) {
    status = open ? kStatusAlreadyOpen : kStatusOpened;
    if (!open) register_owner_ = request->file();
  } else if (call != kRegisterClose && call != kRegisterRead && call != kRegisterWrite) {
    status = kStatusUnknownCall;
  } else if (!open) {
    status = kStatusNotOpen;
  } else if (call == kRegisterClose) {
    register_owner_.reset();
  } else if (item != kItemDockingService) {
    status = kStatusUnknownItem;
  } else if (call == kRegisterRead) {
    result = firmware.docking_service;
  } else {
    // The value is kept with the machine, not with the opening, so it is still there after a
    // close.
    firmware.docking_service = value;
    result = value;
  }
  // Past the size and access checks the request itself succeeds; a refused call shows only in the
  // status word.
  std::string output(kRegisterBlockBytes, '\0');
  put_word(output, 0, status);
  put_word(output, 4, item);
  put_word(output, 8, result);
  request->complete(ERROR_SUCCESS, output);
}

void ControlDriver::dock_event(const IoRequestPtr& request) {
  // The event id is the second word of the input. Reading it before the size check is harmless, as
  // missing bytes read as zero.
  const DWORD event_id = read_word(request->input(), 1);
  if (request->input().size() < kDockEventBytes ||
      (event_id != kEventDocked && event_id != kEventEjectButton && event_id != kEventLeftDock)) {
    request->complete(ERROR_INVALID_PARAMETER);
    return;
  }
  if (request->output_size() < kDockEventBytes) {
    request->complete(ERROR_INSUFFICIENT_BUFFER);
    return;
  }
  // Requests that were cancelled meanwhile are dropped here, so the list does not grow with dead
  // ones. The new request stays pending until hardware_event meets its id.
  std::erase_if(waiting_, [](const auto& held) { return !held.second->pending(); });
  waiting_.emplace_back(event_id, request);
}

void ControlDriver::hardware_event(DWORD event_id) {
  // The list is emptied before any request completes, so one queued during a completion lands in
  // the new list and waits for the next event. An event that nobody waits for is not remembered.
  std::vector<std::pair<DWORD, IoRequestPtr>> waiting = std::exchange(waiting_, {});
  const std::string output(kDockEventBytes, '\0');  // status 0, second word 0
  for (auto& [id, request] : waiting) {
    if (!request->pending()) continue;
    if (id == event_id) {
      request->complete(ERROR_SUCCESS, output);
    } else {
      // Requests for other events go back in their old order.
      waiting_.emplace_back(id, request);
    }
  }
}

void ControlDriver::library_call(const IoRequestPtr& request) {
  notebook::Notebook& notebook = *state_->notebook;
  std::string output;
  // A case that leaves with break is completed at the end of the function; one that returns has
  // completed the request itself or, for a release, left that to the deadline.
  switch (request->code()) {
    case kIoctlDockState:
      // The order of these four words is the layout of DockState in the dock library; change both
      // together.
      put_word(output, 0, notebook.dock_id());
      put_word(output, 4, notebook.serial_number());
      put_word(output, 8, notebook.docked() ? 1 : 0);
      put_word(output, 12, notebook.dock_control() ? 1 : 0);
      break;
    case kIoctlSetDockControl: {
      const DWORD mode = read_word(request->input(), 0);
      if (request->input().size() < 4 || mode > 1) {
        request->complete(ERROR_INVALID_PARAMETER);
        return;
      }
      notebook.set_dock_control(mode == 1);
      // The answer is 1 for either mode, so it does not tell which mode is now set.
      put_word(output, 0, 1);
      break;
    }
    case kIoctlRelease: {
      if (!notebook.docked()) {
        request->complete(ERROR_NOT_READY);
        return;
      }
      // The station's latch takes a moment to let the notebook go; the request completes then.
      std::weak_ptr<MakerState> state = state_;
      Machine& machine = *state_->machine;
      machine.scheduler().add_deadline(machine.now_ms() + kReleaseMs, [state, request] {
        const StatePtr held = state.lock();
        // Nothing is released for a request cancelled during the wait. The dock state may have
        // changed too, so release() has the final word.
        if (!held || !request->pending()) return;
        request->complete(held->notebook->release() ? ERROR_SUCCESS : ERROR_NOT_READY);
      });
      return;
    }
    case kIoctlDockDevCount:
    case kIoctlDockDevRecords: {
      const Station* station = state_->described_station();
      std::vector<DockDevRecord> records = station ? dock_dev_records(notebook, *station) : std::vector<DockDevRecord>{};
      if (request->code() == kIoctlDockDevCount) {
        put_word(output, 0, static_cast<uint32_t>(records.size()));
        break;
      }
      for (const DockDevRecord& record : records)
        output.append(reinterpret_cast<const char*>(record.bytes), sizeof record.bytes);
      // The records fail with ERROR_MORE_DATA when they do not fit, unlike the other answers,
      // which use ERROR_INSUFFICIENT_BUFFER.
      request->complete(output.size() > request->output_size() ? ERROR_MORE_DATA : ERROR_SUCCESS, output);
      return;
    }
    default:
      request->complete(ERROR_INVALID_FUNCTION);
      return;
  }
  request->complete(output.size() > request->output_size() ? ERROR_INSUFFICIENT_BUFFER : ERROR_SUCCESS, output);
}

}  // namespace ambrix::maker

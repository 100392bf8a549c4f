// The maker's components around the Swapbay and the installation: the hardware-interface
// library's requests, the hot-key utility's messages, the installer library, the device-removal
// tool and the setup program model.
#include <gtest/gtest.h>
#include <windows.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../platform/support/machine_fixture.h"
#include "hardware/bay.h"
#include "hardware/default_machine.h"
#include "machine/filesystem.h"
#include "machine/registry.h"
#include "maker/bay_components.h"
#include "maker/device_removal_tool.h"
#include "maker/hotkey_utility.h"
#include "maker/hwifc.h"
#include "maker/installer_library.h"
#include "maker/setup_program.h"
#include "winlogon/session_manager.h"
#include "xp_machine.h"

using ambrix::Machine;
using ambrix::XpMachine;
using ambrix::ProcessPtr;
using ambrix::ProcessStart;
using ambrix::session_manager;
using ambrix::VirtualMs;
using ambrix::testing::ProgramOptions;
using ambrix::testing::register_program;
using ambrix::testing::run_program;
using ambrix::testing::start_program;
using namespace ambrix::notebook;

namespace {

using Block = std::array<BYTE, kHwifcBlockSize>;

// Copies the value's bytes as they lie in memory, low byte first on Windows, so 0x44FF put at 0x1C
// gives 0xFF at 0x1C and 0x44 at 0x1D. memcpy also spares a cast of the byte buffer to a wider
// type.
void put16(Block& block, size_t offset, WORD value) { std::memcpy(block.data() + offset, &value, sizeof value); }
void put32(Block& block, size_t offset, DWORD value) { std::memcpy(block.data() + offset, &value, sizeof value); }
// The status shares its byte with the high half of the signature word at 0x1C. Before a call it
// reads 0x44, so a 0x00 here was written by the firmware and is not a leftover from the empty
// block.
BYTE status_of(const Block& block) { return block[0x1D]; }

// The request number 0x25 goes to 0x10. This request carries the signature 0x44FF, while the other
// builders use 0x44FE; the wrong one is answered with status 0x84. The defaults form a request
// that is accepted, so a test changes just the field it is about.
Block hot_swap_block(WORD value, WORD bay = 1, WORD signature = 0x44FF) {
  Block block{};
  put16(block, 0x10, 0x25);
  put16(block, 0x14, value);
  put16(block, 0x18, bay);
  put16(block, 0x1C, signature);
  return block;
}

// Request 0x24 names bay 1 at 0x18 and takes no value, so the word at 0x14 stays zero.
Block report_device_block() {
  Block block{};
  put16(block, 0x10, 0x24);
  put16(block, 0x18, 1);
  put16(block, 0x1C, 0x44FE);
  return block;
}

// The default argument 0x0200 is the accepted one; 0x0100 is answered with status 0x03. The answer
// comes back over the request number at 0x10, so a block has to be built anew for each query.
Block password_state_block(WORD argument = 0x0200) {
  Block block{};
  put16(block, 0x10, 0x3F);
  put16(block, 0x18, argument);
  put16(block, 0x1C, 0x44FE);
  return block;
}

// The password request as the drive-password prompt lays it out.
Block password_block(const std::array<BYTE, 10>& sc, BYTE state_code = 0x99) {
  // The ten scan codes are spread over three fields, the earliest key in the most significant
  // byte. For "secret" the codes 1F 12 2E 13 become the DWORD 0x1F122E13 at 0x14, 12 14 00 00
  // become 0x12140000 at 0x04, and the last two go into the word at 0x00. The state code lands in
  // byte 0x19, so 0x99 makes the DWORD at 0x18 0x00029900.
  Block block{};
  put16(block, 0x10, 0x17);
  put32(block, 0x14, DWORD{sc[0]} << 24 | DWORD{sc[1]} << 16 | DWORD{sc[2]} << 8 | sc[3]);
  put32(block, 0x04, DWORD{sc[4]} << 24 | DWORD{sc[5]} << 16 | DWORD{sc[6]} << 8 | sc[7]);
  put16(block, 0x00, static_cast<WORD>(sc[8] << 8 | sc[9]));
  put32(block, 0x18, 0x00020000u | DWORD{state_code} << 8);
  put16(block, 0x1C, 0x44FE);
  return block;
}

// Looks the export up by number, since MAKEINTRESOURCEA passes the ordinal in place of a name
// pointer. Its callers run it inside run_program, so that the library is loaded by a program of
// the machine.
HwifcEntry hwifc_entry() {
  return reinterpret_cast<HwifcEntry>(GetProcAddress(LoadLibraryA("HWIFC.dll"), MAKEINTRESOURCEA(kHwifcOrdinal)));
}

// Carries `block` through export 2 in a program of the machine; returns the call's result.
DWORD carry(Machine& machine, Block& block) {
  // A value the call is not expected to return, so a program body that never got as far as the
  // call cannot pass for a result of 0 or 1.
  DWORD result = 0xdeadbeef;
  run_program(machine, [&] { result = hwifc_entry()(block.data()); });
  return result;
}

// The password state byte as the firmware reports it (status checked).
BYTE password_state(Machine& machine) {
  // Builds a fresh request each time because the answer overwrites its number. Byte 0x11 is the
  // high half of that word and was zero in the request 0x003F, so it must still be zero
  // afterwards. The checks are non-fatal, so the state byte is returned even when one of them
  // fails.
  Block block = password_state_block();
  EXPECT_EQ(1u, carry(machine, block));
  EXPECT_EQ(0, status_of(block));
  EXPECT_EQ(0, block[0x11]) << "only the low byte of the request word answers";
  return block[0x10];
}

class MakerBay : public ::testing::Test {
 protected:
  MakerBay()
      : notebook(build_default_notebook(machine)),
        bay(Bay::create(machine, *notebook)),
        components(std::make_unique<BayComponents>(machine, *notebook, bay.get())) {
    // The installer library is on the machine while the product's setup has put its file there.
    machine.files().write_file(kInstallerLibraryPath, "MZ");
  }

  // Reads the firmware's state directly from the machine, so a test can check what a request
  // really changed without relying on the status byte the same request returned.
  BayFirmware& firmware() { return machine.extension<BayFirmware>(); }

  XpMachine machine;
  std::unique_ptr<Notebook> notebook;
  std::unique_ptr<Bay> bay;
  std::unique_ptr<BayComponents> components;
};

}  // namespace

// ---- the hardware-interface library ------------------------------------------------------------

TEST_F(MakerBay, HwifcExportsOrdinalTwoOnly) {
  // ASSERT_TRUE inside the lambda leaves only the lambda, not the test. The last error is preset
  // so that ERROR_PROC_NOT_FOUND must come from the failed lookup of ordinal 1.
  run_program(machine, [] {
    HMODULE library = LoadLibraryA("HWIFC.dll");
    ASSERT_TRUE(library);
    EXPECT_TRUE(GetProcAddress(library, MAKEINTRESOURCEA(2)));
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(GetProcAddress(library, MAKEINTRESOURCEA(1)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_PROC_NOT_FOUND), GetLastError());
    EXPECT_EQ(0u, hwifc_entry()(nullptr)) << "no block, no request";
  });
}

TEST_F(MakerBay, HotSwapRequestSwitchesTheBayEvents) {
  // The rows run in order on one machine and build on each other. The first switches events on,
  // and the three refused rows must leave them on. Two of those ask for value 0, so a refusal that
  // still took effect would show as events going off before the last row.
  struct Case {
    const char* what;
    Block block;
    BYTE status;
    bool events_after;
  } cases[] = {
      {"on", hot_swap_block(1), 0x00, true},
      {"on again", hot_swap_block(1), 0x00, true},
      {"off with the other requests' signature", hot_swap_block(0, 1, 0x44FE), 0x84, true},
      {"off for a second bay", hot_swap_block(0, 2), 0x03, true},
      {"a value other than on and off", hot_swap_block(2), 0x03, true},
      {"off", hot_swap_block(0), 0x00, false},
  };
  for (Case& c : cases) {
    // Kept because the call answers inside the same block. The call result is 1 for refused
    // requests too: it tells that the block was delivered, and only the status tells what became
    // of it.
    const Block sent = c.block;
    EXPECT_EQ(1u, carry(machine, c.block)) << c.what;
    EXPECT_EQ(c.status, status_of(c.block)) << c.what;
    EXPECT_EQ(c.events_after, firmware().hot_swap_events()) << c.what;
    Block expected = sent;
    expected[0x1D] = c.status;
    EXPECT_EQ(expected, c.block) << c.what << ": only the status byte changes";
  }
}

TEST_F(MakerBay, DeviceReportIsCountedAndUnknownRequestsRefused) {
  Block report = report_device_block();
  EXPECT_EQ(1u, carry(machine, report));
  EXPECT_EQ(0, status_of(report));
  EXPECT_EQ(1, firmware().device_reports());

  // Starts from a valid report and changes only the request number to 0x30, so status 0x86 can
  // only be due to that number. The report count must stay at 1.
  Block unknown = report_device_block();
  put16(unknown, 0x10, 0x30);
  EXPECT_EQ(1u, carry(machine, unknown)) << "the block reached the firmware";
  EXPECT_EQ(0x86, status_of(unknown));
  EXPECT_EQ(1, firmware().device_reports());
}

TEST_F(MakerBay, PasswordStateAndPasswordFollowTheDrive) {
  std::array<BYTE, 10> right{}, wrong{};
  run_program(machine, [&] {
    right = password_scan_codes("secret");
    wrong = password_scan_codes("secrex");
  });
  EXPECT_EQ(0, password_state(machine)) << "the DVD drive has no password";
  // With no drive waiting for a password, even a well-formed password request gets status 0x02.
  // The last row of the table below meets the same status once the drive is unlocked.
  Block not_waiting = password_block(right);
  carry(machine, not_waiting);
  EXPECT_EQ(0x02, status_of(not_waiting));

  // The DVD drive has to leave the bay first. The new drive comes with a password, which moves the
  // reported state from 0 to 1.
  ASSERT_TRUE(bay->remove());
  ASSERT_TRUE(bay->insert("Swapbay Hard Disk Drive", "secret"));
  EXPECT_EQ(1, password_state(machine));

  // The rows follow one drive through its states: 1 while it waits, 2 after a wrong password, 0
  // once unlocked. A bad state code gives status 0x03 and leaves the state at 1, so it does not
  // count as a wrong try. Both 0x99 and 0x91 are accepted as state codes.
  struct Case {
    const char* what;
    Block block;
    BYTE status;
    BYTE state_after;
  } cases[] = {
      {"a state code the prompt never sends", password_block(right, 0x90), 0x03, 1},
      {"wrong password", password_block(wrong), 0x01, 2},
      {"wrong password again, as the retry sends it", password_block(wrong, 0x91), 0x01, 2},
      {"right password", password_block(right, 0x91), 0x00, 0},
      {"right password once more", password_block(right), 0x02, 0},
  };
  for (Case& c : cases) {
    EXPECT_EQ(1u, carry(machine, c.block)) << c.what;
    EXPECT_EQ(c.status, status_of(c.block)) << c.what;
    EXPECT_EQ(c.state_after, password_state(machine)) << c.what;
  }
  EXPECT_FALSE(bay->locked());

  // Sent after the drive is unlocked; the argument is checked all the same, and 0x0100 in place of
  // 0x0200 gives status 0x03.
  Block bad_argument = password_state_block(0x0100);
  carry(machine, bad_argument);
  EXPECT_EQ(0x03, status_of(bad_argument));
}

TEST_F(MakerBay, TenKeyPasswordNeedsEveryField) {
  ASSERT_TRUE(bay->remove());
  // Ten characters fill all three key fields of the request, which a shorter password such as
  // "secret" would leave partly zero.
  ASSERT_TRUE(bay->insert("Swapbay Hard Disk Drive", "abcdefghij"));
  std::array<BYTE, 10> right{};
  // Typed in capitals although the drive was given small letters. A scan code names a key, so both
  // spellings give the same ten codes.
  run_program(machine, [&] { right = password_scan_codes("ABCDEFGHIJ"); });
  // Changes one position per round to a key that is not in the password. If the firmware skipped a
  // field or a byte of it, the round for that position would unlock the drive and fail the check.
  for (size_t key = 0; key < right.size(); ++key) {
    std::array<BYTE, 10> one_off = right;
    one_off[key] = 0x2D;  // X
    Block block = password_block(one_off);
    carry(machine, block);
    EXPECT_EQ(0x01, status_of(block)) << "key " << key;
  }
  // The right keys packed the wrong way round in each field are a wrong password.
  Block reversed{};
  put16(reversed, 0x10, 0x17);
  put32(reversed, 0x14, DWORD{right[3]} << 24 | DWORD{right[2]} << 16 | DWORD{right[1]} << 8 | right[0]);
  put32(reversed, 0x04, DWORD{right[7]} << 24 | DWORD{right[6]} << 16 | DWORD{right[5]} << 8 | right[4]);
  put16(reversed, 0x00, static_cast<WORD>(right[9] << 8 | right[8]));
  // Equals what password_block writes for the default state code 0x99, so this block differs from
  // an accepted one in key order alone.
  put32(reversed, 0x18, 0x00029900);
  put16(reversed, 0x1C, 0x44FE);
  carry(machine, reversed);
  EXPECT_EQ(0x01, status_of(reversed)) << "keys in the wrong order";
  EXPECT_TRUE(bay->locked());

  // By now the drive has refused eleven passwords, ten with one wrong key and one reversed, and
  // the right one must still unlock it.
  Block block = password_block(right);
  carry(machine, block);
  EXPECT_EQ(0x00, status_of(block)) << "the drive takes keys: the shift state does not count";
  EXPECT_FALSE(bay->locked());
}

TEST_F(MakerBay, PasswordScanCodesAsThePromptComputesThem) {
  using Keys = std::array<BYTE, 10>;
  // The rows fix the edge cases of the conversion: short texts are padded with zeros, text after
  // the tenth character is dropped, and a character without a code here, the tab, gives 0x00 but
  // keeps its place, so the "b" after it stays third.
  struct Case {
    const char* text;
    Keys keys;
  } cases[] = {
      {"secret", {0x1F, 0x12, 0x2E, 0x13, 0x12, 0x14}},
      {"abcdefghij", {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24}},
      {"1234567890xyz", {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B}},
      {"a\tb", {0x1E, 0x00, 0x30}},
      {"", {}},
  };
  run_program(machine, [&] {
    for (const Case& c : cases) EXPECT_EQ(c.keys, password_scan_codes(c.text)) << c.text;
  });
}

// ---- the hot-key utility -----------------------------------------------------------------------

namespace {

// The defaulted comparison covers all four members, so whole lists of messages can be compared at
// once, including their order and the window that got them.
struct Received {
  std::string window;  // the recording window's title
  UINT message;
  WPARAM wparam;
  LPARAM lparam;
  bool operator==(const Received&) const = default;
};

// Shared by all client windows, since a window procedure is given no pointer to the test. Messages
// stand in order of arrival; the fixture clears the list before a test and take() empties it
// between steps.
std::vector<Received> received;

// Records only the utility's two messages and leaves the rest to default handling, which window
// creation depends on. The window is identified by its title, cut to 63 characters by the buffer,
// so titles have to differ within a test.
LRESULT CALLBACK recording_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_QHK_HOTSWAP || message == WM_QHK_DRIVELOCK) {
    char title[64] = {};
    GetWindowTextA(hwnd, title, sizeof title);
    received.push_back({title, message, wparam, lparam});
    return 0;
  }
  return DefWindowProcA(hwnd, message, wparam, lparam);
}

// What a recording client does next; the driver changes it between runs.
struct ClientScript {
  // Read once when the client starts, so setting it later has no effect. The other two flags are
  // looked at again on each pass of the client's loop and can be changed while it runs.
  bool register_twice = false;
  bool unregister = false;
  bool quit = false;
};

// A client program: a window that registers with the hot-key utility and one that does not.
void client_body(const std::string& name, const ClientScript& script) {
  WNDCLASSA window_class{};
  window_class.lpfnWndProc = recording_proc;
  window_class.hInstance = GetModuleHandleA(nullptr);
  window_class.lpszClassName = "BayClient";
  RegisterClassA(&window_class);
  // The style is 0, so the windows stay hidden; they exist only to receive messages.
  auto make = [&](const std::string& title) {
    return CreateWindowExA(0, "BayClient", title.c_str(), 0, 0, 0, 10, 10, nullptr, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
  };
  HWND registered = make(name);
  // Never registered. If the utility sent to windows it was not told about, an entry titled
  // "Client bystander" would show up in the recorded list and break the exact comparison.
  make(name + " bystander");
  // The utility must already be running in the client's session, which is why the fixture logs the
  // user on and lets the machine run before it starts a client.
  HWND utility = FindWindowA(kHotkeyClass, kHotkeyTitle);
  ASSERT_TRUE(utility) << name;
  // Posting returns before the utility has handled the registration. The machine has to run for a
  // while before a bay change can be expected to reach this window; start_client sees to that.
  PostMessageA(utility, WM_QHK_REGISTER, reinterpret_cast<WPARAM>(registered), 0);
  if (script.register_twice) PostMessageA(utility, WM_QHK_REGISTER, reinterpret_cast<WPARAM>(registered), 0);
  // The script's flag stays set once the test has set it, so this local keeps the request from
  // being posted again on each pass.
  bool unregistered = false;
  while (!script.quit) {
    if (script.unregister && !unregistered) {
      PostMessageA(utility, WM_QHK_UNREGISTER, reinterpret_cast<WPARAM>(registered), 0);
      unregistered = true;
    }
    // The 100 ms limit makes the loop look at the script again even when no message arrives, so a
    // changed flag is noticed within about that time.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    // The queue is emptied completely, because the wait above reports only input that is new since
    // the last look and would not wake at once for a message left behind.
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
}

// These three build the exact message expected for a window title. Removal and insertion share one
// message and differ in wparam, 0x2D against 0x2E; a drive waiting for its password is told by the
// other message with wparam 2.
Received removed(const std::string& window) { return {window, WM_QHK_HOTSWAP, 0x2D, 0}; }
Received inserted(const std::string& window) { return {window, WM_QHK_HOTSWAP, 0x2E, 0}; }
Received waits_for_password(const std::string& window) { return {window, WM_QHK_DRIVELOCK, 2, 0}; }

// Adds logged-on users and recording clients to the bay. A test changes the bay or a client's
// script, then calls take(), which lets the machine run and returns what the clients heard since
// the previous call.
class HotkeyUtility : public MakerBay {
 protected:
  HotkeyUtility() { received.clear(); }
  // The clients hold references to their scripts, so they must end before the vector is destroyed.
  // Running for 500 ms gives their 100 ms loops time to see the flag. The machine belongs to the
  // base class and is still alive here.
  ~HotkeyUtility() override {
    for (auto& script : scripts) script->quit = true;
    machine.run_for(500);
  }

  // Logs `user` on (which starts the utility in the session) and starts a client there.
  DWORD logon_with_client(const std::string& user, const std::string& client, ClientScript initial = {}) {
    // The 500 ms give the utility time to create its window, which the client looks up as soon as
    // it starts.
    const DWORD session = session_manager(machine).logon(user);
    machine.run_for(500);
    start_client(user, session, client, initial);
    return session;
  }

  void start_client(const std::string& user, DWORD session, const std::string& client, ClientScript initial = {}) {
    // Each script is allocated on its own, so the reference held by a running client stays valid
    // when a later client makes the vector grow.
    scripts.push_back(std::make_unique<ClientScript>(initial));
    ClientScript& script = *scripts.back();
    ProgramOptions options;
    options.account = user;
    options.session_id = session;
    // The name is captured by value because the program outlives this call; the script is captured
    // by reference because the test goes on changing it.
    start_program(machine, register_program(machine, [client, &script] { client_body(client, script); }), options);
    machine.run_for(1000);
  }

  std::vector<Received> take() {
    // Messages are posted between programs, so the machine must run before the list is complete.
    // The exchange leaves it empty, so the next call reports only newer messages.
    machine.run_for(1000);
    return std::exchange(received, {});
  }

  std::vector<std::unique_ptr<ClientScript>> scripts;
};

}  // namespace

TEST_F(HotkeyUtility, LogonStartsTheUtility) {
  session_manager(machine).logon("Alice");
  machine.run_for(1000);
  DWORD found = 0;
  run_program(machine, [&] {
    HWND utility = FindWindowA(kHotkeyClass, kHotkeyTitle);
    ASSERT_TRUE(utility);
    EXPECT_FALSE(IsWindowVisible(utility));
    GetWindowThreadProcessId(utility, &found);
  });
  EXPECT_NE(0u, found);
  // Alice's utility already runs in session 0, so this one has to give up by itself with exit code
  // 1. The wait is bounded at 5 seconds so that a second utility that stays alive fails the test
  // and does not hang it.
  ProcessPtr second = start_hotkey_utility(machine, 0);
  ASSERT_TRUE(second);
  machine.run_until([&] { return second->exited(); }, 5000);
  EXPECT_TRUE(second->exited());
  EXPECT_EQ(1u, second->exit_code()) << "one utility per session";
}

TEST_F(HotkeyUtility, BayChangesReachRegisteredWindowsWhileEventsAreOn) {
  logon_with_client("Alice", "Client");
  ASSERT_TRUE(bay->remove());
  ASSERT_TRUE(bay->insert("Swapbay Hard Disk Drive"));
  EXPECT_TRUE(take().empty()) << "hot-swap events are off";

  // The same removal that went unheard above is now announced. A drive with a password yields two
  // messages, the insertion first and then the notice that it waits for its password.
  firmware().set_hot_swap_events(true);
  ASSERT_TRUE(bay->remove());
  EXPECT_EQ((std::vector<Received>{removed("Client")}), take());
  ASSERT_TRUE(bay->insert("Swapbay Hard Disk Drive", "secret"));
  EXPECT_EQ((std::vector<Received>{inserted("Client"), waits_for_password("Client")}), take());
  ASSERT_TRUE(bay->unlock());
  EXPECT_TRUE(take().empty()) << "unlocking is no hot-swap event";

  firmware().set_hot_swap_events(false);
  ASSERT_TRUE(bay->remove());
  EXPECT_TRUE(take().empty());
}

TEST_F(HotkeyUtility, HardwareInterfaceRequestSwitchesWhatTheClientsHear) {
  logon_with_client("Alice", "Client");
  // Both switches go through the hardware-interface library, not through the firmware object, so
  // the whole way from a request block to the client's window is covered.
  Block on = hot_swap_block(1), off = hot_swap_block(0);
  ASSERT_EQ(1u, carry(machine, on));
  ASSERT_TRUE(bay->remove());
  EXPECT_EQ((std::vector<Received>{removed("Client")}), take());
  ASSERT_EQ(1u, carry(machine, off));
  ASSERT_TRUE(bay->insert("DVD-ROM Drive"));
  EXPECT_TRUE(take().empty());
}

TEST_F(HotkeyUtility, PulledLeverIsHeardWhileTheDriveIsStillOnTheBus) {
  logon_with_client("Alice", "Client");
  firmware().set_hot_swap_events(true);
  // The drive needs 3000 ms to leave. take() uses up 1000 of them, so the drive must still be on
  // the bus after it, and the further 2000 bring it to the moment it is gone.
  ASSERT_TRUE(bay->pull_lever(3000));
  EXPECT_EQ((std::vector<Received>{removed("Client")}), take());
  EXPECT_TRUE(notebook->device_at("PCI/IDE1/Drive0")) << "the drive has not left yet";
  machine.run_for(2000);
  EXPECT_FALSE(notebook->device_at("PCI/IDE1/Drive0"));
  EXPECT_TRUE(take().empty()) << "the drive leaving is not announced a second time";

  // Switched off while the drive slides out: the lever told already.
  ASSERT_TRUE(bay->insert("DVD-ROM Drive"));
  // Throws away the insertion message, so the final list holds only what the second pull causes.
  take();
  ASSERT_TRUE(bay->pull_lever(3000));
  firmware().set_hot_swap_events(false);
  // Longer than the 3000 ms the drive needs, so a second announcement at its leaving would be
  // caught as well.
  machine.run_for(5000);
  EXPECT_EQ((std::vector<Received>{removed("Client")}), take());
}

TEST_F(HotkeyUtility, RegistrationIsKeptOnceUntilUnregistered) {
  logon_with_client("Alice", "Client", {.register_twice = true});
  firmware().set_hot_swap_events(true);
  ASSERT_TRUE(bay->remove());
  EXPECT_EQ((std::vector<Received>{removed("Client")}), take());

  // One second covers both steps: the client notices the flag at its next pass, and the utility
  // then handles the posted request.
  scripts[0]->unregister = true;
  machine.run_for(1000);
  ASSERT_TRUE(bay->insert("DVD-ROM Drive"));
  EXPECT_TRUE(take().empty());
}

TEST_F(HotkeyUtility, ClientThatEndsIsDropped) {
  logon_with_client("Alice", "First");
  // The client leaves its loop without posting an unregister request, so the utility has to drop
  // the dead window by itself. The second client proves that it still serves the others.
  scripts[0]->quit = true;
  machine.run_for(1000);
  start_client("Alice", 0, "Second");
  firmware().set_hot_swap_events(true);
  ASSERT_TRUE(bay->remove());
  EXPECT_EQ((std::vector<Received>{removed("Second")}), take());
}

TEST_F(HotkeyUtility, OnlyTheConsoleSessionHearsTheBay) {
  logon_with_client("Alice", "Alice's client");
  const DWORD bob = logon_with_client("Bob", "Bob's client");
  // The latest logon owns the console. Alice's client stays registered with the utility in her own
  // session, so its silence below is due to the session and not to a lost registration.
  ASSERT_EQ(bob, session_manager(machine).console_session());
  firmware().set_hot_swap_events(true);
  ASSERT_TRUE(bay->remove());
  EXPECT_EQ((std::vector<Received>{removed("Bob's client")}), take());

  // Switching back turns the roles around with both registrations unchanged.
  session_manager(machine).switch_user("Alice");
  machine.run_for(2000);
  ASSERT_TRUE(bay->insert("DVD-ROM Drive"));
  EXPECT_EQ((std::vector<Received>{inserted("Alice's client")}), take());
}

// ---- closing the maker's windows ---------------------------------------------------------------

TEST_F(MakerBay, WindowsCloseOnWmClose) {
  struct Case {
    const char* path;
    const char* class_name;
    const char* title;
  } cases[] = {
      {kDeviceRemovalToolPath, kDeviceRemovalClass, kDeviceRemovalTitle},
      {kHotkeyUtilityPath, kHotkeyClass, kHotkeyTitle},
  };
  for (const Case& c : cases) {
    ProcessPtr tool = start_program(machine, c.path);
    ASSERT_TRUE(tool) << c.path;
    machine.run_for(500);
    run_program(machine, [&] {
      HWND window = FindWindowA(c.class_name, c.title);
      ASSERT_TRUE(window) << c.path;
      EXPECT_FALSE(IsWindowVisible(window));
      // SendMessageA waits for the window procedure to return, also across processes, so the
      // window must already be destroyed on the next line. The process may end later, hence the
      // wait outside.
      SendMessageA(window, WM_CLOSE, 0, 0);
      EXPECT_FALSE(IsWindow(window)) << "the send returns once the window is gone";
    });
    EXPECT_TRUE(machine.run_until([&] { return tool->exited(); }, 5000)) << c.path;
    EXPECT_EQ(0u, tool->exit_code()) << c.path;
  }
}

// ---- the installer library ---------------------------------------------------------------------

namespace {

// Gives null when the library cannot be loaded or lacks the name. The cast does not check the
// signature, so Fn has to match the export exactly.
template <class Fn>
Fn installer_function(const char* name) {
  HMODULE library = LoadLibraryA(kInstallerLibraryPath);
  return library ? reinterpret_cast<Fn>(GetProcAddress(library, name)) : nullptr;
}

int check_single_user_session(Machine& machine) {
  // Some callers accept any result other than 0, which -2 would satisfy too. ASSERT_TRUE on the
  // export is therefore what reports a missing function.
  int result = -2;
  run_program(machine, [&] {
    auto check = installer_function<CheckSingleUserSessionFn>("CheckSingleUserSession");
    ASSERT_TRUE(check);
    result = check();
  });
  return result;
}

LONG del_all_reg_key(Machine& machine, const char* key_path, const char* subkey) {
  LONG result = -2;
  run_program(machine, [&] {
    auto del = installer_function<DelAllRegKeyFn>("DelAllRegKey");
    ASSERT_TRUE(del);
    result = del(key_path, subkey);
  });
  return result;
}

}  // namespace

TEST_F(MakerBay, CheckSingleUserSessionCountsLoggedOnUsers) {
  EXPECT_EQ(0, check_single_user_session(machine)) << "nobody logged on";
  session_manager(machine).logon("Alice");
  EXPECT_EQ(0, check_single_user_session(machine));
  session_manager(machine).logon("Bob");
  EXPECT_NE(0, check_single_user_session(machine)) << "two users";
  session_manager(machine).switch_user("Alice");
  EXPECT_NE(0, check_single_user_session(machine)) << "Bob's disconnected session still counts";
  // Switching away only disconnects Bob's session; logging it off is what brings the count back to
  // one and the result to 0.
  ASSERT_TRUE(session_manager(machine).logoff(session_manager(machine).session_of("Bob"), true).ended);
  EXPECT_EQ(0, check_single_user_session(machine));
}

TEST_F(MakerBay, DelAllRegKeyDeletesTheWholeSubtree) {
  auto& registry = machine.registry();
  // The tree has values at several depths and a branch three keys deep. RegDeleteKey refuses a key
  // that still has subkeys, so removing this one takes a walk from the leaves upward.
  registry.set_dword("HKLM\\SOFTWARE\\QUILMET\\QXERzCtl", "Version", 1);
  registry.set_dword("HKLM\\SOFTWARE\\QUILMET\\QXERzCtl\\Profiles\\Docked\\1A2B", "Width", 1024);
  registry.set_dword("HKLM\\SOFTWARE\\QUILMET\\QXERzCtl\\Profiles\\Undocked", "Width", 800);
  registry.set_dword("HKLM\\SOFTWARE\\QUILMET\\Keep", "Value", 1);

  // Order matters: the two refused rows run while the tree still exists, the third deletes it, and
  // the fourth shows that deleting it again reports a missing key.
  struct Case {
    const char* what;
    const char* key_path;
    const char* subkey;
    LONG result;
  } cases[] = {
      {"an empty subkey name would be the key itself", "SOFTWARE\\QUILMET", "", ERROR_INVALID_PARAMETER},
      {"a missing parent", "SOFTWARE\\NOBODY", "QXERzCtl", ERROR_FILE_NOT_FOUND},
      {"the tree", "SOFTWARE\\QUILMET", "QXERzCtl", ERROR_SUCCESS},
      {"the tree once more", "SOFTWARE\\QUILMET", "QXERzCtl", ERROR_FILE_NOT_FOUND},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, del_all_reg_key(machine, c.key_path, c.subkey)) << c.what;
  EXPECT_FALSE(registry.key_exists("HKLM\\SOFTWARE\\QUILMET\\QXERzCtl"));
  EXPECT_TRUE(registry.key_exists("HKLM\\SOFTWARE\\QUILMET\\Keep")) << "siblings stay";
  EXPECT_TRUE(registry.key_exists("HKLM\\SOFTWARE\\QUILMET"));
}

TEST_F(MakerBay, ComDockControlModeSetSwitchesTheHardware) {
  struct Case {
    DWORD mode;
    int result;
    bool dock_control_after;
  } cases[] = {{1, 0, true}, {5, ERROR_INVALID_PARAMETER, true}, {0, 0, false}, {0, 0, false}};
  // The refused mode 5 comes right after control was switched on, so a change made despite the
  // error would show. Mode 0 twice shows that switching off again is no error.
  for (const Case& c : cases) {
    int result = -2;
    run_program(machine, [&] {
      auto set = installer_function<ComDockControlModeSetFn>("ComDockControlModeSet");
      ASSERT_TRUE(set);
      result = set(c.mode);
    });
    EXPECT_EQ(c.result, result) << "mode " << c.mode;
    EXPECT_EQ(c.dock_control_after, notebook->dock_control()) << "mode " << c.mode;
  }
}

// ---- the setup program model -------------------------------------------------------------------

namespace {

// Global because the helper exports are plain functions without a context argument. The fixture
// clears it before each test.
std::vector<std::string> helper_calls;

// Records the command line seen from inside the call, which shows that the export runs within the
// setup process itself.
LONG WINAPI fake_uninst_initialize(DWORD, DWORD, DWORD) {
  helper_calls.push_back(std::string("UninstInitialize ") + GetCommandLineA());
  return 0;
}

// The three helpers return 0, -1 and 1, so the exit code of the setup program tells whose result
// it passed on.
LONG WINAPI fake_uninstall_service(LPCSTR folder) {
  helper_calls.push_back(std::string("UninstallService ") + folder);
  return -1;
}

LONG WINAPI fake_unload_device_driver(LPCSTR service) {
  helper_calls.push_back(std::string("UnloadDeviceDriver ") + service);
  return 1;
}

class SetupProgram : public MakerBay {
 protected:
  SetupProgram() {
    helper_calls.clear();
    machine.register_image(setup_program_image());
    // Stands in for the library the setup program calls into. It offers three names only;
    // RemoveProgram is left out on purpose for the test of a missing export.
    ambrix::Image helper;
    helper.path = "C:\\Setup\\RMVKIT.dll";
    helper.is_dll = true;
    helper.exports = {
        {"UninstInitialize", 0, reinterpret_cast<FARPROC>(&fake_uninst_initialize)},
        {"UninstallService", 0, reinterpret_cast<FARPROC>(&fake_uninstall_service)},
        {"UnloadDeviceDriver", 0, reinterpret_cast<FARPROC>(&fake_unload_device_driver)},
    };
    machine.register_image(std::move(helper));
  }

  DWORD run_setup(const std::string& command_line) {
    ProcessStart start;
    start.command_line = command_line;
    ProcessPtr setup = machine.start_process(start).process;
    // Keeps a program that did not start apart from the 0xFFFFFFFF with which the setup program
    // reports its own failures.
    if (!setup) return 0xBAD;
    machine.run_until([&] { return setup->exited(); }, 60'000);
    return setup->exit_code();
  }
};

}  // namespace

TEST_F(SetupProgram, CallsTheExportsInOrderWithTheSetupFile) {
  const std::string line =
      setup_command_line({"UnloadDeviceDriver", "QXEI3E", "UninstInitialize", "UninstallService", "C:\\Setup Files\\"},
                         "C:\\Setup Files\\setup.exe");
  // UnloadDeviceDriver returns 1 and the two later calls still run, so a nonzero result does not
  // stop the sequence; the exit code is that of the last call.
  EXPECT_EQ(static_cast<DWORD>(-1), run_setup(line)) << "the last call's result";
  EXPECT_EQ((std::vector<std::string>{"UnloadDeviceDriver QXEI3E", "UninstInitialize " + line,
                                      "UninstallService C:\\Setup Files\\"}),
            helper_calls);
  // The suffix is 29 characters long, so its first occurrence must start exactly 29 before the
  // end, which rules out both a second copy and anything after it.
  EXPECT_EQ(line.size() - std::string(" -c\"C:\\Setup Files\\setup.exe\"").size(), line.find(" -c\""))
      << "the setup file ends the command line: " << line;
  EXPECT_TRUE(machine.trace().contains("setup: UninstInitialize returned 0"));
}

TEST_F(SetupProgram, StopsAtWhatItCannotCall) {
  // The rows separate two kinds of failure. An export missing from the library is noticed only
  // when its turn comes, so the first call has already run. An unknown call name or a missing
  // argument is refused before any call, even when a valid call stands in front of it.
  struct Case {
    const char* what;
    std::string line;
    std::vector<std::string> calls;
  } cases[] = {
      {"a missing export", setup_command_line({"UninstInitialize", "RemoveProgram", "UninstInitialize"}),
       {"UninstInitialize " + setup_command_line({"UninstInitialize", "RemoveProgram", "UninstInitialize"})}},
      {"an unknown call", setup_command_line({"UninstInitialize", "Format"}), {}},
      {"a call short of arguments", setup_command_line({"UninstallService"}), {}},
      {"a library that is not there", setup_command_line({"UninstInitialize"}, kSetupProgramPath, "C:\\NONE.dll"), {}},
  };
  for (const Case& c : cases) {
    helper_calls.clear();
    EXPECT_EQ(0xFFFFFFFFu, run_setup(c.line)) << c.what;
    EXPECT_EQ(c.calls, helper_calls) << c.what;
  }
}

// ---- installation ------------------------------------------------------------------------------

TEST(BayComponentsInstall, EachComponentCanBeLeftOut) {
  struct Case {
    const char* what;
    BayComponentsOptions options;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  } cases[] = {
      {"everything", {}, {kHwifcPath, kHotkeyUtilityPath, kInstallerLibraryPath, kDeviceRemovalToolPath}, {}},
      {"without the hardware-interface library", {.hwifc = false}, {kHotkeyUtilityPath}, {kHwifcPath}},
      {"without the hot-key utility", {.hotkey_utility = false}, {kHwifcPath}, {kHotkeyUtilityPath}},
      {"without the installer library", {.installer_library = false}, {kHwifcPath}, {kInstallerLibraryPath}},
  };
  for (const Case& c : cases) {
    XpMachine machine;
    machine.files().write_file(kInstallerLibraryPath, "MZ");
    auto notebook = build_default_notebook(machine);
    auto bay = Bay::create(machine, *notebook);
    BayComponents components(machine, *notebook, bay.get(), c.options);
    for (const char* path : c.present) EXPECT_TRUE(machine.find_image(path)) << c.what << ": " << path;
    for (const char* path : c.absent) EXPECT_FALSE(machine.find_image(path)) << c.what << ": " << path;
    EXPECT_EQ(c.options.hotkey_utility,
              machine.registry().get_string("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", "QHotkey")
                  .has_value())
        << c.what;
  }
}

TEST(BayComponentsInstall, ProgramsBindTheHardwareInterfaceByOrdinalAtLoadTime) {
  for (const bool with_hwifc : {true, false}) {
    XpMachine machine;
    auto notebook = build_default_notebook(machine);
    auto bay = Bay::create(machine, *notebook);
    BayComponents components(machine, *notebook, bay.get(), {.hwifc = with_hwifc});
    ambrix::Image client;
    client.path = "C:\\test\\client.exe";
    client.imports = {{"HWIFC.dll", {}, {kHwifcOrdinal}}};
    client.win_main = [](HINSTANCE, LPSTR, int) { return 7; };
    machine.register_image(std::move(client));
    ProcessPtr process = start_program(machine, "C:\\test\\client.exe");
    ASSERT_TRUE(process);
    ASSERT_TRUE(machine.run_until([&] { return process->exited(); }, 5000));
    EXPECT_EQ(with_hwifc ? 7u : static_cast<DWORD>(STATUS_DLL_NOT_FOUND), process->exit_code()) << with_hwifc;
  }
}

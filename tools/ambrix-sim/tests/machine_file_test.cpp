// Machine files: the printed default reads back as the default; mistakes name the line and, for
// unknown keys, the keys there are.
#include <gtest/gtest.h>

#include "sim_machine.h"

namespace ambrix::sim {
namespace {

// " AMB1600 1024x768@75 1600x1200@60", " no monitor", or nothing for Station A's monitor.
std::string monitor_text(const StationDescription& station) {
  // An empty model means that no monitor is attached. It is tested before the comparison with the
  // default, so a station made without a monitor is told apart from one that left the key out.
  if (station.monitor_model.empty()) return " no monitor";
  // A freshly built StationDescription supplies the default monitor, so nothing here repeats its
  // model or sizes. Both must match: a station with the default model but other sizes is still
  // spelled out.
  if (station.monitor_model == StationDescription{}.monitor_model &&
      station.monitor_sizes == StationDescription{}.monitor_sizes)
    return "";
  // The leading space lets describe() append the result straight after the station's numbers, as
  // in "[Office 1/2 AMB1600 1024x768@75 1600x1200@60]".
  std::string text = " " + station.monitor_model;
  for (const auto& size : station.monitor_sizes)
    text += " " + std::to_string(size.width) + "x" + std::to_string(size.height) + "@" + std::to_string(size.hertz);
  return text;
}

// Flattens a description into one line so that two machines can be compared as strings and a
// failure shows what differs. Only what is appended here is compared: a field added to
// MachineDescription goes unnoticed by the round trip until it is printed here as well.
std::string describe(const MachineDescription& m) {
  std::string text = std::to_string(static_cast<int>(m.config.windows)) + "/" +
                     std::to_string(static_cast<int>(m.config.language));
  // A missing DLL is marked with a leading minus and an administrator with a trailing star, so
  // "-powrprof.dll Carol*" reads without ambiguity.
  for (const std::string& dll : m.config.missing_system_dlls) text += " -" + dll;
  for (const AccountConfig& account : m.config.accounts) text += " " + account.name + (account.admin ? "*" : "");
  // The percentage is printed even without a battery. Taking the battery out leaves the number
  // alone, which gives "battery none 80".
  text += " battery " + std::string(m.battery_present ? "" : "none ") + std::to_string(m.battery_percent);
  text += m.ac_plugged ? " ac" : " no-ac";
  text += m.power.suspend_allowed ? " standby" : "";
  text += m.power.hibernate_allowed ? " hibernate" : "";
  // Stations keep their order, so a reordering counts as a difference. Ids are printed in decimal:
  // 0x10 in a file shows as 16.
  for (const StationDescription& station : m.stations)
    text += " [" + station.name + " " + std::to_string(station.dock_id) + "/" + std::to_string(station.serial_number) +
            (station.needs_dock_control ? " control" : "") + monitor_text(station) + "]";
  return text;
}

TEST(MachineFile, ThePrintedDefaultReadsBackAsTheDefault) {
  const MachineDescription machine = default_machine();
  // Both sides go through describe(), so this compares the two machines with each other and says
  // nothing about which values they hold.
  EXPECT_EQ(describe(parse_machine_file(machine_file_text(machine), "m.toml")), describe(machine));
  // Pins the default itself, since the comparison above would also hold for a changed default.
  // 6699 is 0x1A2B and 49374 is 0xC0DE, the numbers the runner prints for Station A.
  EXPECT_EQ(describe(machine), "1/0 Alice* Bob battery 80 ac standby hibernate [Station A 6699/49374]");
  // Stations, with every key, survive the round trip too.
  MachineDescription two = machine;
  // The quotes in the name must be escaped when written and restored when read. The id is the
  // largest the reader accepts and the serial the smallest.
  two.stations.push_back({"Desk \"2\"", 0xFFFFFFFF, 0, true});
  two.stations.push_back({"Wide", 1, 2, false, "AMB1600", {{1024, 768, 75}, {1600, 1200, 60}}});
  // An omitted monitor key reads as the default monitor, so the printer has to write the empty
  // model out for this station to come back bare.
  two.stations.push_back({"Bare", 3, 4, false, "", {}});
  EXPECT_EQ(describe(parse_machine_file(machine_file_text(two), "m.toml")), describe(two));
}

TEST(MachineFile, KeysChangeTheDefaultAndAnEmptyFileIsTheDefault) {
  // A file states only its differences from the default, so an empty text is a valid file.
  EXPECT_EQ(describe(parse_machine_file("", "m.toml")), describe(default_machine()));
  // The users and stations given here replace the default lists: Alice, Bob and Station A are
  // gone. Keys left out inside a given table keep their defaults, so the battery stays at 80 and
  // standby stays allowed. "1600x1200" has no rate and reads as 60 Hz.
  const MachineDescription m = parse_machine_file(
      "[windows]\nversion = \"2000\"\nlanguage = \"ja\"\nmissing_dlls = [\"powrprof.dll\"]\n"
      "[[users]]\nname = \"Carol\"\nadmin = true\n[battery]\npresent = false\n[ac]\nplugged = false\n"
      "[power]\nhibernate = false\n[[stations]]\nname = \"Home\"\nid = 0x10\nserial = 7\nneeds_dock_control = true\n"
      "[[stations]]\nname = \"Office\"\nid = 1\nserial = 2\nmonitor = \"AMB1600\"\n"
      "monitor_sizes = [\"1024x768@75\", \"1600x1200\"]\n"
      "[[stations]]\nname = \"Bare\"\nid = 3\nserial = 4\nmonitor = \"\"\n",
      "m.toml");
  EXPECT_EQ(describe(m),
            "0/1 -powrprof.dll Carol* battery none 80 no-ac standby [Home 16/7 control] "
            "[Office 1/2 AMB1600 1024x768@75 1600x1200@60] [Bare 3/4 no monitor]");
  // Leaving the stations out keeps Station A, while an explicit empty list yields a machine
  // without any.
  EXPECT_TRUE(parse_machine_file("stations = []\n", "m.toml").stations.empty());
}

TEST(MachineFile, MistakesNameTheLineAndWhatIsAllowed) {
  // Each error is a part of the message, not the whole of it. Some rows leave out the file and
  // line, and the repeated table expects only the position "m.toml:3: ". An error about a whole
  // station names the line of its [[stations]] heading, while one about a single value names that
  // value's line.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"[windows]\nversion = \"me\"\n", "m.toml:2: windows.version must be one of: xp, 2000, vista"},
      {"[windows]\nflavour = 1\n", "m.toml:2: unknown key `flavour` in windows; the keys are: version, language"},
      {"[docks]\n", "m.toml:1: unknown key `docks` in the file; the keys are: windows, users, battery, ac, power, stations"},
      {"[stations]\nname = \"A\"\n", "m.toml:1: stations must be [[stations]] tables"},
      {"[[stations]]\nname = \"A\"\nid = 1\n", "m.toml:1: stations needs `serial`"},
      {"[[stations]]\nid = 1\nserial = 2\n", "m.toml:1: stations needs `name`"},
      {"[[stations]]\nname = \"\"\nid = 1\nserial = 2\n", "m.toml:1: a station needs a name"},
      {"[[stations]]\nname = \"A\"\nid = 0x100000000\nserial = 2\n",
       "m.toml:3: stations.id must be a whole number from 0 to 0xFFFFFFFF"},
      {"[[stations]]\nname = \"A\"\nid = 1\nserial = -1\n", "m.toml:4: stations.serial must be a whole number"},
      {"[[stations]]\nname = \"A\"\nid = 1\nserial = 2\ncolour = 1\n",
       "m.toml:5: unknown key `colour` in stations; the keys are: name, id, serial, needs_dock_control, monitor, "
       "monitor_sizes"},
      {"[[stations]]\nname = \"A\"\nid = 1\nserial = 2\nmonitor = \"M\"\nmonitor_sizes = [\"800x600@\"]\n",
       "m.toml:1: a monitor size is WxH or WxH@HZ, such as 1024x768@75, not `800x600@`"},
      {"[[stations]]\nname = \"A\"\nid = 1\nserial = 2\nmonitor = \"M\"\n", "the monitor M needs its sizes"},
      {"[[stations]]\nname = \"A\"\nid = 1\nserial = 2\n[[stations]]\nname = \"A\"\nid = 3\nserial = 4\n",
       "m.toml:5: the station A is there twice"},
      {"[battery]\npercent = 120\n", "m.toml:2: battery.percent must be a whole number from 0 to 100"},
      {"[battery]\npresent = \"yes\"\n", "battery.present must be true or false"},
      {"[ac]\nplugged = true\n[ac]\n", "m.toml:3: "},
      {"users = 3\n", "m.toml:1: users must be [[users]] tables"},
      {"[[users]]\nadmin = true\n", "m.toml:1: a user needs a name"},
      {"[[users]]\nname = \"A\"\n[[users]]\nname = \"a\"\n", "the user a is there twice"},
      {"power = 1\n", "m.toml:1: `power` must be a table"},
  };
  for (const auto& c : cases) {
    try {
      // Reading must throw. Coming back from this call reaches ADD_FAILURE, which records the
      // failure without ending the test, so the remaining rows are still tried.
      parse_machine_file(c.text, "m.toml");
      ADD_FAILURE() << "read: " << c.text;
    } catch (const MachineFileError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.text << "\n  gave: " << e.what();
    }
  }
}

// `count` copies of `part` joined by `glue`.
std::string repeated(const std::string& part, const std::string& glue, size_t count) {
  // Starts with one copy and adds the rest with glue in front, so no glue trails: repeated("a",
  // ".", 3) gives "a.a.a". A count of 0 gives one copy as well.
  std::string text = part;
  for (size_t i = 1; i < count; ++i) text += glue + part;
  return text;
}

// Tables nested a hundred thousand deep would run the TOML reader out of stack: they are refused,
// naming the line, however the nesting is written. Dots in strings and comments are no nesting.
TEST(MachineFile, DeepNestingIsRefusedBeforeTheTomlReaderSeesIt) {
  const std::string deep_key = repeated("a", ".", 100000);
  // The rows build nesting from dotted keys, table headings, inline tables and arrays. Two
  // neighbours differ by a single level, 32 against 31 keys in the inner table, and fix where the
  // limit lies. The quoted key "q.q" holds a dot that must not count as a level.
  const struct {
    std::string text;
    const char* error;  // "": reads, or fails for another reason than nesting
  } cases[] = {
      {deep_key + " = 1\n", "m.toml:1: tables nest more than 32 levels deep here"},
      {"[" + deep_key + "]\n", "m.toml:1: tables nest more than 32 levels deep here"},
      {"[[" + deep_key + "]]\n", "m.toml:1: tables nest more than 32 levels deep here"},
      {"x = " + repeated("{ a", " = ", 40) + " = 1" + std::string(40, '}') + "\n", "m.toml:1: tables nest"},
      {"x = " + std::string(40, '[') + std::string(40, ']') + "\n", "m.toml:1: tables nest"},
      {"x = { \"q.q\".b = { " + repeated("c", ".", 32) + " = 1 } }\n", "m.toml:1: tables nest"},
      {"x = { \"q.q\".b = { " + repeated("c", ".", 31) + " = 1 } }\n", ""},
      {"# " + deep_key + "\n[windows]\n'" + deep_key + "' = 1\ns = \"\"\"\n" + deep_key + "\n\"\"\"\n" + deep_key +
           " = 1\n",
       "m.toml:7: tables nest"},
      {"[[users]]\nname = \"" + deep_key + "\\\"" + deep_key + "\"  # " + deep_key + "\n", ""},
      {"[[users]]\nname = '''\n" + deep_key + "\n'''\n", ""},
      {"[[users]]\nname = \"\"\"\\\n" + deep_key + "\\\"\"\"" + deep_key + "\"\"\"\n", ""},
      {"[windows]\nmissing_dlls = [" + repeated("\"a.dll\"", ", ", 1000) + "]\n", ""},
      {"[battery]\npercent = 1.5\n", "battery.percent must be a whole number"},
  };
  for (const auto& c : cases) {
    // Some texts run to hundreds of thousands of characters, so failure messages show only the
    // start.
    const std::string shown = c.text.substr(0, 80);
    try {
      parse_machine_file(c.text, "m.toml");
      // Reached when the text was read without an error, which is right only for rows that expect
      // none.
      EXPECT_STREQ("", c.error) << shown;
    } catch (const MachineFileError& e) {
      const std::string error = e.what();
      // A row with an empty error may still fail for another reason, such as the unknown quoted
      // key or the fractional percentage. Such a row only requires that the reason is not nesting.
      if (*c.error) EXPECT_NE(error.find(c.error), std::string::npos) << shown << "\n  gave: " << error;
      else EXPECT_EQ(error.find("tables nest"), std::string::npos) << shown << "\n  gave: " << error.substr(0, 200);
    }
  }
}

}  // namespace
}  // namespace ambrix::sim

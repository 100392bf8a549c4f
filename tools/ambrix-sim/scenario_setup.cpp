// The reference's setup commands, Windows and its accounts: os, language, seed, without, registry,
// file and user. Each entry is its help, its parser and what plays it.
#include "runner_play.h"
#include "scenario_cursor.h"

namespace ambrix::sim {

namespace {

using runner::play_with;

constexpr std::array<Word<WindowsVersion>, 3> kVersions = {
    {{"xp", WindowsVersion::xp}, {"2000", WindowsVersion::win2000}, {"vista", WindowsVersion::vista}}};
constexpr std::array<Word<UiLanguage>, 3> kLanguages = {
    {{"en", UiLanguage::en}, {"ja", UiLanguage::ja}, {"zh", UiLanguage::zh}}};

std::string components() {
  std::string text;
  for (const std::string& name : component_names()) text += (text.empty() ? "`" : ", `") + name + "`";
  return text;
}

void parse_os(Cursor& in, Command& c) { c.args = Os{in.choose(kVersions, "a Windows version")}; }

void parse_language(Cursor& in, Command& c) { c.args = Language{in.choose(kLanguages, "a language")}; }

void parse_seed(Cursor& in, Command& c) { c.args = Seed{in.number("a seed")}; }

void parse_without(Cursor& in, Command& c) { c.args = Without{in.choice(component_names(), "a component")}; }

// The calls the machine can make fail: what fails on a real machine for want of memory or a
// device's answer.
const std::vector<std::string>& injectable_calls() {
  static const std::vector<std::string> calls = {"CreateEventA",    "CreateThread",     "DeviceIoControl",
                                                 "WTSSendMessageA", "CoCreateInstance", "RegOpenKeyExA",
                                                 "RegQueryValueExA", "LocalAlloc",      "HeapAlloc"};
  return calls;
}

void parse_fail(Cursor& in, Command& c) {
  FailCall args;
  args.program = in.string_or_word("a program's file name");
  args.call = in.choice(injectable_calls(), "a call that can fail");
  if (!in.done()) args.nth = static_cast<uint32_t>(in.number("which call, from 1"));
  c.args = args;
}

// ---- registry VERB KEY ... -------------------------------------------------------------------

CommandArgs registry_set(Cursor& in, std::string key) {
  return RegistrySet{std::move(key), in.string_or_word("a value name (\"\" for the default value)"),
                     *registry_data(in, false)};
}

CommandArgs registry_delete(Cursor& in, std::string key) {
  if (in.done()) return RegistryDelete{std::move(key), std::nullopt};
  return RegistryDelete{std::move(key), in.string_or_word("a value name")};
}

CommandArgs registry_create(Cursor&, std::string key) { return RegistryCreate{std::move(key)}; }

CommandArgs registry_read_only(Cursor&, std::string key) { return RegistryReadOnly{std::move(key)}; }

// Windows Registry Editor 5.00 unless `regedit4`.
CommandArgs registry_export(Cursor& in, std::string key) {
  return RegistryExport{std::move(key), in.string_or_word("a path of the host"), in.accept("regedit4")};
}

CommandArgs registry_save(Cursor& in, std::string key) {
  return RegistrySave{std::move(key), in.string_or_word("a path of the host")};
}

using KeyVerb = CommandArgs (*)(Cursor& in, std::string key);
constexpr std::array<Word<KeyVerb>, 6> kRegistryVerbs = {{{"set", registry_set},
                                                          {"delete", registry_delete},
                                                          {"create", registry_create},
                                                          {"read-only", registry_read_only},
                                                          {"export", registry_export},
                                                          {"save", registry_save}}};

void parse_registry(Cursor& in, Command& c) {
  const Word<KeyVerb>& verb = in.choose_word(kRegistryVerbs, "a registry action");
  c.kind = std::string("registry ") + verb.text;
  c.args = verb.value(in, in.string_or_word("a registry key"));
}

// ---- file VERB PATH ... --------------------------------------------------------------------------

CommandArgs file_write(Cursor& in, std::string path) {
  return FileWrite{std::move(path), in.string("the file's text")};
}

CommandArgs file_delete(Cursor&, std::string path) { return FileDelete{std::move(path)}; }

CommandArgs file_export(Cursor& in, std::string path) {
  return FileExport{std::move(path), in.string_or_word("a path of the host")};
}

constexpr std::array<Word<KeyVerb>, 3> kFileVerbs = {
    {{"write", file_write}, {"delete", file_delete}, {"export", file_export}}};

void parse_file(Cursor& in, Command& c) {
  const Word<KeyVerb>& verb = in.choose_word(kFileVerbs, "a file action");
  c.kind = std::string("file ") + verb.text;
  c.args = verb.value(in, in.string_or_word("a path of the machine"));
}

void parse_user(Cursor& in, Command& c) {
  in.expect("add", "after `user`");
  c.kind = "user add";
  c.args = UserAdd{in.string_or_word("a user name"), in.accept("admin")};
}

}  // namespace

std::vector<CommandEntry> setup_commands() {
  return {
      {{"os",
        {"os xp|2000|vista"},
        "The Windows version the machine reports, XP (5.1) unless a scenario says otherwise. On Windows 2000 and "
        "Vista the dock service program does nothing, so the service never comes up.",
        "os 2000",
        kSetupOrder},
       parse_os, play_with<&runner::Setup::os>},
      {{"language",
        {"language en|ja|zh"},
        "The user-interface language, English unless a scenario says otherwise. The suite follows it: its shortcuts, "
        "dialogs and messages are in Japanese with `ja` and in Simplified Chinese with `zh`.",
        "language ja",
        kSetupOrder},
       parse_language, play_with<&runner::Setup::language>},
      {{"seed",
        {"seed N"},
        "The scheduling seed. Without one, the threads that are ready at the same virtual time run first in, first "
        "out; with one, in an order the seed chooses, the same on every host. `--seed N` on the command line "
        "overrides it.",
        "seed 7",
        kSetupOrder},
       parse_seed, play_with<&runner::Setup::seed>},
      {{"without",
        {"without COMPONENT"},
        "Leaves a component out of the machine; COMPONENT is one of " + components() +
            ". `powrprof`, `cfgmgr32`, `setupapi` and `wmi` are parts of Windows; `dock-service`, `eject-helper`, "
            "`display-keeper`, `swapbay` and `settings-applet` are the suite's features, which its setup leaves "
            "out; `suite` leaves out every one of them, so that the machine is a clean one with only the setup's "
            "media in `C:\\Setup`, on which `setup install` installs the suite; `parallel-port` is the notebook's "
            "own parallel port; the rest are the maker's drivers, libraries and utilities.",
        "without control-driver",
        kSetupOrder},
       parse_without, play_with<&runner::Setup::without>},
      {{"fail",
        {"fail PROGRAM CALL [N]"},
        "Makes the Nth call (the first unless N is given) of CALL by the program PROGRAM (its file name, such as "
        "`qxeswb32.exe`) fail as it can on a real machine: CreateEventA, CreateThread, LocalAlloc and HeapAlloc "
        "for want of memory, DeviceIoControl with ERROR_GEN_FAILURE, WTSSendMessageA, CoCreateInstance, "
        "RegOpenKeyExA and RegQueryValueExA. Only the suite's programs meet such failures; each is traced "
        "(`fault injected: ...`). `--faults RATE` makes such calls fail at random.",
        "fail qxeswb32.exe CreateEventA",
        kSetupOrder},
       parse_fail, play_with<&runner::Setup::fail>},
      {{"registry",
        {R"(registry set KEY NAME dword N|sz "TEXT"|binary HEX)", "registry delete KEY [NAME]", "registry create KEY",
         "registry read-only KEY", "registry export KEY HOSTPATH [regedit4]", "registry save KEY HOSTPATH"},
        R"(Changes the registry, before or after `boot`: `set` writes a value, `delete` deletes a value (without )"
        R"(NAME, the key with everything below it), `create` makes a key, and `read-only` lets everyone but the )"
        R"(system, administrators included, only read the key and those below it. `export` writes the key and those )"
        R"(below it to HOSTPATH on the host as regedit exports them (version 5.00, or REGEDIT4 with `regedit4`), and )"
        R"(`save` as a registry hive file. KEY starts with HKLM, HKU, HKCR or HKCC and is quoted when it holds )"
        R"(spaces; NAME `""` is the key's default value; HEX is pairs of hex digits, quoted when they are spaced.)",
        R"(registry set HKLM\SYSTEM\CurrentControlSet\Services\QXESRV\Parameter EjectAndSleepMode dword 2)",
        "2 when KEY is not below HKLM, HKU, HKCR or HKCC, `set` or `create` would make a key more than 512 levels "
        "below its root, `delete`, `read-only`, `export` or `save` finds no such key or value, or the host's file "
        "cannot be written"},
       parse_registry,
       play_with<&runner::Stores::set, &runner::Stores::remove, &runner::Stores::create, &runner::Stores::read_only,
                 &runner::Looks::export_registry, &runner::Looks::save_registry>},
      {{"file",
        {R"(file write PATH "TEXT")", "file delete PATH", "file export PATH HOSTPATH"},
        "Writes a file of the machine (its folders are made as needed), deletes a file or an empty folder, or copies "
        "a file of the machine to HOSTPATH on the host, relative to the directory `ambrix-sim` runs in. Any time; "
        "PATH is quoted when it holds spaces.",
        R"(file write "C:\Program Files\Quilmet\QXE3\readme.txt" "Dock support\n")",
        "2 when the file cannot be written (PATH names a folder), `delete` or `export` finds no such file, or the "
        "host's file cannot be written"},
       parse_file, play_with<&runner::Stores::write_file, &runner::Stores::delete_file, &runner::Looks::export_file>},
      {{"user",
        {"user add NAME [admin]"},
        "Adds an account, a standard user unless `admin`, before or after `boot`. The default machine has `Alice` "
        "(administrator) and `Bob`.",
        "user add Carol admin",
        "2 when an account of that name exists already"},
       parse_user, play_with<&runner::Sessions::add_user>},
  };
}

}  // namespace ambrix::sim

// How an entry of the language reaches the part of the runner that plays it: play_with<&Part::f>
// is a CommandEntry::Play that calls f on the runner's Part with the command's own arguments,
// check_with<&Expectations::f> a CommandEntry::Check, and shown_with<&Part::f> a
// CommandEntry::Shown. An entry whose verbs take arguments of different types names one function
// a verb: play_with<&Stores::set, &Stores::remove, ...>.
//
// A part's function takes (const Command&, const Args&), or only the Command when the command has
// no arguments (std::monostate); a free function that needs several parts takes
// (Parts&, const Command&, const Args&).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

#include "runner_parts.h"
#include "scenario_commands.h"

namespace ambrix::sim::runner {

// What a function plays or checks, and how to call it with the command's arguments: a part's
// function, or a free function that needs more than one part and takes them all.
template <typename Function>
struct Handles;
template <typename Part, typename Result, typename Args>
struct Handles<Result (Part::*)(const Command&, const Args&)> {
  using args = Args;
  using result = Result;
  static Result call(Parts& parts, Result (Part::*function)(const Command&, const Args&), const Command& command,
                     const Args& args) {
    return (parts.get<Part>().*function)(command, args);
  }
};
template <typename Part, typename Result>
struct Handles<Result (Part::*)(const Command&)> {
  using args = std::monostate;
  using result = Result;
  static Result call(Parts& parts, Result (Part::*function)(const Command&), const Command& command,
                     const std::monostate&) {
    return (parts.get<Part>().*function)(command);
  }
};
template <typename Result, typename Args>
struct Handles<Result (*)(Parts&, const Command&, const Args&)> {
  using args = Args;
  using result = Result;
  static Result call(Parts& parts, Result (*function)(Parts&, const Command&, const Args&), const Command& command,
                     const Args& args) {
    return function(parts, command, args);
  }
};

// Calls `function` when the command holds its arguments: what it returned (true for a void
// function), or nullopt when the command holds other arguments.
template <auto function>
auto call_if_held(Parts& parts, const Command& command) {
  using H = Handles<decltype(function)>;
  using Result = typename H::result;
  std::optional<std::conditional_t<std::is_void_v<Result>, bool, Result>> result;
  const auto* args = std::get_if<typename H::args>(&command.args);
  if (!args) return result;
  if constexpr (std::is_void_v<Result>) {
    H::call(parts, function, command, *args);
    result = true;
  } else {
    result = H::call(parts, function, command, *args);
  }
  return result;
}

// A command whose arguments no function of its entry takes (it was not made by its parser).
[[noreturn]] void unplayable(const Command& command);

template <auto... functions>
void play_with(Parts& parts, const Command& command) {
  if (!(call_if_held<functions>(parts, command) || ...)) unplayable(command);
}

// `expect X`: fails with what X's check found.
void expect_holds(Parts& parts, const Command& command);
// `wait until X [within DURATION]`: lets time pass until X's check passes.
void wait_until(Parts& parts, const Command& command, const WaitUntil& args);

// The line as a command of `function`'s arguments shows it; the source for other arguments.
template <auto function>
std::string shown_with(Parts& parts, const Command& command) {
  auto shown = call_if_held<function>(parts, command);
  return shown ? *shown : command.source;
}

template <auto function>
std::optional<std::string> check_with(Parts& parts, const Command& command) {
  auto found = call_if_held<function>(parts, command);
  if (!found) unplayable(command);
  return *found;
}

}  // namespace ambrix::sim::runner

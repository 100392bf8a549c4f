// The language reference: the help table names exactly the commands the parser knows, every
// example parses as the command it illustrates, and docs/scenario-language.md holds the table as
// language_reference_markdown() renders it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "scenario.h"
#include "scenario_syntax.h"

namespace ambrix::sim {
namespace {

// The newline belongs to the marker, so the compared section starts at the first character of the
// line below it. kEnd has none, so when it stands on its own line the section keeps the newline of
// its last line, and the rendered text must end in one too.
constexpr const char* kBegin = "<!-- BEGIN GENERATED: commands -->\n";
constexpr const char* kEnd = "<!-- END GENERATED: commands -->";

// This file is tools/ambrix-sim/tests/language_reference_test.cpp in the repository.
std::filesystem::path reference_path() {
  // Four parent_path() calls strip the file name, `tests`, `ambrix-sim` and `tools`, which leaves
  // the repository root. Moving this source to another depth needs a different count.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "docs" /
         "scenario-language.md";
}

// getline drops the newline, and a final one starts no extra line: "a\nb\n" and "a\nb" both give
// two lines. Empty text gives none.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One unified hunk from the first differing line to the last, with three lines of context;
// `first_line` is the line number of the section's first line in the document.
std::string unified_hint(const std::string& found, const std::string& wanted, size_t first_line) {
  const std::vector<std::string> a = lines_of(found), b = lines_of(wanted);
  size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  // The suffix is held to what the prefix left over, so no line is counted twice. With `x` found
  // and `x`, `x` wanted, the prefix is 1, the suffix stays 0, and the hunk shows ` x` and then
  // `+x`.
  size_t suffix = 0;
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;
  const size_t start = prefix >= 3 ? prefix - 3 : 0;
  // Up to three equal lines follow the difference, cut at the end of the text. Two 10-line texts
  // that differ at index 4 give prefix 4, suffix 5, start 1 and both ends 8, so with first_line 20
  // the header reads `-21,7 +21,7`.
  const size_t a_end = std::min(a.size(), a.size() - suffix + 3), b_end = std::min(b.size(), b.size() - suffix + 3);
  std::ostringstream hint;
  hint << "--- docs/scenario-language.md\n+++ language_reference_markdown()\n";
  hint << "@@ -" << first_line + start << "," << a_end - start << " +" << first_line + start << "," << b_end - start
       << " @@\n";
  constexpr size_t kMostLines = 80;
  size_t shown = 0;
  auto line = [&](char mark, const std::string& text) {
    // The count goes on past the limit while printing stops, so the closing line can tell how much
    // was left out: 95 lines give "... and 15 more lines".
    if (shown++ < kMostLines) hint << mark << text << "\n";
  };
  for (size_t i = start; i < prefix; ++i) line(' ', a[i]);
  for (size_t i = prefix; i < a.size() - suffix; ++i) line('-', a[i]);
  for (size_t i = prefix; i < b.size() - suffix; ++i) line('+', b[i]);
  for (size_t i = a.size() - suffix; i < a_end; ++i) line(' ', a[i]);
  if (shown > kMostLines) hint << "... and " << shown - kMostLines << " more lines\n";
  return hint.str();
}

TEST(LanguageReference, NamesEveryCommandOfTheParserAndNoOther) {
  std::set<std::string> parsed(command_names().begin(), command_names().end());
  for (const std::string& name : expectation_names()) parsed.insert("expect " + name);
  std::set<std::string> helped;
  for (const CommandHelp& help : command_help()) {
    EXPECT_TRUE(helped.insert(help.name).second) << "two help entries are named `" << help.name << "`";
    EXPECT_TRUE(parsed.count(help.name)) << "the help entry `" << help.name << "` names no command of the parser";
    EXPECT_FALSE(help.forms.empty() || help.summary.empty() || help.status.empty())
        << "the help entry `" << help.name << "` lacks its forms, summary or exit status";
    for (const std::string& form : help.forms)
      EXPECT_TRUE(form == help.name || form.rfind(help.name + " ", 0) == 0)
          << "the form `" << form << "` does not start with `" << help.name << "`";
    // Addresses are compared, so find_help() has to return a pointer into the table that
    // command_help() gives, not to an equal copy.
    EXPECT_EQ(find_help(help.name), &help) << "`help " << help.name << "` does not find its entry";
  }
  for (const std::string& name : parsed)
    EXPECT_TRUE(helped.count(name)) << "`" << name
                                    << "` has no help entry in the language's table (scenario_commands.h)";
  // `help window` is `help expect window`, unless a command has that name (`help file`).
  for (const std::string& name : expectation_names()) {
    if (std::find(command_names().begin(), command_names().end(), name) == command_names().end()) {
      EXPECT_EQ(find_help(name), find_help("expect " + name)) << "`help " << name << "`";
    }
  }
}

TEST(LanguageReference, EveryExampleParsesAsTheCommandItShows) {
  for (const CommandHelp& help : command_help()) {
    try {
      const std::optional<Command> command = parse_line(help.example, "example", 1);
      ASSERT_TRUE(command.has_value()) << "the example of `" << help.name << "` is empty";
      // The kind may be longer than the entry's name, but only after a space: an entry `file`
      // accepts the kind `file write` and not `files`.
      EXPECT_TRUE(command->kind == help.name || command->kind.rfind(help.name + " ", 0) == 0)
          << "the example of `" << help.name << "` parses as `" << command->kind << "`";
    } catch (const ParseError& e) {
      ADD_FAILURE() << "the example of `" << help.name << "` does not parse: " << e.what();
    }
  }
}

TEST(LanguageReference, TheDocumentHoldsTheRenderedTable) {
  std::ifstream in(reference_path(), std::ios::binary);
  ASSERT_TRUE(in) << "cannot read " << reference_path();
  std::stringstream text;
  text << in.rdbuf();
  const std::string document = text.str();
  const size_t begin = document.find(kBegin);
  // The end marker is looked for behind the begin marker. If either is missing, `end` is npos, so
  // the one assertion below covers both.
  const size_t end = begin == std::string::npos ? std::string::npos : document.find(kEnd, begin);
  ASSERT_NE(end, std::string::npos) << reference_path() << " has no lines `" << kBegin << "` and `" << kEnd << "`";
  const size_t from = begin + std::string(kBegin).size();
  const std::string section = document.substr(from, end - from);
  const std::string rendered = language_reference_markdown();
  if (section == rendered) return;
  const size_t first_line = static_cast<size_t>(std::count(document.begin(), document.begin() + from, '\n')) + 1;
  ADD_FAILURE() << "docs/scenario-language.md does not hold the help table as rendered: put the output of "
                   "language_reference_markdown() (`ambrix-sim language`) between its GENERATED markers.\n"
                << unified_hint(section, rendered, first_line);
}

}  // namespace
}  // namespace ambrix::sim

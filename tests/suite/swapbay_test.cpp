// The Swapbay program's pieces that other parties read byte by byte: the hardware-interface request
// blocks, the packing of a password's keys, the answer of the password state request, and the
// event-log entries' insertion strings.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "suite_fixture.h"
#include "swapbay/swapbay.h"

namespace ambrix {
namespace {

using Bytes = std::map<int, BYTE>;  // offset -> value; every other byte is 0

void ExpectBlock(const BYTE* block, const Bytes& expected, const std::string& label) {
  for (int offset = 0; offset < SWB_BLOCK_SIZE; ++offset) {
    const auto it = expected.find(offset);
    EXPECT_EQ(it == expected.end() ? 0 : it->second, block[offset]) << label << ", byte 0x" << std::hex << offset;
  }
}

TEST(SwapbayRequestTest, BlocksCarryEveryFieldWhereTheFirmwareReadsIt) {
  BYTE block[SWB_BLOCK_SIZE];
  // 0x10 request, 0x14 value, 0x18 argument, 0x1C signature (low byte first).
  ZeroMemory(block, sizeof block);
  FillHotSwapBlock(block, TRUE);
  ExpectBlock(block, {{0x10, 0x25}, {0x14, 1}, {0x18, 1}, {0x1C, 0xFF}, {0x1D, 0x44}}, "hot swap on");
  FillHotSwapBlock(block, FALSE);
  ExpectBlock(block, {{0x10, 0x25}, {0x18, 1}, {0x1C, 0xFF}, {0x1D, 0x44}}, "hot swap off");

  ZeroMemory(block, sizeof block);
  FillReportBlock(block);
  ExpectBlock(block, {{0x10, 0x24}, {0x18, 1}, {0x1C, 0xFE}, {0x1D, 0x44}}, "device report");

  memset(block, 0xAA, sizeof block);  // the state request starts from a zeroed block
  FillStateBlock(block);
  ExpectBlock(block, {{0x10, 0x3F}, {0x19, 2}, {0x1C, 0xFE}, {0x1D, 0x44}}, "password state");
}

TEST(SwapbayRequestTest, KeptBlocksRewriteOnlyTheirOwnFields) {
  // The hot-swap block keeps what the firmware wrote back (its status) until the next request
  // overwrites the signature word.
  BYTE block[SWB_BLOCK_SIZE];
  ZeroMemory(block, sizeof block);
  block[0x30] = 0x5A;
  FillHotSwapBlock(block, TRUE);
  EXPECT_EQ(0x5A, block[0x30]);
  EXPECT_EQ(0x44, block[0x1D]);
}

TEST(SwapbayRequestTest, PasswordKeysArePackedFirstKeyHighest) {
  const struct {
    const char* label;
    std::array<BYTE, 10> keys;
    BYTE state;
    Bytes expected;
  } cases[] = {
      {"ten keys",
       {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A},
       0x99,
       {{0x17, 0x01}, {0x16, 0x02}, {0x15, 0x03}, {0x14, 0x04},   // keys 1-4 at 0x14, key 1 in the high byte
        {0x07, 0x05}, {0x06, 0x06}, {0x05, 0x07}, {0x04, 0x08},   // keys 5-8 at 0x04
        {0x01, 0x09}, {0x00, 0x0A},                               // keys 9-10 at 0x00
        {0x10, 0x17}, {0x19, 0x99}, {0x1A, 2}, {0x1C, 0xFE}, {0x1D, 0x44}}},
      {"three keys",
       {0x1E, 0x30, 0x2E},
       0x91,
       {{0x17, 0x1E}, {0x16, 0x30}, {0x15, 0x2E}, {0x10, 0x17}, {0x19, 0x91}, {0x1A, 2}, {0x1C, 0xFE}, {0x1D, 0x44}}},
  };
  for (const auto& c : cases) {
    BYTE block[SWB_BLOCK_SIZE];
    memset(block, 0xAA, sizeof block);
    FillPasswordBlock(block, c.keys.data(), c.state);
    ExpectBlock(block, c.expected, c.label);
  }
}

TEST(SwapbayRequestTest, PasswordStateCodes) {
  const struct {
    BYTE state;   // low byte of the word at 0x10
    BYTE status;  // completion status, high byte of the word at 0x1C
    BYTE code;
  } cases[] = {{1, 0, 0x99}, {2, 0, 0x91}, {0, 0, 0x00}, {3, 0, 0x00}, {1, 0x02, 0xFF}, {0, 0x86, 0xFF}};
  for (const auto& c : cases) {
    BYTE block[SWB_BLOCK_SIZE] = {};
    block[0x10] = c.state;
    block[0x1D] = c.status;
    EXPECT_EQ(c.code, PasswordStateCode(block)) << "state " << int(c.state) << ", status " << int(c.status);
  }
}

TEST(SwapbayRequestTest, PasswordScanCodesFollowTheKeyboard) {
  suite_testing::SuiteMachine suite;
  const struct {
    const char* password;
    std::array<BYTE, 10> keys;
  } cases[] = {
      {"abc", {0x1E, 0x30, 0x2E}},
      {"ABC", {0x1E, 0x30, 0x2E}},  // the key, not the shift state
      {"1234567890", {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B}},
      {"a\tb", {0x1E, 0x00, 0x30}},   // a control character gives 0
      {"12345678901234", {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B}},  // cut at ten
      {"", {}},
  };
  for (const auto& c : cases) {
    std::array<BYTE, 10> keys;
    keys.fill(0xEE);
    suite.in_service([&] { PasswordScanCodes(c.password, keys.data()); });
    EXPECT_EQ(c.keys, keys) << '"' << c.password << '"';
  }
}

TEST(SwapbayEventLogTest, InsertionStrings) {
  const struct {
    WORD type;
    DWORD code;
    const char* severity;
    const char* code_text;
  } cases[] = {
      {SWB_EVENT_ERROR, 0x1F, " Error", "code:      1fh"},
      {SWB_EVENT_WARNING, 0, " Waring!", " "},
      {SWB_EVENT_INFORMATION, 0xDEADBEEF, " Infomation!", "code:deadbeefh"},
      {3, 5, " Error", "code:       5h"},
  };
  suite_testing::SuiteMachine suite;
  for (const auto& c : cases) {
    char code_text[24];
    LPCSTR strings[5];
    suite.in_service([&] { FormatSwbEventStrings(c.type, c.code, "text", code_text, strings); });
    EXPECT_STREQ("QXESWB", strings[0]);
    EXPECT_STREQ(c.severity, strings[1]);
    EXPECT_STREQ("", strings[2]);
    EXPECT_STREQ(c.code_text, strings[3]);
    EXPECT_STREQ("text", strings[4]);
  }
}

}  // namespace
}  // namespace ambrix

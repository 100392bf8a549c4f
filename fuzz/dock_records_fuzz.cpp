// The dock information library's records as CDockDevList reads them, on the default notebook
// docked on Station A, whose device tree the records' PCI locations are looked up in: whatever
// count, records and results the library gives, the lists are built, the records read again and
// the lists built once more.
//
// The input: a byte of flags, then a DWORD for each of the first four flags that is set, then the
// records.
//   0x01  the count the library reports (else the number of records it holds)
//   0x02  the size GetDockDevInfo reports back (else the bytes it wrote)
//   0x04  GetDockDevInfoSize's result (else 0)
//   0x08  GetDockDevInfo's result (else 0)
//   0x10  the records are the real library's for Station A, with the rest of the input XORed
//         over them (else the rest of the input is the records, 16 bytes each)
// The library never writes beyond the buffer it is given: that much every library promises.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dockdev/dock_dev_list.h"
#include "input_reader.h"
#include "machine_driver.h"
#include "support/machine_fixture.h"

namespace {

enum Flags : uint8_t {
  kCountGiven = 0x01,
  kSizeGiven = 0x02,
  kCountResultGiven = 0x04,
  kRecordsResultGiven = 0x08,
  kRealRecords = 0x10,
};

struct LibraryAnswers {
  std::optional<DWORD> count, size_reply;
  DWORD count_result = 0, records_result = 0;
  bool real_records = false;
  std::vector<BYTE> records;  // or the mask over the real ones
};

LibraryAnswers read_answers(ambrix::fuzz::InputReader& input) {
  LibraryAnswers answers;
  const uint8_t flags = input.byte();
  if (flags & kCountGiven) answers.count = input.dword();
  if (flags & kSizeGiven) answers.size_reply = input.dword();
  if (flags & kCountResultGiven) answers.count_result = input.dword();
  if (flags & kRecordsResultGiven) answers.records_result = input.dword();
  answers.real_records = flags & kRealRecords;
  answers.records = input.rest();
  return answers;
}

class FuzzedLibrary : public CDockDevList {
 public:
  explicit FuzzedLibrary(const LibraryAnswers& answers) : answers_(answers) {}

  DWORD GetDockDevInfoSize(DWORD* count) override {
    records_ = answers_.real_records ? real_records() : answers_.records;
    *count = answers_.count.value_or(static_cast<DWORD>(records_.size() / sizeof(DockDevRecord)));
    return answers_.count_result;
  }
  DWORD GetDockDevInfo(void* buffer, DWORD* size) override {
    const DWORD written = records_.size() < *size ? static_cast<DWORD>(records_.size()) : *size;
    if (written) CopyMemory(buffer, records_.data(), written);
    *size = answers_.size_reply.value_or(written);
    return answers_.records_result;
  }

 private:
  // The maker's library's own records, with the input's bytes XORed over them.
  std::vector<BYTE> real_records() {
    DWORD count = 0;
    if (CDockLibrary::GetDockDevInfoSize(&count) != 0) return {};
    std::vector<BYTE> records(count * sizeof(DockDevRecord));
    DWORD size = static_cast<DWORD>(records.size());
    if (CDockLibrary::GetDockDevInfo(records.data(), &size) != 0) return {};
    for (size_t i = 0; i < records.size() && i < answers_.records.size(); ++i) records[i] ^= answers_.records[i];
    return records;
  }

  const LibraryAnswers& answers_;
  std::vector<BYTE> records_;
};

void build_lists(CDockDevList& list) {
  for (int kind : {DOCK_LIST_PCI_IDS, DOCK_LIST_PORT_ENTRIES}) {
    LPSTR entries = NewMultiString();
    list.BuildIdList(&entries, kind);
    FreeMultiString(entries);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ambrix::fuzz::InputReader input(data, size);
  const LibraryAnswers answers = read_answers(input);
  ambrix::fuzz::MachineDriver driver;
  driver.play("boot no-logon");
  ambrix::testing::run_program(driver.machine(), [&] {
    FuzzedLibrary list(answers);
    list.Refresh();
    build_lists(list);
    list.Refresh();
    build_lists(list);
  });
  return 0;
}

// ProcessHeap: the memory a simulated process takes from the Win32 allocators (its process heap,
// local and global memory, SIDs, COM task memory and BSTRs). Windows gives a process's address space
// back when the process ends, so a program may keep such blocks for its whole life and never free
// them; the processes of this machine share one host heap, so the machine must do that itself.
//
// Each block carries a small header that links it into the list of the heap that made it: a block
// can be freed from any context (the block knows its heap), and release_all() frees what is left
// when the process is gone. A block made outside every process (by the driver) belongs to no heap
// and is only freed by free_block().
#pragma once

#include <cstddef>

namespace ambrix {

class ProcessHeap {
 public:
  ProcessHeap() = default;
  ~ProcessHeap() { release_all(); }
  ProcessHeap(const ProcessHeap&) = delete;
  ProcessHeap& operator=(const ProcessHeap&) = delete;

  // A block of `bytes` usable bytes (at least one), zeroed when `zero`, owned by `heap` (may be
  // null); null when the host is out of memory.
  static void* allocate(ProcessHeap* heap, size_t bytes, bool zero);
  // Grows or shrinks `block` (null: allocates for `heap`), keeping its owner and its contents; the
  // old block stays valid when this fails and returns null.
  static void* reallocate(ProcessHeap* heap, void* block, size_t bytes);
  // Frees a block of allocate(); nothing for null.
  static void free_block(void* block);
  // The usable size `block` was allocated with.
  static size_t block_size(const void* block);

  // What release_all() gave back.
  struct Released {
    size_t blocks = 0;
    size_t bytes = 0;
  };
  // Frees every block still allocated, as the end of a process does.
  Released release_all();
  size_t live_blocks() const { return live_blocks_; }

 private:
  struct Header;
  void link(Header& header);
  void unlink(Header& header);

  Header* first_ = nullptr;
  size_t live_blocks_ = 0;
};

}  // namespace ambrix

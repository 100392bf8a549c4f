#include "machine/process_heap.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ambrix {

// Sized to a multiple of the host allocator's alignment, so that the block after it keeps it.
struct alignas(std::max_align_t) ProcessHeap::Header {
  ProcessHeap* heap;
  Header* previous;
  Header* next;
  size_t bytes;
};

void ProcessHeap::link(Header& header) {
  header.previous = nullptr;
  header.next = first_;
  if (first_) first_->previous = &header;
  first_ = &header;
  ++live_blocks_;
}

void ProcessHeap::unlink(Header& header) {
  assert(live_blocks_ > 0 && "a heap unlinks only blocks it holds");
  if (header.previous)
    header.previous->next = header.next;
  else
    first_ = header.next;
  if (header.next) header.next->previous = header.previous;
  --live_blocks_;
}

void* ProcessHeap::allocate(ProcessHeap* heap, size_t bytes, bool zero) {
  if (bytes == 0) bytes = 1;
  if (bytes > SIZE_MAX - sizeof(Header)) return nullptr;
  void* raw = zero ? std::calloc(1, sizeof(Header) + bytes) : std::malloc(sizeof(Header) + bytes);
  if (!raw) return nullptr;
  auto* header = static_cast<Header*>(raw);
  header->heap = heap;
  header->bytes = bytes;
  if (heap) heap->link(*header);
  return header + 1;
}

void* ProcessHeap::reallocate(ProcessHeap* heap, void* block, size_t bytes) {
  if (!block) return allocate(heap, bytes, false);
  if (bytes == 0) bytes = 1;
  if (bytes > SIZE_MAX - sizeof(Header)) return nullptr;
  Header* old_header = static_cast<Header*>(block) - 1;
  void* raw = std::malloc(sizeof(Header) + bytes);
  if (!raw) return nullptr;
  auto* header = static_cast<Header*>(raw);
  std::memcpy(header + 1, block, old_header->bytes < bytes ? old_header->bytes : bytes);
  header->heap = old_header->heap;
  header->bytes = bytes;
  if (header->heap) header->heap->link(*header);
  free_block(block);
  return header + 1;
}

void ProcessHeap::free_block(void* block) {
  if (!block) return;
  Header* header = static_cast<Header*>(block) - 1;
  if (header->heap) header->heap->unlink(*header);
  std::free(header);
}

size_t ProcessHeap::block_size(const void* block) { return (static_cast<const Header*>(block) - 1)->bytes; }

ProcessHeap::Released ProcessHeap::release_all() {
  Released released;
  while (first_) {
    Header* header = first_;
    ++released.blocks;
    released.bytes += header->bytes;
    unlink(*header);
    std::free(header);
  }
  return released;
}

}  // namespace ambrix

// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/linux/huge_page_memory.h"

#include <sys/mman.h>
#include <unistd.h>

namespace isp {
namespace {

std::size_t RoundUp(std::size_t value, std::size_t unit) { return (value + unit - 1) / unit * unit; }

std::size_t SmallPageSize() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

}  // namespace

uint8_t* HugePageMemory::Allocate(std::size_t size) {
  if (size == 0) return nullptr;
  const std::size_t length = RoundUp(size, SmallPageSize());
  // Map a huge page more than needed and trim both ends, so that the kept
  // part starts on a huge-page boundary.
  const std::size_t reserved = length + kHugePageSize;
  void* mapped = ::mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = RoundUp(start, kHugePageSize);
  if (aligned > start) ::munmap(mapped, aligned - start);
  const std::size_t tail = reserved - (aligned - start) - length;
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + length), tail);
  // Advice only: without huge pages the mapping fills page by page as before.
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<uint8_t*>(aligned);
}

void HugePageMemory::Release(uint8_t* bytes, std::size_t size) {
  if (bytes == nullptr) return;
  ::munmap(bytes, RoundUp(size, SmallPageSize()));
}

}  // namespace isp

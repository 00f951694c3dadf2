// SPDX-License-Identifier: GPL-2.0-or-later
// The program image's memory on Linux: one mapping on a huge-page boundary,
// zeroed and writable over the whole image, given back whole.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/linux/huge_page_memory.h"
#include "packages/program_image.h"

namespace isp::test {
namespace {

// Whether every small page of [bytes, bytes + size) is mapped.
bool Mapped(const uint8_t* bytes, std::size_t size) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> residency((size + page - 1) / page);
  return ::mincore(const_cast<uint8_t*>(bytes), size, residency.data()) == 0;
}

TEST(HugePageMemory, ImageStartsOnAHugePageZeroedAndWritableAndIsGivenBackWhole) {
  HugePageMemory memory;
  for (const std::size_t size : {kProgramImageSize, std::size_t{1}, HugePageMemory::kHugePageSize}) {
    uint8_t* bytes = memory.Allocate(size);
    ASSERT_NE(bytes, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bytes) % HugePageMemory::kHugePageSize, 0u) << size;
    EXPECT_TRUE(std::all_of(bytes, bytes + size, [](uint8_t b) { return b == 0; })) << size;
    std::fill(bytes, bytes + size, uint8_t{0xA5});
    EXPECT_EQ(bytes[size - 1], 0xA5) << size;
    memory.Release(bytes, size);
    EXPECT_FALSE(Mapped(bytes, size)) << size;
  }
}

// The image gives back the block it was given, with its size.
TEST(ProgramImage, TakesItsMemoryFromTheGivenSourceAndGivesItBack) {
  struct Counting : ImageMemory {
    uint8_t* Allocate(std::size_t size) override {
      asked = size;
      return given = HeapImageMemory().Allocate(size);
    }
    void Release(uint8_t* bytes, std::size_t size) override {
      released = bytes;
      releasedSize = size;
      HeapImageMemory().Release(bytes, size);
    }
    std::size_t asked = 0, releasedSize = 0;
    uint8_t* given = nullptr;
    uint8_t* released = nullptr;
  } counting;
  {
    ProgramImage image(counting);
    EXPECT_EQ(counting.asked, kProgramImageSize);
    EXPECT_EQ(image.data(), counting.given);
    EXPECT_EQ(counting.released, nullptr);
  }
  EXPECT_EQ(counting.released, counting.given);
  EXPECT_EQ(counting.releasedSize, kProgramImageSize);
}

}  // namespace
}  // namespace isp::test

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Processor families: the container length alone decides the family, and the
// family fixes the image layout, page counts, page addressing and page values.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace isp {

enum class Family : uint8_t {
  F256, F512, R224, R448, R960, R4096,
  P224, P416, P448, P480, P896, P912, P1920, P5604, P1984, P1985, P4032,
  P7968, P8064, P8096, P16256, P9600,
  B50, B64, B264, B800, B1000, B1040, B256, B512, B1024,
};
inline constexpr std::size_t kFamilyCount = 31;

// Size of the program image: the largest data length of any family.
inline constexpr std::size_t kProgramImageSize = 2'145'856;
inline constexpr std::size_t kPageSize = 128;
// The same, for the 32-bit address and page value sums.
inline constexpr uint32_t kPageBytes = kPageSize;

enum class AddressForm : uint8_t { A16, A24L, A24B };
enum class PageValueSource : uint8_t { Fingerprint, Table, RollingSum, P5604Rule, P9600Rule };

// One row of the layout table and the device-side table.
struct FamilyInfo {
  Family family;
  std::string_view name;          // "P448"
  uint32_t containerLength;       // L
  uint32_t dataLength;            // D = L - 4
  std::optional<uint32_t> identityOffset;  // none for F256 and F512
  uint32_t imagePages;
  std::optional<uint32_t> pageTableOffset;
  uint32_t pageTableEntries;      // 0 without a table
  uint32_t writeCount;
  uint32_t comparedVerify;
  uint32_t comparedCompareOnly;
  uint32_t firstPageCompared;
  AddressForm addressForm;
  uint32_t addressBase;
  std::optional<uint32_t> dataAreaStart;  // B families whose upper pages live at 0x4000
  PageValueSource pageValue;
  std::string_view readyWord;
  bool readyWordIsSubstring;      // R4096: the reply only has to contain it
};

// The family whose container length is L; none for any other length. This is
// the only way a family is chosen.
std::optional<Family> FamilyForLength(int64_t containerLength);

// The family of a table name such as "P448"; none for an unknown name.
std::optional<Family> FamilyForName(std::string_view name);

const FamilyInfo& GetFamilyInfo(Family family);

// All rows, in the order of the Family enum.
std::span<const FamilyInfo> AllFamilies();

// F256, F512, R224, R448: fingerprint page values and two-byte page addresses.
bool IsLegacyFamily(Family family);

// The families that carry a page table: every P and B family except B50.
bool IsTableFamily(Family family);

// Pages examined by a page compare, counted from page 0, in verify or
// compare-only mode.
uint32_t PageCount(const FamilyInfo& info, bool verify);

}  // namespace isp

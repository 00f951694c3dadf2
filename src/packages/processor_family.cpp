// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/processor_family.h"

#include <algorithm>
#include <array>

namespace isp {

namespace {

using enum Family;
using enum AddressForm;
using enum PageValueSource;

// Marks a column that does not apply. Zero could not serve for this, because it is a real value:
// the identity of R224 and R448 lies at offset 0.
constexpr std::nullopt_t kNone = std::nullopt;

// Layout and device side of every family, one row each, in enum order.
// Columns: family, name, L, D, identity at, image pages, page table at, table entries,
// write count, compared verify, compared compare-only, first page compared,
// address form, base, data-area start, page value, ready word, ready word is a substring.
constexpr std::array<FamilyInfo, kFamilyCount> kFamilies{{
    {F256, "F256", 32772, 32768, kNone, 256, kNone, 0, 256, 256, 256, 0, A16, 0, kNone, Fingerprint, "ISP ready", false},
    {F512, "F512", 65540, 65536, kNone, 512, kNone, 0, 512, 512, 512, 0, A16, 0, kNone, Fingerprint, "ISP ready", false},
    {R224, "R224", 28676, 28672, 0, 224, kNone, 0, 224, 224, 224, 0, A16, 0x8000, kNone, Fingerprint, "ISP READY", false},
    {R448, "R448", 57348, 57344, 0, 448, kNone, 0, 448, 448, 448, 0, A16, 0x1000, kNone, Fingerprint, "ISP READY", false},
    {R960, "R960", 122884, 122880, 240, 960, kNone, 0, 960, 960, 960, 0, A24L, 0, kNone, Fingerprint, "ISP-Ready", false},
    {R4096, "R4096", 524292, 524288, 68, 4096, kNone, 0, 4096, 4096, 4096, 0, A24L, 0, kNone, Fingerprint, "SP-Ready", true},
    {P224, "P224", 29636, 29632, 29568, 224, 28672, 224, 224, 224, 224, 0, A24B, 0, kNone, Table, "ISP-Ready", false},
    {P416, "P416", 54980, 54976, 54912, 416, 53248, 416, 416, 416, 416, 0, A24B, 0, kNone, Table, "ISP-Ready", false},
    {P448, "P448", 59204, 59200, 59136, 448, 57344, 448, 448, 448, 448, 0, A24B, 0, kNone, Table, "ISP-Ready", false},
    {P480, "P480", 63428, 63424, 63360, 480, 61440, 480, 480, 480, 480, 0, A24B, 0, kNone, Table, "ISP-Ready", false},
    {P896, "P896", 118340, 118336, 118272, 896, 114688, 896, 896, 896, 896, 0, A24B, 0, kNone, Table, "ISP-Ready", false},
    {P912, "P912", 120452, 120448, 120384, 912, 116736, 912, 912, 912, 912, 0, A24B, 0, kNone, Table, "ISP-Ready", false},
    {P1920, "P1920", 253508, 253504, 253440, 1920, 245760, 1920, 1920, 1920, 1888, 0, A24B, 0, kNone, Table, "ISP-Ready", false},
    {P5604, "P5604", 725320, 725316, 725252, 5604, 717312, 1984, 5604, 5604, 5604, 0, A24B, 0, kNone, P5604Rule, "ISP ready", false},
    {P1984, "P1984", 261956, 261952, 261888, 1984, 253952, 1984, 1984, 1984, 1984, 0, A24B, 0, kNone, Table, "ISP-Ready", false},
    {P1985, "P1985", 262088, 262084, 262020, 1985, 254080, 1985, 1985, 1985, 1984, 0, A24B, 0, kNone, Table, "ISP ready", false},
    {P4032, "P4032", 532292, 532288, 532224, 4032, 516096, 4032, 4032, 4032, 4032, 0, A24B, 0, kNone, Table, "ISP-Ready", false},
    {P7968, "P7968", 1051844, 1051840, 1051776, 7968, 1019904, 7968, 7968, 7968, 7936, 0, A24B, 0, kNone, Table, "ISP-Ready", false},
    {P8064, "P8064", 1064516, 1064512, 1064448, 8064, 1032192, 8064, 8064, 8064, 8064, 0, A24B, 0, kNone, Table, "ISP-Ready", false},
    {P8096, "P8096", 1068740, 1068736, 1068672, 8096, 1036288, 8096, 8096, 8096, 8064, 0, A24B, 0, kNone, Table, "ISP-Ready", false},
    {P16256, "P16256", 2145860, 2145856, 2145792, 16256, 2080768, 16256, 16256, 16256, 16256, 0, A24B, 0, kNone, Table, "ISP-Ready", false},
    {P9600, "P9600", 1266868, 1266864, 1266800, 9600, 1228800, 9500, 9600, 9600, 9500, 0, A24B, 0, kNone, P9600Rule, "ISP ready", false},
    {B50, "B50", 6475, 6471, 6400, 50, kNone, 0, 50, 50, 50, 0, A24B, 0x8700, kNone, RollingSum, "ISP READY", false},
    {B64, "B64", 8523, 8519, 8448, 64, 8192, 64, 64, 64, 64, 20, A24B, 0x8000, kNone, Table, "ISP READY", false},
    {B264, "B264", 34923, 34919, 34848, 264, 33792, 264, 256, 256, 256, 20, A24B, 0x8000, 256, Table, "ISP READY", false},
    {B800, "B800", 105675, 105671, 105600, 800, 102400, 800, 800, 800, 800, 0, A24B, 0x9000, kNone, Table, "ISP READY", false},
    {B1000, "B1000", 132075, 132071, 132000, 1000, 128000, 1000, 1000, 1000, 1000, 0, A24B, 0x8C00, kNone, Table, "ISP READY", false},
    {B1040, "B1040", 137355, 137351, 137280, 1040, 133120, 1040, 1040, 1040, 1040, 20, A24B, 0x8000, 1024, Table, "ISP READY", false},
    {B256, "B256", 33867, 33863, 33792, 256, 32768, 256, 256, 256, 256, 20, A24B, 0x8000, 1024, Table, "ISP READY", false},
    {B512, "B512", 67659, 67655, 67584, 512, 65536, 512, 512, 512, 512, 20, A24B, 0x8000, 1024, Table, "ISP READY", false},
    {B1024, "B1024", 135243, 135239, 135168, 1024, 131072, 1024, 1024, 1024, 1024, 20, A24B, 0x8000, 1024, Table, "ISP READY", false},
}};

// Compares each row's family with its position. A row left out at the end is caught too: the array
// then holds a zeroed row whose family reads as F256, which only matches at position 0.
constexpr bool RowsFollowEnumOrder() {
  for (std::size_t i = 0; i < kFamilies.size(); ++i) {
    if (static_cast<std::size_t>(kFamilies[i].family) != i) return false;
  }
  return true;
}
static_assert(RowsFollowEnumOrder(), "GetFamilyInfo indexes the table by the enum value");

}  // namespace

// Only an exact length matches, so 59204 gives P448 and 59203 gives nothing. The comparison is
// done in 64 bits, so a negative or very large length cannot be mistaken for a valid one.
// Container lengths must stay distinct when a family is added, because the first matching row
// wins.
std::optional<Family> FamilyForLength(int64_t containerLength) {
  const auto row = std::find_if(kFamilies.begin(), kFamilies.end(), [&](const FamilyInfo& info) {
    return info.containerLength == containerLength;
  });
  if (row == kFamilies.end()) return std::nullopt;
  return row->family;
}

// The comparison is exact and case-sensitive: "P448" is found, "p448" is not.
std::optional<Family> FamilyForName(std::string_view name) {
  const auto row = std::find_if(kFamilies.begin(), kFamilies.end(),
                                [&](const FamilyInfo& info) { return info.name == name; });
  if (row == kFamilies.end()) return std::nullopt;
  return row->family;
}

// `at` throws `std::out_of_range` for a value cast from outside the enum instead of reading past
// the table.
const FamilyInfo& GetFamilyInfo(Family family) {
  return kFamilies.at(static_cast<std::size_t>(family));
}

std::span<const FamilyInfo> AllFamilies() { return kFamilies; }

// The address form is tested rather than the page value, because R960 and R4096 also use
// fingerprints but take three-byte addresses.
bool IsLegacyFamily(Family family) { return GetFamilyInfo(family).addressForm == A16; }

// The offset is tested rather than the page value source, since P5604 and P9600 carry a table
// although their source is a rule of their own. In P448 the table begins at 448 * 128 = 57344,
// right behind the image pages, and its 448 entries of 4 bytes end at 59136, where the identity
// starts.
bool IsTableFamily(Family family) { return GetFamilyInfo(family).pageTableOffset.has_value(); }

// The two counts can differ: P1920 gives 1920 pages in verify mode and 1888 in compare-only mode.
// Neither has to equal the image pages, as B264 has 264 of them but compares 256. Pages before
// `firstPageCompared` are still included, so B64 gives 64 although its comparison starts at page
// 20.
uint32_t PageCount(const FamilyInfo& info, bool verify) {
  return verify ? info.comparedVerify : info.comparedCompareOnly;
}

}  // namespace isp

// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/device_catalogue.h"

#include <algorithm>
#include <array>

namespace isp {
namespace {

// One row per code. The views refer to string literals, which live as long as the program, so an
// entry handed to a caller stays valid without a copy.
struct CatalogueRow {
  // Wider than a byte because the codes pass 255: the last row is 262.
  uint16_t code;
  std::string_view label;
  // Starts with its own space, so label and suffix join directly: code 19 gives "Keypad 19" + "
  // (W78E058B)". Chips named in the label itself are not repeated here, and row 36 has both kinds
  // of parentheses.
  std::string_view suffix;
};

// Labels: kind, code, board revision, then other vendors' parts and attributes
// in parentheses. Ascending by code.
constexpr std::array<CatalogueRow, 171> kCatalogue = {{
    {  1, "LCD keypad 1", ""},
    {  2, "Panel 2", ""},
    {  3, "Trunking card 3", ""},
    {  4, "Panel board 4 V1.x, V2.x and V3.x", ""},
    {  5, "Tester 5", ""},
    {  6, "Synoptic board 6", ""},
    {  7, "LCD keypad 7", ""},
    {  8, "Trunking controller 8", ""},
    {  9, "LCD keypad 9", ""},
    { 10, "Splitter 10", ""},
    { 11, "ISDN module 11", ""},
    { 12, "Module 12 (GM47)", ""},
    { 13, "Detector tester 13", ""},
    { 14, "Card 14", ""},
    { 15, "Card 15", ""},
    { 16, "Trunking card 16", ""},
    { 17, "Tester 17", ""},
    { 18, "Tester 18", ""},
    { 19, "Keypad 19", " (W78E058B)"},
    { 20, "Card 20", ""},
    { 21, "Keypad 21", ""},
    { 22, "LCD keypad 22", ""},
    { 23, "LED keypad 23", ""},
    { 24, "Module 24 (W78E58)", ""},
    { 25, "Module 25 (GM47)", ""},
    { 26, "Module 26", ""},
    { 27, "Module 27 (SIM300/SIM900)", ""},
    { 28, "Module 28 (Enabler-II G)", ""},
    { 29, "Module 29 (LEON-G100)", ""},
    { 30, "Module 30 (LEON-G100)", ""},
    { 31, "Tester 31", ""},
    { 32, "Tester 32", ""},
    { 33, "Module 33 (SIM300/SIM900)", ""},
    { 34, "Module 34 (Enabler-II G)", ""},
    { 35, "Keypad 35", ""},
    { 36, "Module 36 (GM47)", " (W78E365)"},
    { 37, "Module 37 (LEON-G100)", ""},
    { 40, "Module 40 (SIM300/SIM900)", ""},
    { 41, "Module 41 (Enabler-II G)", ""},
    { 42, "Module 42 (LEON)", ""},
    { 43, "Module 43", ""},
    { 44, "Panel board 44 V4.x", ""},
    { 45, "Panel board 45 V5.x", ""},
    { 46, "Oscilloscope 46", ""},
    { 47, "Tester 47", ""},
    { 48, "Tester 48", ""},
    { 49, "Device 49", ""},
    { 50, "Module 50", ""},
    { 51, "Panel 51", ""},
    { 52, "Keypad 52", ""},
    { 53, "Panel 53", ""},
    { 54, "Panel 54", ""},
    { 55, "Panel 55", ""},
    { 56, "Keypad 56", " (W78E365)"},
    { 57, "Synoptic board 57", " (W78E365)"},
    { 58, "LCD keypad 58", " (W78E365)"},
    { 59, "Card 59", ""},
    { 60, "Card 60", ""},
    { 61, "Module 61 (SIM300/SIM900)", " (W78E365)"},
    { 62, "Module 62", ""},
    { 63, "Module 63", ""},
    { 64, "Monitoring station 64", ""},
    { 65, "Dialer 65", ""},
    { 66, "LCD terminal 66", ""},
    { 67, "Module 67", " (STM8S105/205/207)"},
    { 68, "Device 68", ""},
    { 69, "Device 69", ""},
    { 70, "Device 70", ""},
    { 71, "Device 71", ""},
    { 72, "Control panel for Device 68", ""},
    { 73, "Control panel for Device 69", ""},
    { 74, "Control panel for Device 70", ""},
    { 75, "Control panel for Device 71", ""},
    { 76, "Module 76", ""},
    { 77, "Module 77", ""},
    { 78, "Panel 78", ""},
    { 79, "Repeater 79", ""},
    { 80, "Module 80", ""},
    { 81, "Keypad 81", ""},
    { 82, "Keypad 82", ""},
    { 83, "Module 83", ""},
    { 84, "Tester 84", ""},
    { 85, "Indoor siren 85", ""},
    { 86, "Module 86 (W78E365)", ""},
    { 87, "XN module 87 PCB V1.1", ""},
    { 88, "Wireless controller 88", ""},
    { 89, "Module 89", " (STM8S103)"},
    { 90, "Keypad 90", ""},
    { 91, "Module 91", ""},
    { 92, "Device 92", ""},
    { 93, "Keypad 93", " (STM8S105)"},
    { 94, "Module 94", ""},
    { 95, "Panel 95", ""},
    { 96, "XN module 96", ""},
    { 97, "Device 97", ""},
    { 98, "XN module 98", ""},
    { 99, "Module 99", ""},
    {100, "CELVO-ETH module", ""},
    {101, "Module 101", ""},
    {102, "Module 102", ""},
    {103, "Keypad 103", ""},
    {104, "Keypad 104", " (Nuvoton W78E058)"},
    {105, "CELVO module", ""},
    {109, "Lock 109", ""},
    {110, "Panel board 110 V4.x", ""},
    {111, "Module 111", ""},
    {112, "LCD keypad 112", ""},
    {113, "Module 113", ""},
    {114, "Module 114", ""},
    {115, "Module 115", ""},
    {116, "Module 116", ""},
    {117, "Module 117", ""},
    {118, "Wireless keypad 118", ""},
    {119, "Module 119 (remote upgradeable)", ""},
    {120, "Module 120 (remote upgradeable)", ""},
    {121, "Module 121 (LEON, remote upgradeable)", ""},
    {122, "Panel 122 (remote upgradeable)", ""},
    {123, "Module 123", ""},
    {124, "Module 124 (remote upgradeable)", ""},
    {125, "Module 125 (remote upgradeable)", ""},
    {126, "Module 126", ""},
    {127, "Keypad 127 (Cypress)", ""},
    {128, "Module 128", ""},
    {129, "Alarm module 129", ""},
    {130, "XN module 130", ""},
    {131, "Device 131", ""},
    {132, "Keypad 132", ""},
    {133, "Module 133", ""},
    {134, "Wireless keypad 134", ""},
    {135, "Module 135", ""},
    {136, "Panel 136 (QUECTEL)", ""},
    {137, "Panel 137", ""},
    {138, "Module 138", ""},
    {139, "Alarm module 139", ""},
    {140, "Module 140", ""},
    {141, "XN module 141 PCB V1.1 (HID)", ""},
    {142, "XN module 142 (HID)", ""},
    {143, "Keypad 143", ""},
    {144, "Device 144", ""},
    {146, "Panel 146", ""},
    {147, "Panel 147", ""},
    {148, "Panel 148", ""},
    {149, "LCD keypad 149", ""},
    {150, "Module 150 (SARA, remote upgradeable)", ""},
    {151, "Keypad 151", ""},
    {152, "Panel 152", ""},
    {153, "Panel 153", ""},
    {154, "Device 154 (Dual SIM)", ""},
    {157, "TARNO-A module", ""},
    {158, "TARNO-B module", ""},
    {159, "Module 159", ""},
    {160, "Module 160", ""},
    {161, "Gas detector tester 161", ""},
    {193, "Expander 193 (STM32F100)", ""},
    {194, "Expander 194 (STM32F100)", ""},
    {195, "Expander 195 (STM32F100)", ""},
    {196, "Expander 196 (STM32F100)", ""},
    {197, "Expander 197 (STM32F100)", ""},
    {198, "Expander 198 (STM32F100)", ""},
    {199, "Device 199", ""},
    {200, "Expander 200", ""},
    {201, "Expander 201 (STM32F102)", ""},
    {202, "Expander 202 (STM32F030)", ""},
    {203, "Expander 203 (STM32F030)", ""},
    {204, "Expander 204 (STM32F030)", ""},
    {205, "Expander 205 (STM32F030)", ""},
    {206, "Expander 206 (STM32F030)", ""},
    {207, "Expander 207 (STM32F030)", ""},
    {254, "Other 24MHz device", ""},
    {255, "Other 12MHz device", ""},
    {262, "Module 262", ""},
}};

// Compares each row with the one before it. Equality fails too, so a duplicated code is caught as
// well as a misplaced one. If the array size were raised without adding a row, the spare row would
// be filled with code 0 and fail here, because 0 is not above the code before it.
constexpr bool StrictlyAscending() {
  for (std::size_t i = 1; i < kCatalogue.size(); ++i) {
    if (kCatalogue[i - 1].code >= kCatalogue[i].code) return false;
  }
  return true;
}
// Evaluated by the compiler, so a row inserted in the wrong place stops the build instead of
// making some codes impossible to find at run time.
static_assert(StrictlyAscending(), "the catalogue is searched by halves");

constexpr std::string_view kUnknownLabel = "???";

}  // namespace

// Gives label and suffix for a known code. An unknown one still gets a printable label, so a
// caller can show the result without testing `known` first.
CatalogueEntry CatalogueLookup(uint16_t code) {
  // Finds the first row whose code is not below the wanted one. That is the row itself when the
  // code exists, otherwise the next higher row, or the end when the code is above 262.
  const auto row = std::lower_bound(
      kCatalogue.begin(), kCatalogue.end(), code,
      [](const CatalogueRow& r, uint16_t c) { return r.code < c; });
  if (row == kCatalogue.end() || row->code != code) return {kUnknownLabel, {}, false};
  return {row->label, row->suffix, true};
}

// Gaps in the numbering are left out, not filled: 105 to 110 gives 105, 109 and 110. When `from`
// is above `to`, no row can pass both comparisons and the list is empty.
std::vector<uint16_t> KnownDeviceTypes(uint16_t from, uint16_t to) {
  std::vector<uint16_t> codes;
  for (const CatalogueRow& row : kCatalogue) {
    if (row.code >= from && row.code <= to) codes.push_back(row.code);
  }
  return codes;
}

}  // namespace isp

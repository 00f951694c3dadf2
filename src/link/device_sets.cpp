#include "link/device_sets.h"

#include "common/type_ranges.h"

namespace isp {
namespace {

constexpr TypeRange kHidTypes[] = {
    {100, 100}, {105, 105}, {131, 131}, {138, 138}, {141, 141},
    {142, 142}, {144, 144}, {154, 154}, {159, 159}, {262, 262},
};

// HID devices that take one plain report per command.
constexpr TypeRange kHidPlainTypes[] = {{138, 138}, {159, 159}};

constexpr TypeRange kMemoryWriteTypes[] = {
    {26, 26},   {29, 30},   {37, 37},   {42, 42},   {99, 100},  {102, 102}, {105, 105},
    {116, 116}, {119, 125}, {131, 131}, {135, 138}, {140, 140}, {144, 144}, {146, 148},
    {150, 150}, {152, 154}, {157, 160},
};

}  // namespace

bool IsHidType(uint16_t deviceType) { return InRanges(kHidTypes, deviceType); }

bool IsHidFramedType(uint16_t deviceType) {
  return IsHidType(deviceType) && !InRanges(kHidPlainTypes, deviceType);
}

bool IsMemoryWriteType(uint16_t deviceType) { return InRanges(kMemoryWriteTypes, deviceType); }

}  // namespace isp

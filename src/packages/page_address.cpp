// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/page_address.h"

namespace isp {

namespace {

constexpr uint32_t kDataAreaAddress = 0x4000;

struct AddressLayout {
  AddressForm form;
  uint8_t size;
  bool highByteFirst;
};

constexpr std::array<AddressLayout, 3> kAddressLayouts{{
    {AddressForm::A16, 2, false},
    {AddressForm::A24L, 3, false},
    {AddressForm::A24B, 3, true},
}};

const AddressLayout& LayoutOf(AddressForm form) {
  for (const AddressLayout& layout : kAddressLayouts) {
    if (layout.form == form) return layout;
  }
  return kAddressLayouts.back();
}

}  // namespace

uint32_t PageDeviceAddress(const FamilyInfo& info, uint32_t page) {
  if (info.dataAreaStart && page >= *info.dataAreaStart) {
    // For B264, whose data area starts at page 256, page 257 gives 0x4000 + 1 * 128 = 0x4080; the
    // family's base plays no part here.
    return kDataAreaAddress + (page - *info.dataAreaStart) * kPageBytes;
  }
  return info.addressBase + page * kPageBytes;
}

PageAddressBytes EncodePageAddress(const FamilyInfo& info, uint32_t page) {
  const AddressLayout& layout = LayoutOf(info.addressForm);
  const uint32_t address = PageDeviceAddress(info, page);
  PageAddressBytes result;
  result.size = layout.size;
  for (uint8_t i = 0; i < layout.size; ++i) {
    // With three bytes the shifts run 16, 8, 0 when the high byte comes first and 0, 8, 16
    // otherwise.
    const uint8_t shift =
        static_cast<uint8_t>(8 * (layout.highByteFirst ? layout.size - 1 - i : i));
    result.bytes[i] = static_cast<uint8_t>(address >> shift);
  }
  return result;
}

}  // namespace isp

// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/package_caption.h"

#include "packages/identity_block.h"

namespace isp {
namespace {

constexpr std::string_view kDualModem = "SIM300/SIM900";
constexpr std::string_view kSecondModem = "/SIM900";
// Builds before this version and date support only the first modem.
constexpr std::string_view kDualModemSince = "13 2012-03-01";
constexpr std::size_t kMinorDigitsAt = 4;  // "N." precedes the two digits

bool FirstModemOnly(std::string_view versionRecord) {
  if (RecordKindOf(versionRecord) != RecordKind::Block) return false;
  // Text order works because the fields have fixed width: "12 2011-05-05" sorts before "13
  // 2012-03-01". A record too short to reach the digits gives an empty text, which also counts as
  // older.
  std::string_view minorAndDate =
      versionRecord.size() > kMinorDigitsAt ? versionRecord.substr(kMinorDigitsAt) : "";
  return minorAndDate.substr(0, kDualModemSince.size()) < kDualModemSince;
}

}  // namespace

std::string PackageCaptionText(std::string_view label, std::string_view versionText,
                               std::string_view versionRecord) {
  std::string caption = std::string(label) + "\r\n" + std::string(versionText);
  auto at = caption.find(kDualModem);
  if (at != std::string::npos && FirstModemOnly(versionRecord)) {
    // Erases 7 characters from offset 13 - 7 = 6, leaving "SIM300".
    caption.erase(at + kDualModem.size() - kSecondModem.size(), kSecondModem.size());
  }
  return caption;
}

std::string WithoutFirstLineBreak(std::string text) {
  auto at = text.find("\r\n");
  if (at != std::string::npos) text.erase(at, 2);
  return text;
}

}  // namespace isp

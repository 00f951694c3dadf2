// SPDX-License-Identifier: GPL-2.0-or-later
#include "packages/info_text.h"

#include <algorithm>
#include <string_view>

#include "common/text_format.h"

namespace isp {
namespace {

constexpr std::string_view kInfoVersionMark = " v";
constexpr std::string_view kInfoLineEnd = "\r\n";
constexpr std::size_t kMaxLineRest = 255;
constexpr int kSlotNameWidth = 9;
constexpr std::string_view kUnknownSlot = "      ???";

// 1-based position of the first " v", 0 when there is none.
std::size_t VersionColumn(std::string_view line) {
  const std::size_t at = line.find(kInfoVersionMark);
  return at == std::string_view::npos ? 0 : at + 1;
}

bool NamesTarnoPair(std::string_view firstLine) {
  return firstLine.find("TARNO-A") != std::string_view::npos ||
         firstLine.find("TARNO-B") != std::string_view::npos;
}

uint8_t ByteAt(std::span<const uint8_t> image, std::size_t offset) {
  return offset < image.size() ? image[offset] : 0;
}

// "  Radio 3 v1.02 2018-05-14": the slot's name (or ???) and its version record.
std::string WirelessSlotLine(std::span<const uint8_t> image, std::size_t slot) {
  const std::size_t base = kWirelessSlotBase + kWirelessSlotStride * slot;
  const auto record = [&](std::size_t i) { return ByteAt(image, base + i); };
  std::string line;
  if (record(0) == slot) {
    const std::string name = "Radio " + DecimalText(static_cast<int32_t>(slot), 0);
    line = std::string(static_cast<std::size_t>(kSlotNameWidth) - name.size(), ' ') + name;
  } else {
    line = kUnknownSlot;
  }
  line += kInfoVersionMark;
  line += static_cast<char>(static_cast<uint8_t>(record(1) + '0'));
  line += '.';
  line += Hex2(record(2)) + " " + Hex2(record(3)) + Hex2(record(4)) + "-" + Hex2(record(5)) + "-" +
          Hex2(record(6));
  return line;
}

}  // namespace

InfoText BuildInfoText(std::span<const std::string> packageLines, std::span<const uint8_t> image) {
  std::size_t column = 0;
  for (const std::string& line : packageLines) column = std::max(column, VersionColumn(line));

  InfoText info;
  info.lineCount = 1;
  const auto append = [&info](const std::string& line) {
    info.text += line;
    info.text += kInfoLineEnd;
    info.longestLine = std::max(info.longestLine, static_cast<int>(line.size()));
    ++info.lineCount;
  };

  for (const std::string& line : packageLines) {
    const std::size_t p = VersionColumn(line);
    if (p == 0) {
      append(line);
      continue;
    }
    append(line.substr(0, p - 1) + std::string(column - p, ' ') + line.substr(p - 1, kMaxLineRest));
  }

  if (!packageLines.empty() && NamesTarnoPair(packageLines.front())) {
    append("");
    for (std::size_t slot = 0; slot < kWirelessSlotCount; ++slot) append(WirelessSlotLine(image, slot));
  }
  return info;
}

}  // namespace isp

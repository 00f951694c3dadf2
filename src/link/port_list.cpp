// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/port_list.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

namespace isp {
namespace {

constexpr std::string_view kComPrefix = "COM";
constexpr std::string_view kAcceleratorPool = "1234567890";

// The name without a leading "COM", read as a signed decimal number; none when
// the rest is not a whole number.
std::optional<int32_t> PortNumber(std::string_view name) {
  if (name.starts_with(kComPrefix)) name.remove_prefix(kComPrefix.size());
  bool negative = false;
  if (!name.empty() && (name.front() == '+' || name.front() == '-')) {
    negative = name.front() == '-';
    name.remove_prefix(1);
  }
  if (name.empty()) return std::nullopt;
  int64_t value = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), value);
  // Trailing text or a value too large for 64 bits makes the whole name textual: "COM3A" has no
  // number.
  if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

}  // namespace

bool PortNamesOutOfOrder(const std::string& first, const std::string& second) {
  const std::optional<int32_t> a = PortNumber(first);
  const std::optional<int32_t> b = PortNumber(second);
  // Numbers put COM9 before COM10; as soon as one name has none, both compare as text. That can
  // run in a circle: COM10 before COM1A, COM1A before COM9, COM9 before COM10.
  if (a && b) return *b < *a;
  return first > second;
}

std::vector<std::string> SortedPortNames(std::vector<std::string> names) {
  // A bubble sort, pass by pass, because the mixed number/text order is not a
  // strict ordering and the dialog's order is the one this sort produces.
  const std::size_t n = names.size();
  for (std::size_t pass = n; pass-- > 0;) {
    for (std::size_t i = 0; i < pass; ++i) {
      if (PortNamesOutOfOrder(names[i], names[i + 1])) std::swap(names[i], names[i + 1]);
    }
  }
  if (names.size() > kMaxListedPorts) names.resize(kMaxListedPorts);
  return names;
}

std::vector<std::string> PortCaptions(std::span<const std::string> sortedNames,
                                      bool accelerators) {
  std::vector<std::string> captions;
  captions.reserve(sortedNames.size() + 1);
  captions.emplace_back(accelerators ? kNoneCaptionWithAccelerator : kNoneCaptionPlain);
  std::string pool(kAcceleratorPool);
  for (const std::string& name : sortedNames) {
    std::string caption = name;
    if (accelerators) {
      // The pool's order decides, not the caption's: after COM1 has used up the 1, COM10 becomes
      // COM1&0, and a COM11 after it goes without.
      for (std::size_t i = 0; i < pool.size(); ++i) {
        const std::size_t at = caption.find(pool[i]);
        if (at == std::string::npos) continue;
        caption.insert(at, 1, '&');
        pool.erase(i, 1);
        break;
      }
    }
    captions.push_back(std::move(caption));
  }
  return captions;
}

bool PortExists(SerialDevice& serial, std::string_view name) {
  const std::vector<std::string> listed = serial.ListPorts();
  return std::find(listed.begin(), listed.end(), name) != listed.end();
}

}  // namespace isp

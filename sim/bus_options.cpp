// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/bus_options.h"

#include <charconv>
#include <sstream>

#include "sim/bus_line.h"
#include "sim/program_file.h"

namespace isp::sim {
namespace {

// One below the broadcast address 1024, which no expander may take as its own.
constexpr uint32_t kHighestAddress = 1023;

std::optional<uint32_t> Number(const std::string& text) {
  int base = 10;
  std::string_view digits = text;
  if (digits.starts_with("0x") || digits.starts_with("0X")) {
    base = 16;
    digits.remove_prefix(2);
  }
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // The digits must fill the whole text: "12x", "0x" and an empty text are refused, and so is a
  // value over 32 bits.
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return value;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ':')) parts.push_back(part);
  // An empty part in the middle is kept, but a colon at the very end adds none: "5:7:" gives two
  // parts and is refused as too short.
  return parts;
}

}  // namespace

BusExpanderChoice ParseBusExpander(const std::string& text, std::optional<Family> family,
                                 const SharedValues& values) {
  BusExpanderChoice parsed;
  const std::vector<std::string> parts = Split(text);
  if (parts.size() < 3) {
    parsed.error = "an expander is ADDRESS:TYPE:FILE[:fault...], not \"" + text + "\"";
    return parsed;
  }
  const std::optional<uint32_t> address = Number(parts[0]);
  const std::optional<uint32_t> type = Number(parts[1]);
  if (!address || *address > kHighestAddress) {
    parsed.error = "bus address \"" + parts[0] + "\" is not 0..1023";
    return parsed;
  }
  if (!type || *type == 0 || *type > 0xFFFF) {
    parsed.error = "device type \"" + parts[1] + "\" is not 1..65535";
    return parsed;
  }
  ProgramFile program = ReadProgramFile(parts[2], family, values);
  if (!program.error.empty()) {
    parsed.error = parts[2] + ": " + program.error;
    return parsed;
  }
  uint64_t seed = 1;
  bool late = false;
  bool noBlock = false;
  std::optional<uint32_t> silentAfter;
  for (std::size_t i = 3; i < parts.size(); ++i) {
    const std::string& fault = parts[i];
    if (fault == "late") {
      late = true;
    } else if (fault == "no-block") {
      noBlock = true;
    } else if (fault.starts_with("silent-after=") && Number(fault.substr(13))) {
      // 13 is the length of "silent-after=", as 5 is of "seed=" below. A value that is not a
      // number falls through to the unknown-fault error, and when a fault is repeated the last one
      // counts.
      silentAfter = Number(fault.substr(13));
    } else if (fault.starts_with("seed=") && Number(fault.substr(5))) {
      seed = *Number(fault.substr(5));
    } else {
      parsed.error = "unknown expander fault \"" + fault + "\"";
      return parsed;
    }
  }
  // The family asked for wins over the one the file names; P448 is used when neither is given.
  const Family chosen = family.value_or(program.family.value_or(Family::P448));
  // The range checks above keep both casts from losing bits.
  parsed.expander = ExpanderAt(static_cast<uint16_t>(*address), static_cast<uint16_t>(*type), chosen,
                             std::move(program.data), seed);
  parsed.expander.lateEntry = late;
  parsed.expander.identityUnreadable = noBlock;
  // Assigned even when no such fault was given, so it replaces whatever ExpanderAt left there.
  parsed.expander.device.faults.silentAfterPage = silentAfter;
  return parsed;
}

}  // namespace isp::sim

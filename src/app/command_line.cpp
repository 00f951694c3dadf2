// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/command_line.h"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>

#include "common/text_format.h"

namespace isp {
namespace {

struct ModeWord {
  std::string_view word;
  bool fullAuto;
  bool restoreDefaults;
};

constexpr std::array<ModeWord, 4> kModeWords = {{
    {"AUTO", false, false},
    {"FULLAUTO", true, false},
    {"AUTODEFAULT", false, true},
    {"FULLAUTODEFAULT", true, true},
}};

// The whole text as a decimal 32-bit integer with an optional sign, or none.
std::optional<int32_t> WholeDecimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // from_chars takes a minus but no plus, so the plus is removed by hand; without this test
    // "+-3" would read as -3.
    if (!text.empty() && text.front() == '-') return std::nullopt;  // "+-3"
  }
  if (text.empty()) return std::nullopt;
  int32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  // from_chars stops quietly at the first foreign character: "3x" yields 3 with stop short of end.
  if (error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

constexpr std::string_view kOverwriteWord = "OVERWRITE";

void ReadModeWord(CommandLine& line, const std::string& word) {
  line.AutoMode = true;
  const std::string mode = UpperText(word);
  for (const ModeWord& entry : kModeWords) {
    if (mode == entry.word) {
      line.FullAuto = entry.fullAuto;
      line.RestoreDefaults = entry.restoreDefaults;
      break;
    }
  }
}

}  // namespace

CommandLine ParseCommandLineWithPort(const std::vector<std::string>& args, const std::string& portName) {
  CommandLine line;
  line.portValid = true;
  line.portName = portName;
  line.hasModeWord = !args.empty();
  if (line.hasModeWord) ReadModeWord(line, args[0]);
  return line;
}

std::string PortlessModeWordProblem(const std::vector<std::string>& args, const CommandLine& line) {
  if (line.portValid || args.size() < 2 || args[0] == kOverwriteWord) return {};
  return "\"" + args[0] + "\" is no port, so \"" + args[1] +
         "\" cannot start a run: give the port number 1..256 (the port COMn), "
         "or --port with a device path (/dev/ttyUSB0, /dev/serial/by-id/...) or a name COMn";
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  line.hasModeWord = args.size() >= 2;
  if (args.empty()) return line;

  const std::optional<int32_t> number = WholeDecimal(args[0]);
  if (!number || *number < kFirstComPort || *number > kLastComPort) return line;
  line.portValid = true;
  line.port = *number;
  line.portName = "COM" + DecimalText(*number, 0);

  if (line.hasModeWord) ReadModeWord(line, args[1]);
  return line;
}

}  // namespace isp

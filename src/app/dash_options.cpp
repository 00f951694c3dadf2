// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/dash_options.h"

#include <charconv>

namespace isp {
namespace {

constexpr std::string_view kDash = "--";
constexpr std::string_view kHelp = "--help";
constexpr std::string_view kList = "--list";
constexpr std::string_view kVersion = "--version";
constexpr std::string_view kJson = "--json";
constexpr std::string_view kDeadline = "--deadline";
constexpr std::string_view kDeadlineAssign = "--deadline=";
constexpr std::string_view kPort = "--port";
constexpr std::string_view kPackage = "--package";
constexpr std::string_view kCheck = "--check";
constexpr std::string_view kListPorts = "--list-ports";
constexpr std::string_view kHistoryUrl = "--history-url";
constexpr std::string_view kHistoryUrlAssign = "--history-url=";

// The source is named in the text, so the option and the environment variable can share one
// message.
std::string DeadlineError(std::string_view source, std::string_view value) {
  return std::string(source) + " wants a whole number of seconds from 1 to " +
         std::to_string(kMaxDeadlineSeconds) + ", not \"" + std::string(value) + "\"";
}

// The value of "--name VALUE" or "--name=VALUE" at args[i]; none when `arg`
// is not this option. A missing value sets `error`.
std::optional<std::string_view> OptionValue(const std::vector<std::string>& args, std::size_t& i,
                                            std::string_view name, std::string& error) {
  const std::string& arg = args[i];
  if (arg == name) {
    if (i + 1 < args.size()) return args[++i];
    error = std::string(name) + " wants a value";
    return std::string_view();
  }
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    return std::string_view(arg).substr(name.size() + 1);
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint16_t> ParsePackageNumber(std::string_view text) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  if (error != std::errc{} || stop != end || value == 0 || value > UINT16_MAX) return std::nullopt;
  return static_cast<uint16_t>(value);
}

std::optional<uint32_t> ParseDeadlineSeconds(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    // With digits alone left, from_chars below can fail only by overflow, as with 4294967296.
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, 10);
  if (error != std::errc{} || stop != end) return std::nullopt;  // too large for 32 bits
  if (value == 0 || value > kMaxDeadlineSeconds) return std::nullopt;
  return value;
}

DashOptions TakeDashOptions(const std::vector<std::string>& args, const char* deadlineVariable) {
  DashOptions options;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string arg(optionsEnded ? std::string_view(args[i]) : LongFormOf(args[i]));
    if (optionsEnded || !arg.starts_with(kDash)) {
      options.args.push_back(arg);
      continue;
    }
    if (arg == kDash) {
      optionsEnded = true;
    } else if (arg == kHelp) {
      options.help = true;
    } else if (arg == kList) {
      options.list = true;
    } else if (arg == kVersion) {
      options.version = true;
    } else if (arg == kJson) {
      options.json = true;
    } else if (arg == kCheck) {
      options.check = true;
    } else if (arg == kListPorts) {
      options.listPorts = true;
    } else if (const auto port = OptionValue(args, i, kPort, options.error)) {
      if (!options.error.empty()) return options;
      if (port->empty()) {
        options.error = "--port wants a device path (/dev/ttyUSB0) or a name COMn";
        return options;
      }
      options.port = std::string(*port);
    } else if (const auto number = OptionValue(args, i, kPackage, options.error)) {
      if (!options.error.empty()) return options;
      options.package = ParsePackageNumber(*number);
      if (!options.package) {
        options.error = "--package wants a package number as isp --list gives it, not \"" + std::string(*number) + "\"";
        return options;
      }
    } else if (arg == kDeadline || arg.starts_with(kDeadlineAssign)) {
      std::string_view value;
      if (arg == kDeadline) {
        if (i + 1 >= args.size()) {
          options.error = "--deadline wants a number of seconds";
          return options;
        }
        value = args[++i];
      } else {
        value = std::string_view(arg).substr(kDeadlineAssign.size());
      }
      options.deadlineSeconds = ParseDeadlineSeconds(value);
      if (!options.deadlineSeconds) {
        options.error = DeadlineError(kDeadline, value);
        return options;
      }
      options.deadlineFromOption = true;
    } else if (TakeOutputOption(arg, options.output, options.error)) {
      if (!options.error.empty()) return options;
    } else if (arg == kHistoryUrl || arg.starts_with(kHistoryUrlAssign)) {
      if (arg == kHistoryUrl) {
        if (i + 1 >= args.size()) {
          options.error = "--history-url wants a postgresql:// URL";
          return options;
        }
        options.historyUrl = args[++i];
      } else {
        options.historyUrl = arg.substr(kHistoryUrlAssign.size());
      }
    } else {
      options.error = "unknown option " + arg;
      return options;
    }
  }
  // The option wins over the environment; an empty variable is no deadline.
  if (!options.deadlineFromOption && deadlineVariable != nullptr && *deadlineVariable != '\0') {
    options.deadlineSeconds = ParseDeadlineSeconds(deadlineVariable);
    if (!options.deadlineSeconds) options.error = DeadlineError(kDeadlineVariable, deadlineVariable);
  }
  return options;
}

}  // namespace isp

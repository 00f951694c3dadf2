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
constexpr std::string_view kHistoryUrl = "--history-url";
constexpr std::string_view kHistoryUrlAssign = "--history-url=";

std::string DeadlineError(std::string_view source, std::string_view value) {
  return std::string(source) + " wants a whole number of seconds from 1 to " +
         std::to_string(kMaxDeadlineSeconds) + ", not \"" + std::string(value) + "\"";
}

}  // namespace

std::optional<uint32_t> ParseDeadlineSeconds(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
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
    const std::string& arg = args[i];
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

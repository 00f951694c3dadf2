// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// `isp --history [--json|--csv] [--history-url URL] [filters]`: the records
// of the station, or of the factory's server, newest first.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "history/history_filter.h"
#include "history/history_format.h"

namespace isp {

inline constexpr std::string_view kHistoryOption = "--history";
inline constexpr std::string_view kHistoryUrlOption = "--history-url";

// The exit status of a history that could not be read.
inline constexpr int kExitHistoryUnreadable = 1;

struct HistoryCommand {
  bool wanted = false;  // --history was given
  HistoryFilter filter;
  HistoryFormat format = HistoryFormat::Table;
  std::optional<std::string> url;  // --history-url
  std::string error;               // why the command line is refused
};

// Reads the command line of a listing; `wanted` stays false without --history.
HistoryCommand TakeHistoryCommand(const std::vector<std::string>& args);

// Lists; returns the process exit status.
int RunHistoryCommand(const HistoryCommand& command, const std::filesystem::path& stateFolder, std::ostream& out,
                      std::ostream& err);

}  // namespace isp

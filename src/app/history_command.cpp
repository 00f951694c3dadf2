// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/history_command.h"

#include <algorithm>
#include <ostream>

#include "app/dash_options.h"
#include "app/history_setup.h"

namespace isp {

HistoryCommand TakeHistoryCommand(const std::vector<std::string>& args) {
  HistoryCommand command;
  const auto end = std::find(args.begin(), args.end(), "--");
  command.wanted = std::find(args.begin(), end, kHistoryOption) != end;
  if (!command.wanted) return command;
  FilterParse parse = TakeHistoryFilters({args.begin(), end});
  command.filter = std::move(parse.filter);
  if (!parse.error.empty()) {
    command.error = parse.error;
    return command;
  }
  bool json = false, csv = false;
  for (std::size_t i = 0; i < parse.rest.size(); ++i) {
    const std::string& arg = parse.rest[i];
    if (arg == kHistoryOption) continue;
    if (arg == "--json") {
      json = true;
    } else if (arg == "--csv") {
      csv = true;
    } else if (arg == kHistoryUrlOption || arg.starts_with(std::string(kHistoryUrlOption) + "=")) {
      if (arg == kHistoryUrlOption) {
        if (i + 1 >= parse.rest.size()) {
          command.error = "--history-url wants a postgresql:// URL";
          return command;
        }
        command.url = parse.rest[++i];
      } else {
        command.url = arg.substr(kHistoryUrlOption.size() + 1);
      }
    } else {
      command.error = arg.starts_with("--") ? "--history does not take " + arg
                                            : "--history lists records and takes no port or mode word";
      return command;
    }
  }
  if (end != args.end()) command.error = "--history lists records and takes no port or mode word";
  if (json && csv) command.error = "--json and --csv cannot both be given";
  command.format = json ? HistoryFormat::JsonLines : csv ? HistoryFormat::Csv : HistoryFormat::Table;
  return command;
}

int RunHistoryCommand(const HistoryCommand& command, const std::filesystem::path& stateFolder, std::ostream& out,
                      std::ostream& err) {
  std::string error;
  const HistoryPlace place =
      ResolveHistoryPlace(stateFolder, command.url ? command.url->c_str() : nullptr, error);
  if (!error.empty()) {
    err << "isp: " << error << '\n';
    return kExitUsage;
  }
  if (!place.warning.empty()) {
    err << "isp: " << place.warning << '\n';
    return kExitHistoryUnreadable;
  }
  HistoryPrinter printer(out, command.format);
  const auto print = [&printer](const HistoryRecord& record) { printer.Print(record); };
  StoreResult listed;
  if (place.server) {
    std::unique_ptr<HistoryStore> server = ConnectorFor(place)(error);
    if (server == nullptr) {
      err << "isp: " << error << '\n';
      return kExitHistoryUnreadable;
    }
    listed = server->List(command.filter, print);
  } else {
    if (place.file.empty()) {
      err << "isp: neither XDG_STATE_HOME nor HOME names a folder; there is no history\n";
      return kExitHistoryUnreadable;
    }
    SqliteHistoryOptions options = place.stationOptions;
    options.create = false;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(place.file, ec))) {
      printer.Finish();
      return 0;
    }
    std::unique_ptr<SqliteHistoryStore> station = SqliteHistoryStore::Open(place.file, options, error);
    if (station == nullptr) {
      err << "isp: " << error << '\n';
      return kExitHistoryUnreadable;
    }
    listed = station->List(command.filter, print);
  }
  printer.Finish();
  if (!listed.ok) {
    err << "isp: " << listed.error << '\n';
    return kExitHistoryUnreadable;
  }
  return 0;
}

}  // namespace isp

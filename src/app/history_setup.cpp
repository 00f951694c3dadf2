// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/history_setup.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <random>

#include "app/dash_options.h"
#include "app/history_spool.h"

namespace isp {
namespace {

bool LoopbackOnly() {
  const char* value = std::getenv(kLoopbackOnlyVariable.data());
  return value != nullptr && std::string_view(value) == "1";
}

int BusyMs() {
  const char* value = std::getenv(kBusyVariable.data());
  if (value == nullptr || *value == '\0') return kHistoryBusyMs;
  const std::optional<uint32_t> ms = ParseDeadlineSeconds(value);  // a whole positive number
  return ms && *ms <= 60'000 ? static_cast<int>(*ms) : kHistoryBusyMs;
}

}  // namespace

HistoryPlace ResolveHistoryPlace(const std::filesystem::path& stateFolder, const char* urlOption, std::string& error) {
  HistoryPlace place;
  if (!stateFolder.empty()) place.file = stateFolder / kHistoryFileName;
  place.stationOptions.busyTimeoutMs = BusyMs();
  place.serverOptions.loopbackOnly = LoopbackOnly();
  const char* fromEnvironment = std::getenv(kHistoryUrlVariable.data());
  const bool fromOption = urlOption != nullptr;
  const char* text = fromOption ? urlOption : fromEnvironment;
  if (text == nullptr || *text == '\0') return place;
  HistoryUrlParse parse = ParseHistoryUrl(text);
  if (!parse.url) {
    const std::string why = parse.error + " (" + MaskedUrl(text) + ")";
    if (fromOption) {
      error = "--history-url: " + why;
    } else {
      place.warning = std::string(kHistoryUrlVariable) + ": " + why + "; records stay on this station";
    }
    return place;
  }
  place.server = std::move(parse.url);
  place.serverText = text;
  return place;
}

ServerConnector ConnectorFor(const HistoryPlace& place) {
  if (!place.server) return {};
  return [url = *place.server, options = place.serverOptions,
          shown = MaskedUrl(place.serverText)](std::string& error) -> std::unique_ptr<HistoryStore> {
    std::unique_ptr<HistoryStore> store = PostgresHistoryStore::Connect(url, options, error);
    if (store == nullptr) error += " (" + shown + ")";
    return store;
  };
}

RunHistory::RunHistory(HistoryPlace place, std::ostream& warnings) : place_(std::move(place)), warnings_(warnings) {
  if (!place_.warning.empty()) warnings_ << "isp: warning: " << place_.warning << '\n';
}

RunHistory::~RunHistory() = default;

void RunHistory::Keep(const HistoryRecord& record) {
  if (history_ == nullptr) {
    std::string error = "neither XDG_STATE_HOME nor HOME names a folder";
    if (!place_.file.empty()) station_ = SqliteHistoryStore::Open(place_.file, place_.stationOptions, error);
    history_ = std::make_unique<StationHistory>(station_.get(), error, ConnectorFor(place_));
  }
  const std::filesystem::path spool = place_.file.empty() ? std::filesystem::path() : place_.file.parent_path() / kSpoolName;
  // Records an earlier run could not keep go into the station's history
  // first; with a server they go on with this run's record.
  if (station_ != nullptr) {
    TakeSpooled(spool, [this](const HistoryRecord& waiting) {
      return (place_.server ? station_->RecordUnsent(waiting) : station_->Record(waiting)).ok;
    });
  }
  StationHistory::Kept kept = history_->Keep(record);
  if (!kept.somewhere && !spool.empty()) {
    const std::string spoolError = SpoolRecord(spool, record);
    if (spoolError.empty()) {
      constexpr std::string_view kNotKept = "the record of this cycle was not kept: ";
      if (kept.warning.starts_with(kNotKept)) kept.warning.erase(0, kNotKept.size());
      kept.warning += "; the record waits in " + spool.string() + " for the next run";
    } else {
      kept.warning += "; and " + spoolError;
    }
  }
  if (!kept.warning.empty()) warnings_ << "isp: warning: " << kept.warning << '\n';
}

std::string NewRecordId() {
  std::random_device source;
  constexpr char kDigits[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 4; ++i) {
    uint32_t word = source();
    for (int j = 0; j < 8; ++j, word >>= 4) id += kDigits[word & 15];
  }
  return id;
}

std::string StationName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "unknown";
  return name;
}

std::string UserName() {
  const passwd* entry = ::getpwuid(::geteuid());
  if (entry != nullptr && entry->pw_name != nullptr) return entry->pw_name;
  return "uid " + std::to_string(::geteuid());
}

}  // namespace isp

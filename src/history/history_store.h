// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The one seam between a run and its history: record a finished cycle, list
// records with filters. A store never throws and never blocks a run for long:
// a record it cannot keep comes back as an error text for one warning.

#include <cstdint>
#include <functional>
#include <string>

#include "history/history_filter.h"
#include "history/history_record.h"

namespace isp {

struct StoreResult {
  bool ok = true;
  std::string error;  // why not, for a person: "the history is locked by another process"
  static StoreResult Fail(std::string why) { return StoreResult{false, std::move(why)}; }
};

class HistoryStore {
 public:
  virtual ~HistoryStore() = default;
  // Keeps `record`; a record whose id the store already holds is kept once.
  virtual StoreResult Record(const HistoryRecord& record) = 0;
  // Hands the records that pass `filter` to `each`, newest first (by end time).
  virtual StoreResult List(const HistoryFilter& filter, const std::function<void(const HistoryRecord&)>& each) = 0;
};

// A station's own history, which also keeps the records its factory server
// has not taken yet.
class StationHistoryStore : public HistoryStore {
 public:
  // Keeps `record` and notes it as not yet sent.
  virtual StoreResult RecordUnsent(const HistoryRecord& record) = 0;
  // The records not yet sent, oldest first.
  virtual StoreResult Unsent(const std::function<void(const HistoryRecord&)>& each) = 0;
  virtual StoreResult MarkSent(const std::string& recordId) = 0;
};

}  // namespace isp

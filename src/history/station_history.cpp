// SPDX-License-Identifier: GPL-2.0-or-later
#include "history/station_history.h"

namespace isp {
namespace {

std::string Waiting(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " record waits" : " records wait") +
         " on this station for the next run";
}

}  // namespace

std::string StationHistory::SendUnsent(HistoryStore& server, std::size_t& left) {
  std::string error;
  left = 0;
  const StoreResult read = station_->Unsent([&](const HistoryRecord& record) {
    if (!error.empty()) {
      ++left;
      return;
    }
    StoreResult sent = server.Record(record);
    if (sent.ok) sent = station_->MarkSent(record.recordId);
    if (!sent.ok) {
      error = sent.error;
      ++left;
    }
  });
  if (!read.ok) return read.error;
  return error;
}

StationHistory::Kept StationHistory::Keep(const HistoryRecord& record) {
  if (!server_) {
    if (station_ == nullptr) return {false, "the record of this cycle was not kept: " + stationError_};
    const StoreResult kept = station_->Record(record);
    if (kept.ok) return {};
    return {false, "the record of this cycle was not kept: " + kept.error};
  }
  // With a server the station's history is the queue: the record is safe
  // there before the server is asked.
  StoreResult queued = station_ != nullptr ? station_->RecordUnsent(record) : StoreResult::Fail(stationError_);
  std::string error;
  std::unique_ptr<HistoryStore> server = server_(error);
  if (server == nullptr) {
    if (!queued.ok) return {false, "the record of this cycle was not kept: " + error + "; and " + queued.error};
    std::size_t waiting = 0;
    station_->Unsent([&waiting](const HistoryRecord&) { ++waiting; });
    return {true, error + "; " + Waiting(waiting)};
  }
  if (!queued.ok) {
    // The server alone then: the record still arrives.
    const StoreResult sent = server->Record(record);
    if (!sent.ok) return {false, "the record of this cycle was not kept: " + sent.error + "; and " + queued.error};
    return {true, "the record of this cycle went to the server only: " + queued.error};
  }
  std::size_t left = 0;
  error = SendUnsent(*server, left);
  if (error.empty()) return {};
  return {true, error + "; " + Waiting(left)};
}

}  // namespace isp

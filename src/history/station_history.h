// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where a finished cycle's record goes: into the station's own history, and,
// for a factory, on to its server. A record the server cannot take now stays
// in the station's history, noted as unsent, and goes with the next record;
// the server keeps a record once however often it is sent. Whatever fails
// comes back as one warning line; the run goes on.

#include <functional>
#include <memory>
#include <string>

#include "history/history_store.h"

namespace isp {

// Opens the connection to the server when a record is to be sent; null with
// `error` set when it cannot.
using ServerConnector = std::function<std::unique_ptr<HistoryStore>(std::string& error)>;

class StationHistory {
 public:
  // `station`: null when the station's history could not be opened
  // (`stationError` says why); `server`: empty without a factory server.
  StationHistory(StationHistoryStore* station, std::string stationError, ServerConnector server)
      : station_(station), stationError_(std::move(stationError)), server_(std::move(server)) {}

  struct Kept {
    bool somewhere = true;  // false: neither the station nor the server took it
    std::string warning;    // empty when all went well, else the one line to show
  };
  Kept Keep(const HistoryRecord& record);

 private:
  std::string SendUnsent(HistoryStore& server, std::size_t& left);

  StationHistoryStore* station_;
  std::string stationError_;
  ServerConnector server_;
};

}  // namespace isp

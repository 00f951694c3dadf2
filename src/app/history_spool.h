// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A record that no history could take (the station's file locked past its
// wait, damaged, or in a folder it cannot write) waits as one JSON line in a
// file beside it, and goes into the history with the next run's record.

#include <filesystem>
#include <functional>
#include <string>

#include "history/history_record.h"

namespace isp {

inline constexpr std::string_view kSpoolName = "history.unsaved.jsonl";

// Appends the record as one line (one write, so runs never mix their lines).
// Empty when it is written, else why not.
std::string SpoolRecord(const std::filesystem::path& spool, const HistoryRecord& record);

// Hands each waiting record to `keep`; those it could not keep wait on. The
// file is moved aside first, so two runs never take the same lines.
void TakeSpooled(const std::filesystem::path& spool, const std::function<bool(const HistoryRecord&)>& keep);

}  // namespace isp

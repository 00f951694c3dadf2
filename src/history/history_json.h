// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A record as one JSON object with every column: the listing's JSON Lines,
// and the form a record waits in when no history could take it.

#include <optional>
#include <string>
#include <string_view>

#include "history/history_record.h"

namespace isp {

std::string RecordJson(const HistoryRecord& record);

// None for a line that is not such an object (a cut-off line, another file).
std::optional<HistoryRecord> RecordFromJson(std::string_view line);

}  // namespace isp

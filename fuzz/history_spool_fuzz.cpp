// SPDX-License-Identifier: GPL-2.0-or-later
// A line of the file where records wait when no history could take them: a
// line the tool wrote comes back as it went; anything else is dropped, never
// half taken. Input: the line.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "history/history_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace isp;
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::optional<HistoryRecord> record = RecordFromJson(line);
  if (!record) return 0;
  fuzz::Require(!record->recordId.empty(), "a record without an id was taken", line);
  const std::string again = RecordJson(*record);
  const std::optional<HistoryRecord> back = RecordFromJson(again);
  fuzz::Require(back.has_value(), "a record's own line is not read back", again);
  fuzz::Require(RecordJson(*back) == again, "a record changes on its way through its line", again);
  fuzz::Require(again.find('\n') == std::string::npos, "a record's line holds a line break", again);
  return 0;
}

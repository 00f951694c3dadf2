// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// `isp --history` output: a table for a person at a terminal, JSON Lines
// (every column, one object per record) or CSV (every column, a heading line
// first) for a script or an audit.

#include <iosfwd>

#include "history/history_record.h"

namespace isp {

enum class HistoryFormat { Table, JsonLines, Csv };

class HistoryPrinter {
 public:
  HistoryPrinter(std::ostream& out, HistoryFormat format) : out_(out), format_(format) {}
  void Print(const HistoryRecord& record);
  // After the last record: the table's "no records" line.
  void Finish();
  std::size_t Count() const { return count_; }

 private:
  std::ostream& out_;
  HistoryFormat format_;
  std::size_t count_ = 0;
};

}  // namespace isp

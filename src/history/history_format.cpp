// SPDX-License-Identifier: GPL-2.0-or-later
#include "history/history_format.h"

#include <array>
#include <ostream>
#include <string>

#include "history/history_columns.h"
#include "history/history_json.h"

namespace isp {
namespace {

// Texts from devices may hold control bytes: a line stays one line.
std::string Tame(std::string_view text) {
  std::string out;
  for (char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
  return out;
}

// A spreadsheet takes a field starting with = + - @ as a formula: such a
// field gets a leading quote, as audit exports usually do.
std::string CsvField(std::string_view text) {
  std::string field = Tame(text);
  if (!field.empty() && (field[0] == '=' || field[0] == '+' || field[0] == '-' || field[0] == '@')) {
    field.insert(field.begin(), '\'');
  }
  if (field.find_first_of(",\"") == std::string::npos) return field;
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string FieldText(const HistoryRecord& record, const HistoryColumn& column) {
  return std::visit(
      [&](auto member) -> std::string {
        if constexpr (std::is_same_v<decltype(member), int64_t HistoryRecord::*>) {
          return std::to_string(record.*member);
        } else {
          return record.*member;
        }
      },
      column.member);
}

struct TableColumn {
  std::string_view heading;
  std::size_t width;
  std::string (*text)(const HistoryRecord&);
};

std::string Seconds(int64_t ms) { return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) + " s"; }

// The ended time without its milliseconds: "2027-01-03 21:42:05".
std::string Ended(const HistoryRecord& r) {
  std::string text = r.endedAt.substr(0, 19);
  if (text.size() > 10) text[10] = ' ';
  return text;
}

const std::array<TableColumn, 9> kTable = {{
    {"ended (UTC)", 19, Ended},
    {"station", 12, [](const HistoryRecord& r) { return r.station; }},
    {"port", 8, [](const HistoryRecord& r) { return r.port; }},
    {"type", 5, [](const HistoryRecord& r) { return std::to_string(r.deviceType); }},
    {"serial", 12, [](const HistoryRecord& r) { return r.serialNumber.empty() ? std::string("-") : r.serialNumber; }},
    {"before", 30, [](const HistoryRecord& r) { return r.versionBefore; }},
    {"package", 10, [](const HistoryRecord& r) { return r.packageVersion + (r.checkOnly ? " (check)" : ""); }},
    {"result", 6, [](const HistoryRecord& r) { return r.result; }},
    {"time", 7, [](const HistoryRecord& r) { return Seconds(r.durationMs); }},
}};

std::string Padded(std::string text, std::size_t width) {
  text = Tame(text);
  if (text.size() > width) return text.substr(0, width - 1) + "~";
  text.resize(width, ' ');
  return text;
}

}  // namespace

void HistoryPrinter::Print(const HistoryRecord& record) {
  const bool first = count_++ == 0;
  switch (format_) {
    case HistoryFormat::JsonLines:
      out_ << RecordJson(record) << '\n';
      return;
    case HistoryFormat::Csv: {
      std::string text;
      if (first) {
        for (const HistoryColumn& column : kHistoryColumns) {
          if (!text.empty()) text += ',';
          text += column.name;
        }
        text += "\r\n";
      }
      bool start = true;
      for (const HistoryColumn& column : kHistoryColumns) {
        if (!start) text += ',';
        start = false;
        text += CsvField(FieldText(record, column));
      }
      out_ << text << "\r\n";
      return;
    }
    case HistoryFormat::Table: {
      std::string text;
      if (first) {
        for (const TableColumn& column : kTable) text += Padded(std::string(column.heading), column.width) + "  ";
        while (text.ends_with(' ')) text.pop_back();
        text += '\n';
      }
      std::string line;
      for (const TableColumn& column : kTable) line += Padded(column.text(record), column.width) + "  ";
      while (line.ends_with(' ')) line.pop_back();
      if (record.result == "failed" && !record.failedStep.empty()) line += "\n    " + Tame(record.failedStep);
      out_ << text << line << '\n';
      return;
    }
  }
}

void HistoryPrinter::Finish() {
  if (format_ == HistoryFormat::Table && count_ == 0) out_ << "No records.\n";
  out_ << std::flush;
}

}  // namespace isp

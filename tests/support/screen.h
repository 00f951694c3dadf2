// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a terminal shows after it was sent some text: carriage returns go
// back to the line's start, "ESC [ K" clears the rest of the line, colour
// sequences take no room (or are kept, when asked).

#include <string>
#include <string_view>
#include <vector>

namespace isp::test {

inline std::vector<std::string> ScreenLines(std::string_view text, bool keepColour = false) {
  std::vector<std::string> lines(1);
  std::size_t column = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::string& line = lines.back();
    const char c = text[i];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (c == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      const std::size_t end = text.find_first_of("Km", i + 2);
      if (end == std::string_view::npos) break;
      if (text[end] == 'K') {
        line.resize(std::min(line.size(), column));
      } else if (keepColour) {
        line.insert(column, text.substr(i, end + 1 - i));
        column += end + 1 - i;
      }
      i = end;
    } else {
      if (column < line.size()) {
        line[column] = c;
      } else {
        line.push_back(c);
      }
      ++column;
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace isp::test

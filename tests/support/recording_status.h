// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A status panel for tests: keeps the step lines with their results as text.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/status_sink.h"

namespace isp::test {

class RecordingStatus : public StatusSink {
 public:
  struct Line {
    std::string text;
    std::string result;
    uint8_t attributes = 0;
    uint32_t progressDone = 0;
    uint32_t progressTotal = 0;
  };

  void Clear() override {
    lines.clear();
    if (panel) panel->Clear();
  }
  void Add(std::string_view text) override {
    lines.push_back(Line{std::string(text), {}, 0, 0, 0});
    if (panel) panel->Add(text);
    if (onAdd) onAdd(text);
  }
  void Status(std::string_view text, int minWidth, uint8_t attributes) override {
    if (panel) panel->Status(text, minWidth, attributes);
    if (lines.empty()) lines.emplace_back();
    lines.back().result = text;
    lines.back().attributes = attributes;
  }
  void Progress(uint32_t done, uint32_t total, uint32_t step) override {
    if (panel) panel->Progress(done, total, step);
    if (lines.empty()) lines.emplace_back();
    lines.back().progressDone = done;
    lines.back().progressTotal = total;
    ++progressCalls;
  }
  void Title(std::string_view text) override { title = text; }

  // Whether a line reads `text` with the result `result` (any result when empty).
  bool HasLine(std::string_view text, std::string_view result = {}) const {
    for (const auto& line : lines) {
      if (line.text == text && (result.empty() || line.result == result)) return true;
    }
    return false;
  }
  // Every line as "text | result", for failure messages.
  std::string Transcript() const {
    std::string all;
    for (const auto& line : lines) all += line.text + " | " + line.result + "\n";
    return all;
  }

  std::vector<Line> lines;
  std::string title;
  // Called with every new step line, e.g. to act as the operator who reads it.
  std::function<void(std::string_view)> onAdd;
  uint32_t progressCalls = 0;
  // A panel that gets every call too, to see the lines as the window lays them out.
  StatusSink* panel = nullptr;
};

}  // namespace isp::test

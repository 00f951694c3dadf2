// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The status panel as a grid of character cells: one line per step, its result
// flush right, a percentage on the running line, and the application title kept
// in step with it. Drawing is the widget's job; it reads everything back from here.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/status_sink.h"

namespace isp {

// The panel's size when no form places it.
inline constexpr int kDefaultPanelWidth = 672;
inline constexpr int kDefaultPanelHeight = 208;
inline constexpr int kMaxPanelColumns = 255;
inline constexpr int kMaxPanelRows = 256;
// Longest text the panel takes in one call.
inline constexpr std::size_t kMaxPanelText = 255;

// Pixel sizes the widget measures: the control, and the text " " in the panel font.
struct PanelGeometry {
  int controlWidth = kDefaultPanelWidth;
  int controlHeight = kDefaultPanelHeight;
  int cellWidth = 0;
  int lineHeight = 0;
};

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// Colour of the shading over the unfinished part: (7 x face + text) / 8 per channel.
Rgb PanelShadeColour(Rgb face, Rgb text);
// Colour of a cell: the text colour when no colour bit is set, else the OR of the
// chosen components, which are darker on a bright face so they stay readable.
Rgb AttributeColour(uint8_t attribute, Rgb face, Rgb text);
bool AttributeBold(uint8_t attribute);

// The running step of the current line. While `shaded`, the widget darkens the
// pixel rows top..bottom (inclusive) from x = left up to x = right; left == right
// at 100 percent, so nothing is shaded then.
struct LineProgress {
  int lastPercent = -100;  // last percentage drawn; -100 after every new line
  bool shaded = false;     // a percentage stands on the line and its bar is shown
  int line = 0;            // 1-based row of the bar
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
};

class StatusGrid : public StatusSink {
 public:
  // Receives each finished step as "text ... result", or the text alone for a step
  // that got no result, for plain-text runs without a window.
  using EchoSink = std::function<void(std::string_view line)>;

  explicit StatusGrid(PanelGeometry geometry = {});

  // The new sizes take effect at the next Clear, as after a font change.
  void SetGeometry(PanelGeometry geometry) { pendingGeometry_ = geometry; }
  void SetEchoSink(EchoSink sink) { echo_ = std::move(sink); }
  // Hands the step still waiting for its result to the echo (end of a run).
  void FlushEcho();

  void Clear() override;
  void Add(std::string_view text) override;
  void Status(std::string_view text, int minWidth, uint8_t attributes) override;
  void Progress(uint32_t done, uint32_t total, uint32_t step) override;
  // Sets the main window caption; the application title becomes the caption alone.
  void Title(std::string_view text) override;

  // Percentage for done / total, or done itself when total is 0, clamped to 0..100.
  static int PercentDone(int64_t done, int64_t total);

  // Read-back. Rows and columns are numbered from 1, as the current line is.
  const PanelGeometry& Geometry() const { return geometry_; }
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  int CurrentLine() const { return currentLine_; }
  std::vector<std::string> Lines() const;
  uint8_t CellAttribute(int line, int column) const;
  LineProgress CurrentProgress() const { return progress_; }
  const std::string& Caption() const { return caption_; }
  const std::string& ApplicationTitle() const { return applicationTitle_; }

 private:
  struct Line {
    std::string text;
    std::array<uint8_t, kMaxPanelColumns + 1> attributes{};
  };

  Line& Current() { return lines_[static_cast<std::size_t>(currentLine_ - 1)]; }
  void MoveToNewLine();
  // Replaces the end of the current line with `tail`, keeping the line's length.
  void WriteLineEnd(std::string_view tail);
  void SetTitleWithStep(std::string_view stepText);
  void Echo(std::string_view line) const;

  PanelGeometry geometry_;
  PanelGeometry pendingGeometry_;
  int columns_ = 0;
  int rows_ = 0;
  int currentLine_ = 0;
  LineProgress progress_;
  std::vector<Line> lines_;
  std::string caption_;
  std::string applicationTitle_;

  EchoSink echo_;
  std::string echoStep_;     // text of the step last started
  bool hasStep_ = false;     // a step was started since the last Clear
  bool echoPending_ = false; // that step has not been echoed yet
};

}  // namespace isp

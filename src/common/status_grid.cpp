// SPDX-License-Identifier: GPL-2.0-or-later
#include "common/status_grid.h"

#include <algorithm>
#include <utility>

namespace isp {
namespace {

// Faces brighter than this get the darker colour components.
constexpr int kBrightFaceSum = 672;
constexpr uint8_t kPureComponent = 0xFF;
constexpr uint8_t kDarkComponent = 0xD0;
constexpr uint8_t kColourBits = kAttrRed | kAttrGreen | kAttrBlue;

std::string_view Cut(std::string_view text, std::size_t length) {
  return text.substr(0, std::min(text.size(), length));
}

std::string_view CutBeforeColon(std::string_view text) { return text.substr(0, text.find(':')); }

std::string_view TrimRight(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

std::string_view Trim(std::string_view text) {
  text = TrimRight(text);
  // substr throws on a start past the end, so the npos found in a blank text is limited to its
  // size, here 0.
  return text.substr(std::min(text.size(), text.find_first_not_of(' ')));
}

// Rounds down: face 255 and text 0 give 1785 >> 3 = 223.
uint8_t ShadeChannel(uint8_t face, uint8_t text) {
  return static_cast<uint8_t>((7 * face + text) >> 3);
}

// Cells that fit in `pixels`, or none when the cell has no size.
int CellsThatFit(int pixels, int cellSize, int limit) {
  if (cellSize <= 0 || pixels <= 0) return 0;
  return std::min(pixels / cellSize, limit);
}

}  // namespace

Rgb PanelShadeColour(Rgb face, Rgb text) {
  return {ShadeChannel(face.red, text.red), ShadeChannel(face.green, text.green),
          ShadeChannel(face.blue, text.blue)};
}

Rgb AttributeColour(uint8_t attribute, Rgb face, Rgb text) {
  if ((attribute & kColourBits) == 0) return text;
  const int brightness = face.red + face.green + face.blue;
  // The limit itself still counts as not bright: a face of 224, 224, 224 sums to 672 and gets
  // 0xFF.
  const uint8_t level = brightness <= kBrightFaceSum ? kPureComponent : kDarkComponent;
  const auto component = [&](uint8_t bit) -> uint8_t { return (attribute & bit) != 0 ? level : 0; };
  return {component(kAttrRed), component(kAttrGreen), component(kAttrBlue)};
}

bool AttributeBold(uint8_t attribute) { return (attribute & kAttrBold) != 0; }

StatusGrid::StatusGrid(PanelGeometry geometry) : pendingGeometry_(geometry) { Clear(); }

int StatusGrid::PercentDone(int64_t done, int64_t total) {
  const int64_t percent = total == 0 ? done : done * 100 / total;
  return static_cast<int>(std::clamp<int64_t>(percent, 0, 100));
}

void StatusGrid::Clear() {
  FlushEcho();
  hasStep_ = false;
  geometry_ = pendingGeometry_;
  // Only whole cells count: 672 pixels at a cell width of 8 give 84 columns. A cell width still at
  // 0 gives no columns.
  columns_ = CellsThatFit(geometry_.controlWidth, geometry_.cellWidth, kMaxPanelColumns);
  rows_ = CellsThatFit(geometry_.controlHeight, geometry_.lineHeight, kMaxPanelRows);
  lines_.assign(static_cast<std::size_t>(rows_), Line{});
  currentLine_ = 0;
  progress_ = {};
}

void StatusGrid::MoveToNewLine() {
  if (currentLine_ < rows_) {
    ++currentLine_;
  } else {
    // On a full panel the top line moves to the bottom, where Add overwrites its text and
    // attributes; currentLine_ stays at rows_.
    std::rotate(lines_.begin(), lines_.begin() + 1, lines_.end());
  }
}

void StatusGrid::Add(std::string_view text) {
  text = Cut(text, kMaxPanelText);
  // Must run before echoStep_ is overwritten, or a step that got no result would never be echoed.
  FlushEcho();
  echoStep_ = text;
  hasStep_ = true;
  echoPending_ = true;

  std::string padded(text);
  // The padding gives each started line exactly columns_ characters, the length WriteLineEnd and
  // Progress rely on.
  if (padded.size() < static_cast<std::size_t>(columns_)) padded.resize(static_cast<std::size_t>(columns_), ' ');
  if (rows_ > 0) {
    MoveToNewLine();
    Line& line = Current();
    line.text = padded.substr(0, static_cast<std::size_t>(columns_));
    line.attributes.fill(0);
  }
  // Puts lastPercent back to -100, so the first Progress call draws even 0 percent for any `step`
  // up to 100.
  progress_ = {};
  progress_.line = currentLine_;
  SetTitleWithStep(padded);
}

void StatusGrid::Status(std::string_view text, int minWidth, uint8_t attributes) {
  // Comes before the check for a current line, so the echo gets results even when the panel has no
  // rows.
  if (hasStep_) {
    const std::string_view result = Trim(Cut(text, kMaxPanelText));
    const std::string_view step = TrimRight(echoStep_);
    Echo(result.empty() ? std::string(step) : std::string(step) + " ... " + std::string(result));
    echoPending_ = false;
  }
  if (currentLine_ == 0) return;

  const auto columns = static_cast<std::size_t>(columns_);
  std::string result(Cut(text, columns));
  const auto fieldWidth = std::min(columns, static_cast<std::size_t>(std::max(minWidth, 0)));
  if (result.size() < fieldWidth) result.insert(0, fieldWidth - result.size(), ' ');
  // Keep the result two spaces clear of the step text unless it fills the line.
  while (result.size() < columns && !result.starts_with("  ")) result.insert(0, 1, ' ');

  WriteLineEnd(result);
  // Attribute index 0 is unused, hence the + 1. With 20 columns, "OK" and minWidth 6, the result
  // is 6 cells wide and columns 15 to 20 take the attributes, leading spaces included.
  auto& cells = Current().attributes;
  std::fill(cells.begin() + static_cast<std::ptrdiff_t>(columns - result.size() + 1),
            cells.begin() + static_cast<std::ptrdiff_t>(columns + 1), attributes);
  // The line is drawn afresh cell by cell, which covers the bar.
  progress_.shaded = false;
  applicationTitle_ = caption_;
}

void StatusGrid::Progress(uint32_t done, uint32_t total, uint32_t step) {
  if (currentLine_ == 0) return;
  const int percent = PercentDone(done, total);
  // With 10 percent drawn and a `step` of 5, 14 is skipped and 15 is drawn; a falling percentage
  // is skipped as well.
  if (int64_t{percent} - progress_.lastPercent < int64_t{step}) return;
  progress_.lastPercent = percent;

  const std::string percentText(Cut(std::to_string(percent) + "%", static_cast<std::size_t>(columns_)));
  WriteLineEnd(percentText);

  const int rowTop = (currentLine_ - 1) * geometry_.lineHeight;
  progress_.shaded = true;
  progress_.line = currentLine_;
  // At 25 percent of 672 pixels the shading starts at x = 168. The product is 64-bit so that it
  // cannot overflow.
  progress_.left = static_cast<int>(int64_t{geometry_.controlWidth} * percent / 100);
  progress_.right = geometry_.controlWidth;
  progress_.top = rowTop + 1;
  progress_.bottom = rowTop + geometry_.lineHeight - 2;

  const std::string& lineText = Current().text;
  // The percentage just written at the line's end is left out, as it already leads the title.
  const std::string titleStep = percentText + " - " + lineText.substr(0, lineText.size() - percentText.size());
  applicationTitle_ = caption_ + " - " + std::string(CutBeforeColon(titleStep));
}

void StatusGrid::Title(std::string_view text) {
  caption_ = text;
  applicationTitle_ = caption_;
}

void StatusGrid::FlushEcho() {
  if (!echoPending_) return;
  echoPending_ = false;
  Echo(TrimRight(echoStep_));
}

std::vector<std::string> StatusGrid::Lines() const {
  std::vector<std::string> texts;
  texts.reserve(lines_.size());
  for (const Line& line : lines_) texts.push_back(line.text);
  return texts;
}

uint8_t StatusGrid::CellAttribute(int line, int column) const {
  if (line < 1 || line > rows_ || column < 1 || column > kMaxPanelColumns) return 0;
  return lines_[static_cast<std::size_t>(line - 1)].attributes[static_cast<std::size_t>(column)];
}

void StatusGrid::WriteLineEnd(std::string_view tail) {
  const auto columns = static_cast<std::size_t>(columns_);
  const std::size_t keep = columns - std::min(columns, tail.size());
  std::string& text = Current().text;
  text.resize(keep, ' ');
  text += Cut(tail, columns);
}

void StatusGrid::SetTitleWithStep(std::string_view stepText) {
  applicationTitle_ = caption_ + " - " + std::string(CutBeforeColon(stepText));
}

void StatusGrid::Echo(std::string_view line) const {
  // Calling an empty std::function throws, so without a sink the line is dropped.
  if (echo_) echo_(line);
}

}  // namespace isp

// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/terminal_status.h"

#include <array>
#include <ostream>

#include "app/failure_report.h"
#include "app/progress_line.h"
#include "common/status_grid.h"

namespace isp {
namespace {

constexpr std::string_view kEraseLine = "\r\x1b[K";
constexpr std::string_view kNotePrefix = "isp: ";
constexpr uint8_t kColourBits = kAttrRed | kAttrGreen | kAttrBlue;

// The terminal's colours are numbered as the panel's bits: red 1, green 2,
// blue 4, so yellow 3 and white 7 come out as on the panel.
constexpr std::array<std::string_view, 8> kColourCodes = {"", "31", "32", "33", "34", "35", "36", "37"};

// Results that end a run without a colour of their own.
constexpr std::array<std::string_view, 1> kOutcomeWords = {"the same"};

std::string_view TrimLeft(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string_view ParityWord(Parity parity) {
  switch (parity) {
    case Parity::None: return "no parity";
    case Parity::Even: return "even parity";
    case Parity::Odd: return "odd parity";
  }
  return "no parity";
}

}  // namespace

std::string ColourStart(uint8_t attributes) {
  const std::string_view colour = kColourCodes[attributes & kColourBits];
  const bool bold = (attributes & kAttrBold) != 0;
  if (colour.empty() && !bold) return {};
  std::string sequence = "\x1b[";
  if (bold) sequence += colour.empty() ? "1" : "1;";
  sequence += colour;
  return sequence + "m";
}

bool ShownWhenQuiet(std::string_view step, std::string_view result, uint8_t attributes) {
  if (FailedResult(result, attributes) || (attributes & kAttrGreen) != 0) return true;
  if (TrimRight(step).empty() && !result.empty()) return true;
  for (std::string_view word : kOutcomeWords) {
    if (result == word) return true;
  }
  return false;
}

TerminalStatus::TerminalStatus(StatusSink& panel, TerminalSetup setup)
    : panel_(panel), setup_(std::move(setup)), meter_(setup_.sources) {}

std::size_t TerminalStatus::Columns() const {
  const std::size_t columns = setup_.columns ? setup_.columns() : 0;
  return columns == 0 ? kDefaultTerminalColumns : columns;
}

void TerminalStatus::EraseLiveLine() {
  if (!liveShown_) return;
  liveShown_ = false;
  setup_.out << kEraseLine;
}

void TerminalStatus::WriteFinished(std::string_view result, uint8_t attributes) {
  if (!setup_.writes) return;
  EraseLiveLine();
  const std::string_view step = TrimRight(step_);
  if (setup_.output.verbosity == Verbosity::Quiet && !ShownWhenQuiet(step, result, attributes)) return;
  std::ostream& out = setup_.out;
  out << step;
  if (!result.empty()) {
    out << " ... ";
    const std::string colour = setup_.output.color ? ColourStart(attributes) : std::string();
    if (colour.empty()) {
      out << result;
    } else {
      out << colour << result << kColourEnd;
    }
  }
  out << std::endl;
}

void TerminalStatus::Flush() {
  if (!pending_) return;
  pending_ = false;
  WriteFinished({}, 0);
}

void TerminalStatus::Clear() {
  Flush();
  hasStep_ = false;
  panel_.Clear();
}

void TerminalStatus::Add(std::string_view text) {
  Flush();
  step_ = text.substr(0, kMaxPanelText);
  hasStep_ = true;
  pending_ = true;
  lastDrawTick_.reset();
  lastDrawn_.clear();
  meter_.Start();
  panel_.Add(text);
}

void TerminalStatus::Status(std::string_view text, int minWidth, uint8_t attributes) {
  // A second result on the same line is written again, as the panel shows it.
  if (hasStep_) {
    pending_ = false;
    WriteFinished(TrimRight(TrimLeft(text.substr(0, kMaxPanelText))), attributes);
  }
  panel_.Status(text, minWidth, attributes);
}

void TerminalStatus::Progress(uint32_t done, uint32_t total, uint32_t step) {
  panel_.Progress(done, total, step);
  if (!setup_.writes || !setup_.output.liveProgress || !pending_) return;
  const uint32_t now = meter_.Now();
  if (lastDrawTick_ && now - *lastDrawTick_ < kRedrawIntervalMs) return;
  // One column stays free: a line that fills the terminal would wrap.
  const std::string line = ProgressLine(TrimRight(step_), meter_.Figures(done, total), Columns() - 1);
  lastDrawTick_ = now;
  if (line == lastDrawn_ && liveShown_) return;
  lastDrawn_ = line;
  setup_.out << '\r' << line << "\x1b[K" << std::flush;
  liveShown_ = true;
  ++redraws_;
}

void TerminalStatus::Note(std::string_view text) {
  if (!setup_.writes || setup_.output.verbosity != Verbosity::Verbose) return;
  // The note takes the running line's place; the next redraw brings it back.
  if (liveShown_) {
    EraseLiveLine();
    setup_.out << std::flush;
    lastDrawn_.clear();
    lastDrawTick_.reset();
  }
  setup_.err << kNotePrefix;
  if (pending_ && !TrimRight(step_).empty()) setup_.err << TrimRight(step_) << ": ";
  setup_.err << text << std::endl;
}

void TerminalStatus::RateChanged(const SerialSettings& settings) {
  if (lastSettings_ == settings) return;
  lastSettings_ = settings;
  Note("the line runs at " + std::to_string(settings.baud) + " bit/s, " + std::string(ParityWord(settings.parity)));
}

void TerminalStatus::KeyExchanged(int round, bool acknowledged) {
  Note("key exchange, round " + std::to_string(round) + ": " + (acknowledged ? "acknowledged" : "no acknowledgement"));
}

void TerminalStatus::Retried(std::string_view what, int attempt) {
  Note("attempt " + std::to_string(attempt) + " for " + std::string(what));
}

void TerminalStatus::TimedOut(std::string_view awaited) { Note("time-out waiting for " + std::string(awaited)); }

}  // namespace isp

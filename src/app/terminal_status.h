// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The status panel as a run without a window shows it: every call goes on to
// the panel, and each finished step becomes one line, "Step ... result". On a
// terminal the running step is redrawn in place with its progress (at most
// ten times a second) and the result takes its colour from its attributes;
// once the step ends, the line is the same as in a pipe. Verbose runs also
// tell what the link does, on standard error.

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "app/output_options.h"
#include "app/step_meter.h"
#include "host/serial_device.h"
#include "host/status_sink.h"
#include "link/link_observer.h"

namespace isp {

// The running line is redrawn at most this often.
inline constexpr uint32_t kRedrawIntervalMs = 100;
// Columns assumed when the terminal does not say.
inline constexpr std::size_t kDefaultTerminalColumns = 80;

struct TerminalSetup {
  std::ostream& out;        // the step lines
  std::ostream& err;        // the verbose notes
  bool writes = true;       // false: the window shows the run; nothing is written
  TerminalOutput output;
  MeterSources sources;
  std::function<std::size_t()> columns;  // the terminal's width; empty: kDefaultTerminalColumns
};

// The escape sequence that gives a result its colour; empty for plain.
std::string ColourStart(uint8_t attributes);
inline constexpr std::string_view kColourEnd = "\x1b[0m";

// Whether a quiet run shows this finished line: a failure, a success or
// another line that says how the run ended.
bool ShownWhenQuiet(std::string_view step, std::string_view result, uint8_t attributes);

class TerminalStatus : public StatusSink, public LinkObserver {
 public:
  TerminalStatus(StatusSink& panel, TerminalSetup setup);

  void Clear() override;
  void Add(std::string_view text) override;
  void Status(std::string_view text, int minWidth, uint8_t attributes) override;
  void Progress(uint32_t done, uint32_t total, uint32_t step) override;
  void Title(std::string_view text) override { panel_.Title(text); }

  // Writes the step still waiting for its result (end of a run).
  void Flush();

  // Verbose notes.
  void RateChanged(const SerialSettings& settings);
  void KeyExchanged(int round, bool acknowledged) override;
  void Retried(std::string_view what, int attempt) override;
  void TimedOut(std::string_view awaited) override;

  // How often the running line was drawn.
  uint64_t Redraws() const { return redraws_; }

 private:
  void WriteFinished(std::string_view result, uint8_t attributes);
  void EraseLiveLine();
  void Note(std::string_view text);
  std::size_t Columns() const;

  StatusSink& panel_;
  TerminalSetup setup_;
  StepMeter meter_;
  std::string step_;
  bool hasStep_ = false;  // a step was started since the last Clear
  bool pending_ = false;  // it has not been written yet
  bool liveShown_ = false;
  std::optional<uint32_t> lastDrawTick_;
  std::string lastDrawn_;
  uint64_t redraws_ = 0;
  std::optional<SerialSettings> lastSettings_;
};

}  // namespace isp

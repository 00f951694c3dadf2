// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How a run without a window speaks to the terminal: the live progress line,
// colour, and how much it says (--progress, --color, -q/--quiet,
// -v/--verbose), and what they come to for a given standard output.

#include <optional>
#include <string>
#include <string_view>

namespace isp {

enum class When { Auto, Always, Never };

enum class Verbosity { Quiet, Normal, Verbose };

struct OutputOptions {
  When progress = When::Auto;
  When color = When::Auto;
  Verbosity verbosity = Verbosity::Normal;
};

// One "-x" or "--name[=value]" word of the output options. Taken when it is
// one of them (`error` set when its value is bad); false for any other word.
bool TakeOutputOption(std::string_view arg, OutputOptions& options, std::string& error);

// The long option a short one stands for ("-h" -> "--help"); the word itself
// when it is none.
std::string_view LongFormOf(std::string_view arg);

// What the terminal gets in the end.
struct TerminalOutput {
  bool liveProgress = false;  // the running step redrawn in place
  bool color = false;
  Verbosity verbosity = Verbosity::Normal;
};

// The facts the choice reads: where standard output goes and the environment
// (NO_COLOR and TERM, each may be null).
struct TerminalFacts {
  bool outIsTerminal = false;
  const char* noColor = nullptr;
  const char* term = nullptr;
};

// "auto" means a terminal that can redraw a line; NO_COLOR (set and not
// empty) turns automatic colour off. "always" wins over both.
TerminalOutput ResolveTerminalOutput(const OutputOptions& options, const TerminalFacts& facts);

}  // namespace isp

// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/output_options.h"

#include <array>
#include <utility>

namespace isp {
namespace {

struct ShortForm {
  std::string_view shortName;
  std::string_view longName;
};

constexpr std::array kShortForms = {
    ShortForm{"-h", "--help"},
    ShortForm{"-V", "--version"},
    ShortForm{"-q", "--quiet"},
    ShortForm{"-v", "--verbose"},
};

struct WhenWord {
  std::string_view word;
  When when;
};

constexpr std::array kWhenWords = {
    WhenWord{"auto", When::Auto},
    WhenWord{"always", When::Always},
    WhenWord{"never", When::Never},
};

// An option that takes auto, always or never.
struct WhenOption {
  std::string_view prefix;  // "--name="
  When OutputOptions::*field;
};

constexpr std::array kWhenOptions = {
    WhenOption{"--progress=", &OutputOptions::progress},
    WhenOption{"--color=", &OutputOptions::color},
};

struct VerbosityOption {
  std::string_view name;
  Verbosity verbosity;
};

constexpr std::array kVerbosityOptions = {
    VerbosityOption{"--quiet", Verbosity::Quiet},
    VerbosityOption{"--verbose", Verbosity::Verbose},
};

std::optional<When> ParseWhen(std::string_view word) {
  for (const WhenWord& w : kWhenWords) {
    if (w.word == word) return w.when;
  }
  return std::nullopt;
}

bool Set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

std::string_view LongFormOf(std::string_view arg) {
  for (const ShortForm& form : kShortForms) {
    if (form.shortName == arg) return form.longName;
  }
  return arg;
}

bool TakeOutputOption(std::string_view arg, OutputOptions& options, std::string& error) {
  for (const WhenOption& option : kWhenOptions) {
    if (!arg.starts_with(option.prefix)) continue;
    const std::string_view value = arg.substr(option.prefix.size());
    if (const std::optional<When> when = ParseWhen(value)) {
      options.*option.field = *when;
    } else {
      error = std::string(option.prefix.substr(0, option.prefix.size() - 1)) +
              " wants auto, always or never, not \"" + std::string(value) + "\"";
    }
    return true;
  }
  for (const VerbosityOption& option : kVerbosityOptions) {
    if (arg != option.name) continue;
    if (options.verbosity != Verbosity::Normal && options.verbosity != option.verbosity) {
      error = "--quiet and --verbose cannot both be given";
    }
    options.verbosity = option.verbosity;
    return true;
  }
  return false;
}

TerminalOutput ResolveTerminalOutput(const OutputOptions& options, const TerminalFacts& facts) {
  // A dumb terminal cannot clear the rest of a line.
  const bool redraws = facts.outIsTerminal && !(facts.term != nullptr && std::string_view(facts.term) == "dumb");
  TerminalOutput output;
  output.verbosity = options.verbosity;
  // A quiet run shows no progress unless asked to.
  const bool quiet = options.verbosity == Verbosity::Quiet;
  output.liveProgress =
      options.progress == When::Always || (options.progress == When::Auto && redraws && !quiet);
  output.color = options.color == When::Always || (options.color == When::Auto && redraws && !Set(facts.noColor));
  return output;
}

}  // namespace isp

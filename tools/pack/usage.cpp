// SPDX-License-Identifier: GPL-2.0-or-later
#include "pack/usage.h"

#include <array>

namespace isp::pack {
namespace {

struct CommandText {
  std::string_view name;
  std::string_view synopsis;
  std::string_view description;
};

constexpr std::array kCommands = {
    CommandText{"build",
                "isp-pack build --family NAME --image RAW --out DATA [--pad]\n"
                "               [--kind 1..6] [--type CODE] [--version N.NN] [--date YYYY-MM-DD]\n"
                "               [--description TEXT] [--language CODE]",
                "Makes a package's data from a raw memory image: image pages, the page\n"
                "table of the family, and the identity block described by the options."},
    CommandText{"seal", "isp-pack seal DATA --family NAME --out CONTAINER",
                "Scrambles package data of the family into a container."},
    CommandText{"append",
                "isp-pack append EXECUTABLE --out NEW [--container CONTAINER]... [--resource NAME=CONTAINER]...",
                "Writes a copy of EXECUTABLE with the containers, then the named resources, added."},
    CommandText{"list", "isp-pack list EXECUTABLE", "Shows the packages and named resources an executable carries."},
    CommandText{"families", "isp-pack families", "Shows the processor families with their raw image sizes."},
};

constexpr std::string_view kIndent = "  ";
constexpr std::string_view kDescriptionIndent = "      ";

// Each line of `text` behind `indent`.
std::string Indented(std::string_view text, std::string_view indent) {
  std::string out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    out += std::string(indent) + std::string(text.substr(0, end)) + "\n";
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

std::string CommandBlock(const CommandText& command, std::string_view indent, std::string_view descriptionIndent) {
  return Indented(command.synopsis, indent) + Indented(command.description, descriptionIndent);
}

constexpr std::string_view kEnvironment =
    "The shared values come from the built-in table, or from the file named by\n"
    "ISP_SHARED_VALUES.\n";

}  // namespace

std::string Usage() {
  std::string text = "usage:\n";
  for (const CommandText& command : kCommands) text += CommandBlock(command, kIndent, kDescriptionIndent);
  text += "  isp-pack COMMAND --help       one command's options\n";
  text += "  isp-pack --help | -h          this text\n";
  text += "  isp-pack --version | -V       the release\n\n";
  return text + std::string(kEnvironment);
}

std::optional<std::string> CommandUsage(std::string_view name) {
  for (const CommandText& command : kCommands) {
    if (command.name == name) return "usage:\n" + CommandBlock(command, kIndent, kDescriptionIndent) + "\n" +
                                     std::string(kEnvironment);
  }
  return std::nullopt;
}

}  // namespace isp::pack

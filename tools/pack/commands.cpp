// SPDX-License-Identifier: GPL-2.0-or-later
#include "pack/commands.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>

#include "common/shared_values.h"
#include "pack/executable_packer.h"
#include "pack/file_io.h"
#include "pack/package_builder.h"
#include "pack/package_report.h"
#include "packages/container.h"

namespace isp::pack {
namespace {

// Options of one command: "--name value" pairs (repeatable), flags and positional words.
struct Options {
  // Keys keep their leading dashes, as in "--out". Entries with equal keys stay in the order they
  // were inserted, which is the order on the command line.
  std::multimap<std::string, std::string> values;
  std::vector<std::string> flags;
  std::vector<std::string> positional;

  // An empty optional means the option was not given. An option given with an empty value returns
  // an empty string, and callers treat that as given.
  std::optional<std::string> One(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  // Returns the values in command line order; Append fills its container and resource lists in
  // this order.
  std::vector<std::string> All(const std::string& name) const {
    std::vector<std::string> found;
    for (auto [it, end] = values.equal_range(name); it != end; ++it) found.push_back(it->second);
    return found;
  }
  bool Has(const std::string& flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
  }
};

struct Parsed {
  Options options;
  std::string error;
};

// Stops at the first error and leaves the options read so far in place, so callers must test
// `error` before using them. A single "-" counts as a positional word, because only longer words
// that start with a dash are taken for options.
Parsed ParseOptions(const std::vector<std::string>& args, const std::vector<std::string>& withValue,
                    const std::vector<std::string>& flagNames) {
  Parsed parsed;
  auto known = [](const std::vector<std::string>& names, const std::string& word) {
    return std::find(names.begin(), names.end(), word) != names.end();
  };
  // Starts at 1 because args[0] is the command itself.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (known(withValue, word)) {
      if (i + 1 >= args.size()) {
        parsed.error = word + " needs a value";
        return parsed;
      }
      // Takes the next word whatever it looks like, so a value may begin with a dash: "--type -5"
      // arrives as "-5" and is refused later by its range. The increment keeps the value from
      // being read again as a word of its own.
      parsed.options.values.emplace(word, args[++i]);
    } else if (known(flagNames, word)) {
      parsed.options.flags.push_back(word);
    } else if (word.size() > 1 && word[0] == '-') {
      parsed.error = "unknown option " + word;
      return parsed;
    } else {
      parsed.options.positional.push_back(word);
    }
  }
  return parsed;
}

// The flag marks a wrong command line, such as a missing option or a number out of range. Failure
// is for a well-formed command whose work could not be done; an unknown family name counts as that
// too.
CommandResult Usage(std::string error) { return CommandResult{std::move(error), true}; }
CommandResult Failure(std::string error) { return CommandResult{std::move(error), false}; }

// Reads decimal, or hexadecimal after 0x, and accepts only a text used up to its last character:
// "0x1F" gives 31, "010" gives 10, and "12a" is refused. A bare "0x" is too short for the prefix
// rule, is read as decimal, stops at the x and is refused as well. Empty text and values too large
// for long come back as an error code from from_chars.
std::optional<long> ParseNumber(const std::string& text, long low, long high) {
  long value = 0;
  int base = 10;
  std::string_view digits = text;
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  if (ec != std::errc() || end != digits.data() + digits.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// The environment is read when an object is created, and the object then owns the outcome. getenv
// gives a null pointer when the variable is not set, and that is passed on as it is.
struct Values {
  SharedValuesResult resolved = ResolveSharedValues(std::getenv("ISP_SHARED_VALUES"));
};

// The name must match exactly, including upper and lower case.
std::optional<Family> FamilyNamed(const std::string& name) {
  for (const FamilyInfo& info : AllFamilies()) {
    if (info.name == name) return info.family;
  }
  return std::nullopt;
}

std::string FamilyNames() {
  std::string names;
  for (const FamilyInfo& info : AllFamilies()) {
    if (!names.empty()) names += ' ';
    names += info.name;
  }
  return names;
}

// Turns a file error into a Failure. Only Append passes permissions.
CommandResult Write(const std::string& path, const std::vector<uint8_t>& bytes,
                    std::optional<std::filesystem::perms> permissions = std::nullopt) {
  FileResult written = WriteFileAtomically(path, bytes, permissions);
  return written.ok ? CommandResult{} : Failure(written.error);
}

// An empty result has two meanings: no identity option was given, which is allowed, or a value was
// wrong, in which case `error` is set. `error` must therefore be empty on entry, and the caller
// has to test it instead of the result. One option is enough to ask for an identity; a number not
// given keeps the default of IdentityFields, and a text not given becomes empty.
std::optional<IdentityFields> IdentityFrom(const Options& options, std::string& error) {
  const bool any = options.One("--kind") || options.One("--type") || options.One("--version") ||
                   options.One("--date") || options.One("--description") || options.One("--language");
  if (!any) return std::nullopt;
  IdentityFields fields;
  if (auto kind = options.One("--kind")) {
    auto value = ParseNumber(*kind, 1, 6);
    if (!value) { error = "--kind must be 1..6"; return std::nullopt; }
    // The range check above makes this cast lossless; the same holds for type and language below.
    fields.kind = static_cast<uint8_t>(*value);
  }
  if (auto type = options.One("--type")) {
    auto value = ParseNumber(*type, 0, 65535);
    if (!value) { error = "--type must be a device type code 0..65535"; return std::nullopt; }
    fields.deviceType = static_cast<uint16_t>(*value);
  }
  if (auto language = options.One("--language")) {
    auto value = ParseNumber(*language, 0, 255);
    if (!value) { error = "--language must be 0..255"; return std::nullopt; }
    fields.language = static_cast<uint8_t>(*value);
  }
  fields.version = options.One("--version").value_or("");
  fields.date = options.One("--date").value_or("");
  fields.description = options.One("--description").value_or("");
  return fields;
}

CommandResult Build(const std::vector<std::string>& args, const SharedValues& values) {
  Parsed parsed = ParseOptions(args,
      {"--family", "--image", "--out", "--kind", "--type", "--version", "--date", "--description",
       "--language"},
      {"--pad"});
  if (!parsed.error.empty()) return Usage(parsed.error);
  const Options& options = parsed.options;
  auto familyName = options.One("--family");
  auto imagePath = options.One("--image");
  auto outPath = options.One("--out");
  if (!familyName || !imagePath || !outPath) return Usage("build needs --family, --image and --out");
  auto family = FamilyNamed(*familyName);
  if (!family) return Failure("unknown family \"" + *familyName + "\"; known: " + FamilyNames());

  // The family fixes the image's size: a larger file is refused before it is read.
  const uint32_t imageSize = RawImageSize(GetFamilyInfo(*family));
  std::error_code sizeError;
  const std::uintmax_t fileSize = std::filesystem::file_size(*imagePath, sizeError);
  // sizeError has to be tested first: on failure file_size returns the largest possible number,
  // and a missing file would be reported as too large. Such a file goes on to ReadWholeFile, which
  // supplies the message. A file that is too short passes here and is left to BuildPackageData,
  // which also receives the --pad choice.
  if (!sizeError && fileSize > imageSize) {
    return Failure("image of " + std::to_string(fileSize) + " bytes; family " + std::string(GetFamilyInfo(*family).name) + " takes exactly " +
                   std::to_string(imageSize) + " bytes");
  }
  std::string error;
  auto image = ReadWholeFile(*imagePath, error);
  if (!image) return Failure(error);
  auto identity = IdentityFrom(options, error);
  // Tests the text and not `identity`, which is also empty when no identity option was given.
  if (!error.empty()) return Usage(error);

  // The image is moved into the request, so `image` must not be used after this line.
  BuildRequest request{*family, std::move(*image), options.Has("--pad"), identity, values.pageValueSeed};
  BuildResult built = BuildPackageData(request);
  if (!built.ok()) return Failure(built.error);
  return Write(*outPath, built.data);
}

CommandResult Seal(const std::vector<std::string>& args, const SharedValues& values) {
  Parsed parsed = ParseOptions(args, {"--out", "--family"}, {});
  if (!parsed.error.empty()) return Usage(parsed.error);
  auto outPath = parsed.options.One("--out");
  auto familyName = parsed.options.One("--family");
  if (parsed.options.positional.size() != 1 || !outPath || !familyName) {
    return Usage("seal needs DATA, --family and --out");
  }
  auto family = FamilyNamed(*familyName);
  if (!family) return Failure("unknown family \"" + *familyName + "\"; known: " + FamilyNames());
  // The family named decides: a raw image whose size is another family's data
  // length (R448's data is as long as P448's raw image) is refused, not taken
  // for that family.
  const FamilyInfo& info = GetFamilyInfo(*family);
  std::string error;
  auto data = ReadWholeFile(parsed.options.positional.front(), error);
  if (!data) return Failure(error);
  // The length must match exactly, so both shorter and longer data are refused. What fits here is
  // the output of "build", not the raw image.
  if (data->size() != info.dataLength) {
    return Failure("data of " + std::to_string(data->size()) + " bytes; family " + std::string(info.name) +
                   " holds " + std::to_string(info.dataLength) + " (make it with isp-pack build)");
  }
  return Write(*outPath, SealContainer(*data, {values.containerKeySeed, values.containerCheckSeed}));
}

CommandResult Append(const std::vector<std::string>& args, const SharedValues& values) {
  Parsed parsed = ParseOptions(args, {"--out", "--container", "--resource"}, {});
  if (!parsed.error.empty()) return Usage(parsed.error);
  const Options& options = parsed.options;
  auto outPath = options.One("--out");
  if (options.positional.size() != 1 || !outPath) return Usage("append needs EXECUTABLE and --out");

  std::string error;
  const std::string& exePath = options.positional.front();
  AppendRequest request;
  auto executable = ReadWholeFile(exePath, error);
  if (!executable) return Failure(error);
  request.executable = std::move(*executable);
  // Both --container and --resource may be repeated or left out. One unreadable file ends the
  // command before anything is written.
  for (const std::string& path : options.All("--container")) {
    auto container = ReadWholeFile(path, error);
    if (!container) return Failure(error);
    request.containers.push_back(std::move(*container));
  }
  for (const std::string& resourceArg : options.All("--resource")) {
    // Splits at the first equals sign, so the path may contain more of them: "A=dir/x=1.bin" gives
    // the name "A" and the path "dir/x=1.bin". A position of 0 would mean an empty name and is
    // refused.
    auto equals = resourceArg.find('=');
    if (equals == std::string::npos || equals == 0) return Usage("--resource takes NAME=CONTAINER");
    auto container = ReadWholeFile(resourceArg.substr(equals + 1), error);
    if (!container) return Failure(error);
    request.resources.push_back({resourceArg.substr(0, equals), std::move(*container)});
  }
  AppendResult appended = AppendPackages(request, values);
  if (!appended.ok()) return Failure(appended.error);

  std::error_code ec;
  // Takes the permissions from the input executable, so that the output can keep its execute bits.
  // If they cannot be read, the output is still written, without any being passed.
  auto permissions = std::filesystem::status(exePath, ec).permissions();
  return Write(*outPath, appended.bytes, ec ? std::nullopt : std::optional(permissions));
}

CommandResult List(const std::vector<std::string>& args, const SharedValues& values, std::ostream& out) {
  Parsed parsed = ParseOptions(args, {}, {});
  if (!parsed.error.empty()) return Usage(parsed.error);
  if (parsed.options.positional.size() != 1) return Usage("list needs EXECUTABLE");
  const std::string& path = parsed.options.positional.front();
  // Read in ranges, never whole: any size will do.
  if (std::string refused = CheckInputPath(path, UINTMAX_MAX); !refused.empty()) return Failure(refused);
  std::string problem = ReportPackages(path, values, out);
  return problem.empty() ? CommandResult{} : Failure(problem);
}

CommandResult Families(std::ostream& out) {
  out << "family  container length  raw image bytes\n";
  for (const FamilyInfo& info : AllFamilies()) {
    // Pads to the header's columns of 8 and 18 characters: a name of 4 gets 4 spaces, and a length
    // of 5 digits gets 13. Capping the name's size at 7 leaves at least one space and keeps the
    // unsigned subtraction from wrapping for a long name.
    out << info.name << std::string(8 - std::min<std::size_t>(7, info.name.size()), ' ')
        << info.containerLength << std::string(18 - std::to_string(info.containerLength).size(), ' ')
        << RawImageSize(info) << '\n';
  }
  return {};
}

}  // namespace

CommandResult RunCommand(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) return Usage("no command");
  const std::string& command = args.front();
  // Handled before the shared values are resolved, so the list of families is available even when
  // they cannot be.
  if (command == "families") return Families(out);

  Values shared;
  // Comes before the command name is checked, so with unusable shared values even an unknown
  // command reports this error.
  if (!shared.resolved.values) return Failure(shared.resolved.error);
  // Refers into `shared`, which must therefore live until the command has returned.
  const SharedValues& values = *shared.resolved.values;
  if (command == "build") return Build(args, values);
  if (command == "seal") return Seal(args, values);
  if (command == "append") return Append(args, values);
  if (command == "list") return List(args, values, out);
  return Usage("unknown command \"" + command + "\"");
}

}  // namespace isp::pack

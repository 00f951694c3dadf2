// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/devsim_options.h"

#include <cctype>
#include <charconv>
#include <functional>
#include <map>
#include <optional>

#include "sim/bus_options.h"
#include "sim/device_routes.h"
#include "sim/option_registers.h"
#include "sim/program_file.h"

namespace isp::sim {

namespace {

constexpr uint32_t kMaxComNumber = 256;

// The whole text must be the number: "12x" stops at the x and is refused, as are an empty text, a
// leading space and a plus sign. A value too large for Number is an error and does not wrap, so
// "300" fails for a uint8_t.
template <typename Number>
std::optional<Number> ParseNumber(const std::string& text) {
  Number value{};
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

std::optional<Parity> ParseParity(const std::string& text) {
  static const std::map<std::string, Parity> kParities{
      {"N", Parity::None}, {"E", Parity::Even}, {"O", Parity::Odd}};
  const auto found = kParities.find(text);
  // The spelled-out optional gives both branches of the conditional a common type; nullopt and a
  // bare Parity have none.
  return found == kParities.end() ? std::nullopt : std::optional<Parity>(found->second);
}

// The match is exact, upper and lower case included, and the value is copied out of the table.
template <typename Value>
std::optional<Value> Lookup(const std::map<std::string, Value>& table, const std::string& text) {
  const auto found = table.find(text);
  return found == table.end() ? std::nullopt : std::optional<Value>(found->second);
}

// Built on the first call and alive until the program ends, so the option functions may keep a
// reference to it. The tables below rely on the same.
const std::map<std::string, StartMode>& StartModes() {
  static const std::map<std::string, StartMode> table{{"isp", StartMode::BootLoader},
                                                      {"program", StartMode::NormalFirmware}};
  return table;
}

// A name added here is accepted by --entry at once, but the list in DevsimUsage is separate text
// and has to be changed with it.
const std::map<std::string, EntryMode>& EntryModes() {
  static const std::map<std::string, EntryMode> table{
      {"none", EntryMode::None},           {"key-word", EntryMode::KeyWord},
      {"key-speed", EntryMode::KeySpeed},  {"secure", EntryMode::Secure},
      {"challenge", EntryMode::Challenge}, {"message", EntryMode::EntryMessage},
      {"card", EntryMode::AddressCard},    {"key-only", EntryMode::KeyOnly},
      {"bare-key", EntryMode::BareKey},    {"sequence", EntryMode::Sequence},
      {"usb-message", EntryMode::UsbMessage},
      {"operator", EntryMode::ByOperator}, {"burst", EntryMode::Burst},
      {"wake-request", EntryMode::WakeRequest}, {"key-frame", EntryMode::KeyFrame}};
  return table;
}

const std::map<std::string, EntryStyle>& Greetings() {
  static const std::map<std::string, EntryStyle> table{{"prompt", EntryStyle::Prompt},
                                                       {"announce", EntryStyle::Announce},
                                                       {"announce2", EntryStyle::Announce2},
                                                       {"quiet", EntryStyle::Quiet}};
  return table;
}

// "v" and "V" are different forms, so this table would break if the lookup ever ignored case.
const std::map<std::string, IdReplyForm>& IdForms() {
  static const std::map<std::string, IdReplyForm> table{{"v", IdReplyForm::LowerV},
                                                        {"W", IdReplyForm::W},
                                                        {"Y", IdReplyForm::Y},
                                                        {"V", IdReplyForm::UpperV},
                                                        {"old", IdReplyForm::OldModule}};
  return table;
}

// Milliseconds on the command line, microseconds inside.
std::optional<uint32_t> ParseMs(const std::string& text) {
  const std::optional<uint32_t> ms = ParseNumber<uint32_t>(text);
  // The limit of one hour also keeps the product in range: 3,600,000 ms become 3,600,000,000 us,
  // below the 4,294,967,295 a uint32_t can hold. From 4,294,968 ms on, the multiplication would
  // wrap.
  if (!ms || *ms > 3'600'000) return std::nullopt;
  return *ms * 1000;
}

std::optional<double> ParseShare(const std::string& text) {
  try {
    std::size_t used = 0;
    const double value = std::stod(text, &used);
    // std::stod stops at the first character it cannot use, so "0.5x" yields 0.5 with three
    // characters used out of four and is refused here. Both ends of the range, 0 and 1, are
    // accepted.
    if (used != text.size() || value < 0 || value > 1) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    // std::stod throws when the text holds no number, such as "abc", and when the number does not
    // fit a double; both become an ordinary bad value.
    return std::nullopt;
  }
}

// Hexadecimal digits, exactly `digits` of them, most significant first.
std::optional<uint64_t> ParseHex(const std::string& text, std::size_t digits) {
  // The exact length makes leading zeros compulsory and, with the 2 and 8 digits asked for here,
  // keeps the value far inside 64 bits. A "0x" prefix is refused too, since parsing stops at the
  // x.
  if (text.size() != digits) return std::nullopt;
  uint64_t value = 0;
  const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || at != text.data() + text.size()) return std::nullopt;
  return value;
}

// A preset letter (W, B, G, Y) or the eight register bytes as 16 hex digits.
std::optional<RegionRegisters> ParseRegion(const std::string& text) {
  if (text.size() == 1) return RegionPreset(text[0]);
  RegionRegisters registers{};
  for (std::size_t i = 0; i < registers.size(); ++i) {
    // The length is tested before substr, which throws when its start lies beyond the end of the
    // text. With 16 digits each pass takes the next two: "0A1B..." gives 0x0A for the first
    // register and 0x1B for the second.
    const std::optional<uint64_t> byte = text.size() == 16 ? ParseHex(text.substr(2 * i, 2), 2)
                                                           : std::nullopt;
    if (!byte) return std::nullopt;
    registers[i] = static_cast<uint8_t>(*byte);
  }
  return registers;
}

// The device type named on the command line, so that the type's whole
// device is the base the other options change.
uint16_t TypeOnCommandLine(const std::vector<std::string>& args) {
  uint16_t type = 0;
  // Stopping one short of the end leaves room for the value; writing the bound as i + 1 also keeps
  // it right for an empty list, where size() - 1 would wrap.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] != "--type") continue;
    uint16_t value = 0;
    const std::string& text = args[i + 1];
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A bad number is passed over here because the main loop meets the same argument again and
    // reports it. Of several valid types the last one counts, as it does in the main loop; without
    // one the result is 0.
    if (error == std::errc() && at == text.data() + text.size()) type = value;
  }
  return type;
}

using Apply = std::function<bool(const std::string&)>;

// The returned function refers to the target and does not own it, so the target must outlive the
// option table. A text that does not parse leaves the target as it was and returns false, which
// the main loop turns into an error.
template <typename Number>
Apply NumberInto(Number& target) {
  return [&target](const std::string& text) {
    const std::optional<Number> value = ParseNumber<Number>(text);
    if (value) target = *value;
    return value.has_value();
  };
}

// Chosen over the template for optional targets, which ParseNumber could not fill directly. Such a
// setting stays empty until its option is given, so "not given" remains distinct from 0.
Apply NumberInto(std::optional<uint32_t>& target) {
  return [&target](const std::string& text) {
    const std::optional<uint32_t> value = ParseNumber<uint32_t>(text);
    if (value) target = *value;
    return value.has_value();
  };
}

// Values that cannot be used the moment they are read, because options may come in any order:
// `--known a --family B64` needs the family before the file a can be read.
struct Pending {
  std::string programPath;
  std::vector<std::string> knownPaths;
  std::vector<std::string> packageSets;
  std::vector<std::string> busSpecs;
  std::optional<Family> family;
  std::optional<uint32_t> comNumber;
  std::optional<uint32_t> backAsComNumber;
  std::filesystem::path aliasDir;
};

}  // namespace

// The option list is kept by hand beside the two tables in ParseDevsimArguments, so an option
// added there needs a line here. The usage of --bus comes from its own text, joined on at the end.
std::string DevsimUsage() {
  return "usage: isp-devsim [options]\n"
         "The device:\n"
         "  --type N                 device type code; the type's whole device is the base the\n"
         "                           other options change (its entry, lines and greetings)\n"
         "  --family NAME            processor family (P448, B64, F256, ...); default: from the "
         "program\n"
         "  --flash-file FILE        the memory lives on in FILE: read at start when it exists\n"
         "                           (in place of --program; needs --family), written at the end\n"
         "  --program FILE           package data, raw image or sealed container in flash "
         "(default: erased)\n"
         "  --known FILE             another package the device may come to hold (repeatable)\n"
         "  --known-in FILE          every package of the family appended to FILE (the tool's\n"
         "                           package set) may come to be held (repeatable)\n"
         "  --module D.DD            ISP module version (default 1.06)\n"
         "  --id-form v|W|Y|V|old    form of the identification answer (default Y)\n"
         "  --reported-type N        device type the identification states (default: --type)\n"
         "  --region W|B|G|Y|HEX16   region registers: a preset or 16 hex digits (default W)\n"
         "  --protected              memory protection set at switch-on\n"
         "Switch-on and entry:\n"
         "  --start isp|program      switched on in ISP mode or running its program (default:\n"
         "                           program for types entered from their program, else isp)\n"
         "  --entry none|key-word|key-speed|key-only|secure|challenge|message|card|operator|\n"
         "          burst|wake-request|key-frame|bare-key|sequence|usb-message\n"
         "                           how the program is entered (default: by type)\n"
         "  --listen-attempt N       the program listens on the line, and for the key and word,\n"
         "                           of the type's Nth entry attempt (key lines, message lines,\n"
         "                           type 19's keys, the speed steps of 254 and 255; from 1;\n"
         "                           default 1)\n"
         "  --service-start-ms MS    operator-started types: the operator starts the boot loader\n"
         "                           this long after the program starts (default 2000)\n"
         "  --firmware-rate N --firmware-parity N|E|O   the program's line (default: by type)\n"
         "  --greeting prompt|announce|announce2|quiet   the boot loader at switch-on in ISP\n"
         "                           mode (default: by type)\n"
         "  --rate N --parity N|E|O  its line at switch-on (default: by type, else 19200 N)\n"
         "  --prompt-every MS        repeat the switch-on prompt until the tool speaks\n"
         "  --greet-every MS         repeat the switch-on announcement, and the \"?\" after an\n"
         "                           update finished alone, until the tool speaks (default 500;\n"
         "                           0: once)\n"
         "  --challenge-every MS     the program's challenge line (default 500)\n"
         "  --self-update-ms MS      memory-write types finishing an update alone (default 3000)\n"
         "  --card-address N         bus address 0..15 of a card (default 0)\n"
         "  --card-garbage           the card answers its command with something else\n"
         "  --serial N               serial number in the serial record (default 1001)\n"
         "  --serial-key HEX8        device key in the serial record (default: from the seed)\n"
         "  --serial-changing        every serial query tells another serial number\n"
         "Link framings and USB serial ports:\n"
         "  --direct                 no XN relay in front of types 94, 95, 129 (the tool is\n"
         "                           connected directly): raw bytes\n"
         "  --away-ms MS             a device that becomes another USB serial port (43, 87, 96,\n"
         "                           98, 130) is away this long when it restarts (default 1500)\n"
         "  --never-back             ... and its port never comes back\n"
         "  --back-as N              ... and comes back as COMn (needs --com; default: the same)\n"
         "Timing and faults:\n"
         "  --erase-ms MS --write-ms MS --dot-ms MS   time the boot loader takes\n"
         "  --turnaround MS          line turnaround before a reply (0, 1, 16)\n"
         "  --seed N                 seed of every random choice (default 1)\n"
         "  --drop-rate X --corrupt-rate X --lose-ack-rate X   shares 0..1 of sent bytes / acks\n"
         "  --lose-ack N             lose the Nth acknowledgement (repeatable)\n"
         "  --ignore-page P          acknowledge but do not write page P (repeatable)\n"
         "  --silent-after-page P --silent-after-commands N --unplug-at-page P\n"
         "  --reply-delay MS         answer slowly\n"
         "  --silent-at-command C --unplug-at-command C --flood-at-command C\n"
         "                           at the first command beginning with C (a character,\n"
         "                           or a byte in decimal) hang, unplug, or send noise for ever\n"
         "  --protection-stuck       the memory protection stays set whatever lifts it\n"
         "  --blank-check-fails      the blank check ends in \"-\"\n"
         "The line:\n"
         "  --com N                  also reachable as COMn in the alias folder\n"
         "  --alias-dir DIR          the alias folder (default: ISP_COM_DIR or /dev)\n" +
         std::string(kBusUsage);
}

DevsimSettings ParseDevsimArguments(const std::vector<std::string>& args,
                                    const std::filesystem::path& comDir) {
  DevsimSettings settings;
  // Done before any option is applied, so the base cannot overwrite one: in `--rate 9600 --type
  // 94` the rate is set on top of type 94's device. The --type option itself changes only the type
  // number.
  settings.device = DeviceOptionsForType(TypeOnCommandLine(args));
  // The option functions write through these references into settings, so settings must not be
  // replaced as a whole while arguments are being taken.
  DeviceOptions& device = settings.device;
  DeviceFaults& faults = device.faults;
  Pending pending;

  // Makes the function for an option given in milliseconds. Its target is a reference parameter,
  // so the capture refers to the caller's variable and stays valid after this helper returns; the
  // helpers below work the same way.
  auto ms = [](uint32_t& target) {
    return [&target](const std::string& text) {
      const std::optional<uint32_t> us = ParseMs(text);
      if (us) target = *us;
      return us.has_value();
    };
  };
  auto share = [](double& target) {
    return [&target](const std::string& text) {
      const std::optional<double> value = ParseShare(text);
      if (value) target = *value;
      return value.has_value();
    };
  };
  // Each use adds an entry, so `--lose-ack 3 --lose-ack 5` gives the list 3, 5 where other number
  // options would keep only the last value.
  auto listed = [](std::vector<uint32_t>& target) {
    return [&target](const std::string& text) {
      const std::optional<uint32_t> value = ParseNumber<uint32_t>(text);
      if (value) target.push_back(*value);
      return value.has_value();
    };
  };
  // A command's first byte: one character as it is, or a number.
  auto commandByte = [](std::optional<uint8_t>& target) {
    return [&target](const std::string& text) {
      // A single digit is read as a number: "7" means byte 7, and the character 7 has to be given
      // as 55. "E" stands for itself, byte 69. Longer texts must be numbers up to 255.
      const std::optional<uint8_t> value =
          text.size() == 1 && !std::isdigit(static_cast<unsigned char>(text[0]))
              ? std::optional<uint8_t>(static_cast<uint8_t>(text[0]))
              : ParseNumber<uint8_t>(text);
      if (value) target = value;
      return value.has_value();
    };
  };
  auto parity = [](Parity& target) {
    return [&target](const std::string& text) {
      const std::optional<Parity> value = ParseParity(text);
      if (value) target = *value;
      return value.has_value();
    };
  };
  // The table is held by reference as well, which works only because the tables passed in are
  // static.
  auto word = [](auto& target, const auto& table) {
    return [&target, &table](const std::string& text) {
      const auto value = Lookup(table, text);
      if (value) target = *value;
      return value.has_value();
    };
  };
  // Held apart because the turnaround belongs to the front end and not to the device; it is copied
  // there after the loop.
  uint32_t turnaroundUs = 0;

  // Each function returns whether it accepted the text; the wording of the error is left to the
  // loop, so no function writes one itself.
  const std::map<std::string, Apply> withValue{
      {"--type", NumberInto(device.deviceType)},
      {"--family",
       [&](const std::string& text) {
         pending.family = FamilyForName(text);
         return pending.family.has_value();
       }},
      {"--program",
       [&](const std::string& text) {
         pending.programPath = text;
         return true;
       }},
      {"--bus",
       [&](const std::string& text) {
         pending.busSpecs.push_back(text);
         return true;
       }},
      {"--flash-file",
       [&](const std::string& text) {
         settings.flashFile = text;
         return true;
       }},
      {"--known",
       [&](const std::string& text) {
         pending.knownPaths.push_back(text);
         return true;
       }},
      {"--known-in",
       [&](const std::string& text) {
         pending.packageSets.push_back(text);
         return true;
       }},
      {"--module",
       [&](const std::string& text) {
         device.moduleVersion = text;
         return true;
       }},
      {"--id-form", word(device.idReply, IdForms())},
      {"--reported-type", NumberInto(device.reportedType)},
      {"--start", word(device.start, StartModes())},
      {"--entry",
       [&](const std::string& text) {
         const std::optional<EntryMode> mode = Lookup(EntryModes(), text);
         if (mode) device.entry = *mode;
         return mode.has_value();
       }},
      {"--greeting", word(device.greeting, Greetings())},
      {"--listen-attempt",
       [&](const std::string& text) {
         const std::optional<uint32_t> attempt = ParseNumber<uint32_t>(text);
         // Attempts count from 1 on the command line and from 0 inside. Zero is refused before the
         // subtraction, which would wrap to the largest uint32_t.
         if (!attempt || *attempt == 0) return false;
         // `--listen-attempt 2` asks for attempt 1, the second line of a type with several key
         // lines. An attempt the type does not have is a bad value.
         const std::optional<SerialSettings> line =
             ProgramLineOf(RouteOf(device.deviceType), *attempt - 1);
         if (!line) return false;
         // Replaces rate and parity together, so the order counts: --firmware-rate changes this
         // line when it comes later and is overwritten when it comes earlier.
         device.firmwareSettings = *line;
         device.listenAttempt = static_cast<uint8_t>(*attempt - 1);
         return true;
       }},
      {"--card-address",
       [&](const std::string& text) {
         const std::optional<uint8_t> address = ParseNumber<uint8_t>(text);
         // Stored only when in range, and the same test is the result, so a refused address leaves
         // the type's own in place.
         if (address && *address <= kHighestCardAddress) device.cardAddress = *address;
         return address && *address <= kHighestCardAddress;
       }},
      {"--serial",
       [&](const std::string& text) {
         const std::optional<uint32_t> serial = ParseNumber<uint32_t>(text);
         if (serial && *serial <= kHighestSerialNumber) device.serialNumber = *serial;
         return serial && *serial <= kHighestSerialNumber;
       }},
      {"--serial-key",
       [&](const std::string& text) {
         const std::optional<uint64_t> key = ParseHex(text, 8);
         // Eight hex digits are exactly 32 bits, so the cast loses nothing.
         if (key) device.serialKey = static_cast<uint32_t>(*key);
         return key.has_value();
       }},
      {"--region",
       [&](const std::string& text) {
         const std::optional<RegionRegisters> registers = ParseRegion(text);
         if (registers) device.regionRegisters = *registers;
         return registers.has_value();
       }},
      {"--greet-every", ms(device.timing.greetingRepeatUs)},
      {"--challenge-every", ms(device.timing.challengeRepeatUs)},
      {"--self-update-ms", ms(device.timing.selfUpdateUs)},
      {"--away-ms", ms(device.timing.reenumerationUs)},
      {"--back-as",
       [&](const std::string& text) {
         // Only the range is checked here. Whether --com was given too is known after the loop, as
         // it may still follow.
         pending.backAsComNumber = ParseNumber<uint32_t>(text);
         return pending.backAsComNumber && *pending.backAsComNumber >= 1 &&
                *pending.backAsComNumber <= kMaxComNumber;
       }},
      {"--service-start-ms", ms(device.timing.serviceStartUs)},
      {"--rate", NumberInto(device.bootLoaderSettings.baud)},
      {"--parity", parity(device.bootLoaderSettings.parity)},
      {"--firmware-rate", NumberInto(device.firmwareSettings.baud)},
      {"--firmware-parity", parity(device.firmwareSettings.parity)},
      {"--prompt-every", ms(device.timing.promptRepeatUs)},
      {"--erase-ms", ms(device.timing.eraseUs)},
      {"--write-ms", ms(device.timing.pageWriteUs)},
      {"--dot-ms", ms(device.timing.blankCheckDotUs)},
      {"--turnaround", ms(turnaroundUs)},
      {"--seed", NumberInto(faults.seed)},
      {"--drop-rate", share(faults.dropSentBytes)},
      {"--corrupt-rate", share(faults.corruptSentBytes)},
      {"--lose-ack-rate", share(faults.loseAcks)},
      {"--lose-ack", listed(faults.lostAcks)},
      {"--ignore-page", listed(faults.ignoredWritePages)},
      {"--silent-after-page", NumberInto(faults.silentAfterPage)},
      {"--silent-after-commands", NumberInto(faults.silentAfterCommands)},
      {"--unplug-at-page", NumberInto(faults.unplugAtPage)},
      {"--reply-delay", ms(faults.replyDelayUs)},
      {"--silent-at-command", commandByte(faults.silentAtCommand)},
      {"--unplug-at-command", commandByte(faults.unplugAtCommand)},
      {"--flood-at-command", commandByte(faults.floodAtCommand)},
      {"--com",
       [&](const std::string& text) {
         pending.comNumber = ParseNumber<uint32_t>(text);
         return pending.comNumber && *pending.comNumber >= 1 && *pending.comNumber <= kMaxComNumber;
       }},
      {"--alias-dir",
       [&](const std::string& text) {
         pending.aliasDir = text;
         // An empty folder is refused because an empty path later means that the option was not
         // given.
         return !text.empty();
       }},
  };
  // Options without a value. They are looked up first, and the argument after them is read as an
  // option of its own.
  const std::map<std::string, std::function<void()>> flags{
      {"--protected", [&] { device.memoryProtected = true; }},
      {"--blank-check-fails", [&] { faults.blankCheckFails = true; }},
      {"--protection-stuck", [&] { faults.protectionStuck = true; }},
      {"--card-garbage", [&] { device.cardAnswersGarbage = true; }},
      {"--serial-changing", [&] { device.serialRecordChanges = true; }},
      {"--direct", [&] { device.directConnection = true; }},
      {"--never-back", [&] { device.portComesBack = false; }},
      {"--help", [&] { settings.help = true; }},
  };

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (const auto flag = flags.find(arg); flag != flags.end()) {
      flag->second();
      continue;
    }
    const auto option = withValue.find(arg);
    if (option == withValue.end()) {
      settings.error = "unknown option " + arg;
      return settings;
    }
    if (i + 1 >= args.size()) {
      settings.error = arg + " needs a value";
      return settings;
    }
    // Moving the index on takes the value out of the loop, so a value that looks like an option is
    // not read as one.
    const std::string& value = args[++i];
    if (!option->second(value)) {
      settings.error = "bad value \"" + value + "\" for " + arg;
      return settings;
    }
  }
  // Help needs no files, so a missing program file cannot get in its way. An error found in the
  // loop has already returned: `--bogus --help` ends at the unknown option, with help still false.
  if (settings.help) return settings;

  const SharedValues& values = BuiltInSharedValues();
  std::error_code ignored;
  // A memory file that does not exist yet is no error: the device starts from --program, or
  // erased, and the file is created at the end of the run. The error code keeps exists() from
  // throwing; if the check fails, the file counts as absent.
  if (!settings.flashFile.empty() && std::filesystem::exists(settings.flashFile, ignored)) {
    if (!pending.family) {
      settings.error = "--flash-file needs --family";
      return settings;
    }
    // From here on the saved memory is read just as a program file would be, and a --program given
    // beside it is dropped.
    pending.programPath = settings.flashFile.string();
  }
  if (!pending.programPath.empty()) {
    ProgramFile program = ReadProgramFile(pending.programPath, pending.family, values);
    if (!program.error.empty()) {
      settings.error = pending.programPath + ": " + program.error;
      return settings;
    }
    device.program = std::move(program.data);
    // The family may have been left open until now; the one the reader settled on then holds for
    // the packages and expanders below.
    pending.family = program.family;
  }
  // The fallback goes into the device only. pending.family stays empty when neither an option nor
  // a program named a family, and the bus expanders are parsed with that empty value.
  device.family = pending.family.value_or(Family::P448);
  for (const std::string& path : pending.knownPaths) {
    ProgramFile known = ReadProgramFile(path, device.family, values);
    if (!known.error.empty()) {
      settings.error = path + ": " + known.error;
      return settings;
    }
    device.knownPackages.push_back(std::move(known.data));
  }
  for (const std::string& path : pending.packageSets) {
    PackageList set = ReadPackagesInExecutable(path, device.family, values);
    if (!set.error.empty()) {
      settings.error = set.error;
      return settings;
    }
    for (std::vector<uint8_t>& package : set.packages) {
      device.knownPackages.push_back(std::move(package));
    }
  }
  // Comes after both package loops because each expander gets the finished list. The list is
  // copied, not moved, since the next expander needs it as well.
  for (const std::string& text : pending.busSpecs) {
    BusExpanderChoice parsed = ParseBusExpander(text, pending.family, values);
    if (!parsed.error.empty()) {
      settings.error = parsed.error;
      return settings;
    }
    parsed.expander.device.knownPackages = device.knownPackages;
    settings.bus.push_back(std::move(parsed.expander));
  }
  settings.frontEnd.turnaroundUs = turnaroundUs;
  if (pending.comNumber) {
    // The folder from --alias-dir wins over the default passed in. Without --com the alias name
    // stays empty, and an empty name means no alias when the ready line is printed.
    settings.frontEnd.aliasDir = pending.aliasDir.empty() ? comDir : pending.aliasDir;
    settings.frontEnd.aliasName = "COM" + std::to_string(*pending.comNumber);
    if (pending.backAsComNumber) {
      settings.frontEnd.aliasNameAfterReenumeration = "COM" + std::to_string(*pending.backAsComNumber);
    }
  } else if (pending.backAsComNumber) {
    settings.error = "--back-as needs --com";
  }
  return settings;
}

}  // namespace isp::sim

// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/device_routes.h"

#include <algorithm>

#include "common/type_ranges.h"

namespace isp::sim {

namespace {

constexpr SerialSettings N(uint32_t baud) { return {baud, Parity::None}; }
constexpr SerialSettings E(uint32_t baud) { return {baud, Parity::Even}; }

// Boot loaders whose prompt must wait until the tool has reopened its port.
constexpr uint32_t kAfterParityReopenUs = 300'000;  // closed, drained, reopened without parity
constexpr uint32_t kAfterRateChangeUs = 500'000;    // slept and drained at the new rate
constexpr uint32_t kAfterCardReplyUs = 50'000;      // the reply has left, the bus line is switched
constexpr uint32_t kAfterKeyDrainUs = 100'000;      // drained after the key, reopened to listen
constexpr uint32_t kAfterBurstDrainUs = 100'000;    // the tool drains 60 ms after the burst
constexpr uint32_t kAfterDrainReopenUs = 150'000;   // drained 100 ms, reopened at another rate
constexpr uint32_t kAfterEchoSleepUs = 250'000;     // slept 125 ms after the echo, reopened

// Texts that the start-line programs take after their two 0xFF.
constexpr std::string_view kStartText = "Start ISP mode";
constexpr std::string_view kStartTextDashed = "Start-ISP-mode";

// What the memory-write devices say once they have finished an update alone.
constexpr std::string_view kFinishedRun = "run";
constexpr std::string_view kFinishedReady = "rdy";

// The communication modules' word names the rate it was sent at.
const std::vector<KeyLine>& ModuleKeyLines() {
  static const std::vector<KeyLine> lines{{N(19200), 0x6653}, {N(9600), 0x1249}, {N(4800), 0x6653}};
  return lines;
}

struct RouteRow {
  std::vector<TypeRange> types;
  DeviceRoute route;
};

DeviceRoute Announcing(SerialSettings at) {
  DeviceRoute route;
  route.restartLine = at;
  route.restartStyle = EntryStyle::Announce;
  return route;
}

DeviceRoute KeyWord(std::vector<KeyLine> lines, WordOrder order, SerialSettings restart) {
  DeviceRoute route;
  route.entry = EntryMode::KeyWord;
  route.keyLines = std::move(lines);
  route.wordOrder = order;
  route.restartLine = restart;
  return route;
}

// The key alone on one line; switched on, the boot loader announces itself.
DeviceRoute KeyOnlyAnnouncing(SerialSettings at, SerialSettings restart) {
  DeviceRoute route = KeyWord({{at, 0}}, WordOrder::LowFirst, restart);
  route.entry = EntryMode::KeyOnly;
  route.restartStyle = EntryStyle::Announce;
  return route;
}

// The boot loader announces itself at `baud` after an entry, again and again
// until the tool, which drains and reopens meanwhile, answers.
DeviceRoute AnnouncingAfter(DeviceRoute route, uint32_t baud) {
  route.answerBaud = baud;
  route.answerStyle = EntryStyle::Announce;
  route.answerDelayUs = kAfterDrainReopenUs;
  route.answerRepeats = true;
  return route;
}

DeviceRoute Messaged(std::vector<MessageLine> lines, SerialSettings restart, EntryStyle style) {
  DeviceRoute route;
  route.entry = EntryMode::EntryMessage;
  route.messageLines = std::move(lines);
  route.restartLine = restart;
  route.restartStyle = style;
  return route;
}

// The operator starts the boot loader; it greets at the program's rate until heard.
DeviceRoute OperatorStarted(SerialSettings at, EntryStyle style, SerialSettings restart,
                            EntryStyle restartStyle) {
  DeviceRoute route;
  route.entry = EntryMode::ByOperator;
  route.programLine = at;
  route.answerBaud = at.baud;
  route.answerStyle = style;
  route.answerRepeats = true;
  route.restartLine = restart;
  route.restartStyle = restartStyle;
  return route;
}

// A burst of 0xFF and a sequence at `at`; the boot loader announces at `announceBaud`,
// as it does at switch-on.
DeviceRoute Burst(uint16_t length, SerialSettings at, uint32_t announceBaud,
                  std::string_view text = {}) {
  DeviceRoute route = AnnouncingAfter(Announcing(N(announceBaud)), announceBaud);
  route.entry = EntryMode::Burst;
  route.programLine = at;
  route.burstLength = length;
  route.burstText = text;
  return route;
}

DeviceRoute FinishingWith(DeviceRoute route, std::string_view word, uint32_t baud,
                          bool runsProgram) {
  route.finishesUpdateItself = true;
  route.finishWord = word;
  route.finishWordBaud = baud;
  route.finishRunsProgram = runsProgram;
  return route;
}

DeviceRoute Card(std::vector<CardCommand> commands, uint32_t answerBaud, uint32_t restartBaud) {
  DeviceRoute route;
  route.entry = EntryMode::AddressCard;
  route.cardCommands = std::move(commands);
  route.programLine = E(4800);
  route.answerBaud = answerBaud;
  route.answerDelayUs = kAfterCardReplyUs;
  route.restartLine = N(restartBaud);
  return route;
}

std::vector<RouteRow> MakeRoutes() {
  using enum WordOrder;
  std::vector<RouteRow> rows;
  const auto add = [&rows](std::vector<TypeRange> types, DeviceRoute route) {
    rows.push_back({std::move(types), std::move(route)});
  };

  // Communication modules: key and word ...
  DeviceRoute modules = KeyWord(ModuleKeyLines(), LowFirst, N(19200));
  modules.restoresDefaults = true;
  add({{12, 12}, {25, 25}, {27, 28}, {33, 34}, {36, 36}, {40, 41}, {61, 61}}, modules);
  // ... or a speed byte; they write to memory and finish the update alone.
  DeviceRoute slowModules;
  slowModules.entry = EntryMode::KeySpeed;
  slowModules.restoresDefaults = true;
  slowModules.finishesUpdateItself = true;
  add({{29, 30}, {37, 37}, {42, 42}}, slowModules);
  DeviceRoute restoreOnly;
  restoreOnly.restoresDefaults = true;
  add({{38, 39}}, restoreOnly);

  // The bus converter connected directly: wake-up and the converter's key at
  // 4800, then its boot loader announces itself there.
  DeviceRoute converter = KeyWord({{N(4800), 0}}, LowFirst, N(4800));
  converter.entry = EntryMode::KeyOnly;
  converter.keyType = 30199;
  converter.answerStyle = EntryStyle::Announce;
  converter.answerDelayUs = kAfterKeyDrainUs;
  converter.restartStyle = EntryStyle::Announce;
  // Types 193..207 are never scrambled, the converter connected directly too.
  converter.neverScrambled = true;
  add({{199, 199}}, converter);

  // Panels: key and 0xFFB2 at 4800; restarted they prompt at 9600.
  add({{1, 1}, {58, 58}}, KeyWord({{N(4800), 0xFFB2}}, LowFirst, N(9600)));
  // Panels, keypads and modules on one line with key and word, low byte first.
  add({{5, 5}}, KeyWord({{N(19200), 0xFFEC}}, LowFirst, N(9600)));
  add({{6, 6}, {9, 9}, {57, 57}}, KeyWord({{N(4800), 0xFFB2}}, LowFirst, N(9600)));
  add({{13, 13}}, KeyWord({{N(19200), 0xFFD9}}, LowFirst, N(19200)));
  add({{66, 66}}, KeyWord({{N(38400), 0xFFF6}}, LowFirst, N(9600)));
  add({{11, 11}}, KeyWord({{N(9600), 0xFFB2}}, LowFirst, N(19200)));  // after the modem prelude
  // Testers (and type 18) at 57600; the tool reopens its port before the prompt.
  DeviceRoute testers = KeyWord({{N(57600), 0xFFF3}}, LowFirst, N(19200));
  testers.answerDelayUs = kAfterKeyDrainUs;
  add({{17, 18}, {31, 32}}, testers);
  // Keypads with key A, drained 50 ms before the prompt wait. Type 19 may
  // listen for key B or type 9's key instead (its second and third attempt).
  DeviceRoute keypadsA = KeyWord({{N(4800), 0xFFB2}}, LowFirst, N(9600));
  keypadsA.answerDelayUs = kAfterKeyDrainUs;
  add({{56, 56}, {104, 104}}, keypadsA);
  DeviceRoute keypad19 = keypadsA;
  keypad19.keyLines = {{N(4800), 0xFFB2}, {N(4800), 0xFFB2, 0, true}, {N(4800), 0xFFB2, 9}};
  add({{19, 19}}, keypad19);
  // The key without a wake-up, one byte at a time.
  DeviceRoute unwoken = KeyWord({{N(38400), 0xFFF6}}, LowFirst, N(9600));
  unwoken.wakeFirst = false;
  add({{46, 46}}, unwoken);
  // The key, a byte holding the device type, then the word.
  DeviceRoute typed = KeyWord({{N(19200), 0xFFEC}}, LowFirst, N(9600));
  typed.typeByteAfterKey = true;
  add({{47, 48}}, typed);
  // Speed steps: each line with its own word, in the order the tool tries them.
  add({{254, 254}},
      KeyWord({{N(4800), 0xFF64}, {N(9600), 0xFFB2}, {N(19200), 0xFFD9}}, LowFirst, N(19200)));
  add({{255, 255}},
      KeyWord({{N(9600), 0xFFD9}, {N(19200), 0xFFEC}, {N(4800), 0xFFB2}}, LowFirst, N(9600)));
  // A wake request answered, then a prefix, the word and a check byte.
  DeviceRoute woken = KeyWord({{N(4800), 0xFFB2}}, LowFirst, N(9600));
  woken.entry = EntryMode::WakeRequest;
  woken.programLine = N(4800);
  add({{7, 7}}, woken);
  // A message at 9600; the boot loader answers at 19200.
  DeviceRoute message10 = Messaged({{N(9600)}}, N(19200), EntryStyle::Prompt);
  message10.answerBaud = 19200;
  message10.answerDelayUs = kAfterKeyDrainUs;
  add({{10, 10}}, message10);
  // A key alone at 115200; restarted they announce themselves.
  add({{63, 64}}, KeyOnlyAnnouncing(N(115200), N(115200)));
  // Speed hunting: the program listens at one of five rates, the boot loader
  // answers at 28800.
  DeviceRoute hunted = KeyWord({{N(19200), 0xFFF3},
                                {N(9600), 0xFFF3},
                                {N(4800), 0xFFF3},
                                {N(2400), 0xFFF3},
                                {N(1200), 0xFFF3}},
                               LowFirst, N(28800));
  hunted.answerBaud = 28800;
  add({{3, 3}, {8, 8}}, hunted);

  // Keypads and modules keyed over rates and parities: the word high byte first.
  add({{21, 21}, {52, 52}}, KeyWord({{N(4800), 0xDB00}}, HighFirst, N(4800)));
  add({{22, 23}}, KeyWord({{N(38400), 0xC000}}, HighFirst, N(4800)));
  add({{65, 65}}, KeyWord({{N(9600), 0xFFB2}}, HighFirst, N(19200)));
  add({{49, 49}}, KeyWord({{N(4800), 0xDB00}, {N(19200), 0xC900}}, HighFirst, N(4800)));
  DeviceRoute evenParity = KeyWord({{E(19200), 0xC900}, {E(4800), 0xDB00}}, HighFirst, N(4800));
  evenParity.answerDelayUs = kAfterParityReopenUs;
  add({{92, 92}}, evenParity);
  add({{35, 35}}, KeyWord({{N(115200), 0x9A0E}}, HighFirst, N(115200)));
  add({{103, 103}}, KeyWord({{N(115200), 0x9A0F}}, HighFirst, N(115200)));
  add({{127, 127}}, KeyWord({{N(115200), 0x9A10}}, HighFirst, N(115200)));
  // The word alone after the wake-up; they finish an update alone and say "run".
  DeviceRoute wordOnly = KeyWord({{N(115200), 0x9A0E}}, HighFirst, N(115200));
  wordOnly.keyless = true;
  add({{102, 102}, {123, 123}}, FinishingWith(wordOnly, kFinishedRun, 115200, true));

  // Boot loaders the operator starts by service functions or a power cycle.
  add({{2, 2}, {45, 45}},
      OperatorStarted(N(38400), EntryStyle::Prompt, N(19200), EntryStyle::Prompt));
  add({{4, 4}, {44, 44}, {110, 110}},
      OperatorStarted(N(9600), EntryStyle::Prompt, N(19200), EntryStyle::Prompt));
  add({{51, 51}}, OperatorStarted(N(57600), EntryStyle::Announce, N(19200), EntryStyle::Prompt));
  // It only answers the start line, at 115200 either way.
  add({{117, 117}}, OperatorStarted(N(115200), EntryStyle::Quiet, N(115200), EntryStyle::Quiet));

  // Panels that send a challenge line and announce themselves on the response.
  DeviceRoute challenged = Announcing(N(115200));
  challenged.entry = EntryMode::Challenge;
  challenged.programLine = N(115200);
  challenged.answerStyle = EntryStyle::Announce;
  add({{53, 55}}, challenged);

  // Modules entered by a message at 19200 or a longer one at 115200; their
  // boot loader answers at 19200; they write to memory and finish alone.
  DeviceRoute messaged;
  messaged.entry = EntryMode::EntryMessage;
  messaged.messageLines = {{N(19200), EntryMessageKind::Plain},
                           {N(115200), EntryMessageKind::Fast}};
  messaged.answerBaud = 19200;
  messaged.answerDelayUs = kAfterRateChangeUs;
  messaged.finishesUpdateItself = true;
  add({{135, 135}, {140, 140}}, messaged);

  // Entered by a key or a message, then announcing themselves at 115200; the
  // memory-write ones say "rdy" once they have finished an update alone.
  add({{26, 26}, {160, 160}},
      FinishingWith(AnnouncingAfter(KeyOnlyAnnouncing(N(115200), N(115200)), 115200),
                    kFinishedReady, 115200, false));
  add({{137, 137}}, AnnouncingAfter(Messaged({{N(19200), EntryMessageKind::Plain, true}}, N(115200),
                                             EntryStyle::Announce),
                                    115200));
  const DeviceRoute message157 = AnnouncingAfter(
      Messaged({{N(38400), EntryMessageKind::Plain, true}}, N(115200), EntryStyle::Announce),
      115200);
  add({{157, 158}}, FinishingWith(message157, kFinishedReady, 115200, false));
  add({{161, 161}}, message157);
  // A message, then the tool's start line: no prompt, only the ready word.
  DeviceRoute unprompted = Messaged({{N(115200)}}, N(115200), EntryStyle::Quiet);
  unprompted.answerStyle = EntryStyle::Quiet;
  add({{50, 50}, {62, 62}}, unprompted);
  // The ready word comes unasked; it comes back running its program after an update.
  add({{116, 116}}, FinishingWith(unprompted, {}, 115200, true));
  // The key inside a plain command frame at 19200.
  DeviceRoute framed;
  framed.entry = EntryMode::KeyFrame;
  add({{99, 99}}, FinishingWith(framed, kFinishedReady, 19200, false));
  // Switched on: a single "?", then the shared fixed command, at 4800.
  DeviceRoute fixedCommand = Announcing(N(4800));
  fixedCommand.restartStyle = EntryStyle::Announce2;
  add({{109, 109}}, fixedCommand);

  // The common route: a burst of 0xFF and the entry sequence, two 0xFF and a
  // start text, or a wake-up and a key; then the boot loader announces
  // itself. The ones that finish an update alone say "run" at 115200.
  add({{76, 78}, {111, 111}}, Burst(256, N(9600), 115200));
  add({{79, 79}}, Burst(256, N(115200), 115200));
  add({{119, 122}, {124, 125}, {136, 136}, {150, 150}},
      FinishingWith(Burst(256, N(9600), 115200), kFinishedRun, 115200, true));
  add({{91, 91}}, Burst(2, N(9600), 9600));
  add({{113, 113}, {128, 128}, {133, 133}}, Burst(2, N(115200), 115200));
  add({{67, 67}}, Burst(2, N(1200), 115200, kStartText));
  add({{89, 89}}, Burst(2, N(1200), 115200, kStartTextDashed));
  add({{90, 90}, {93, 93}, {112, 112}, {126, 126}, {132, 132}, {143, 143}, {149, 149}},
      AnnouncingAfter(KeyOnlyAnnouncing(N(4800), N(4800)), 4800));

  // Cards on an address bus.
  add({{14, 14}}, Card({{"ISP", "isp"}}, 57600, 19200));
  add({{15, 15}}, Card({{"ISJ", "isj"}, {"ISP", "isp"}}, 57600, 19200));
  add({{16, 16}}, Card({{"IST", "ist"}}, 28800, 9600));
  add({{20, 20}}, Card({{"ISS", "iss"}}, 57600, 19200));
  add({{59, 59}}, Card({{"ISA", "isa"}}, 115200, 115200));
  add({{60, 60}}, Card({{"ISB", "isb"}}, 115200, 115200));

  // Devices that restart themselves and announce at switch-on (the types with
  // an entry of their own have rows above, which come first).
  add({{81, 82}, {97, 97}}, Announcing(N(4800)));
  DeviceRoute serialKeypads = Announcing(N(4800));
  serialKeypads.programLine = N(4800);
  serialKeypads.keepsSerialRecord = true;
  add({{118, 118}, {134, 134}, {151, 151}}, serialKeypads);
  add({{91, 91}, {101, 101}, {114, 115}}, Announcing(N(9600)));
  add({{67, 80},
       {83, 85},
       {88, 89},
       {111, 111},
       {113, 113},
       {119, 122},
       {124, 125},
       {128, 128},
       {133, 133},
       {136, 136},
       {150, 150}},
      Announcing(N(115200)));

  // Devices entered by secure messages; their boot loader announces itself
  // where the tool listens after the echo. They say "rdy" once they have
  // finished an update alone.
  DeviceRoute secure = Announcing(N(115200));
  secure.entry = EntryMode::Secure;
  secure.answerBaud = 115200;
  secure.answerStyle = EntryStyle::Announce;
  secure.answerDelayUs = kAfterEchoSleepUs;
  add({{146, 148}, {152, 153}}, FinishingWith(secure, kFinishedReady, 115200, false));

  // ---- Link framings and USB serial re-enumeration ----
  // Hex-line modules: the key alone in one line at 57600; the boot loader
  // answers there, every answer in lines of its own.
  DeviceRoute hexLine;
  hexLine.entry = EntryMode::BareKey;
  hexLine.programLine = N(57600);
  hexLine.restartLine = N(57600);
  hexLine.link = LinkFraming::HexLine;
  add({{24, 24}, {86, 86}}, hexLine);
  // Panels behind an XN relay: after the relay message, the short burst
  // (94) or the challenge response (95, 129) in XN frames; the boot loader
  // announces itself at 115200 once the tool has drained.
  DeviceRoute relayed = Announcing(N(115200));
  relayed.entry = EntryMode::Sequence;
  relayed.burstBytes = 2;
  relayed.programLine = N(115200);
  relayed.answerStyle = EntryStyle::Announce;
  relayed.answerDelayUs = kAfterBurstDrainUs;
  relayed.link = LinkFraming::XnRelay;
  relayed.xnFlag = 0x01;
  add({{94, 94}}, relayed);
  DeviceRoute relayedChallenge = Announcing(N(115200));
  relayedChallenge.entry = EntryMode::Challenge;
  relayedChallenge.programLine = N(115200);
  relayedChallenge.answerStyle = EntryStyle::Announce;
  relayedChallenge.link = LinkFraming::XnRelay;
  relayedChallenge.xnFlag = 0x03;
  add({{95, 95}, {129, 129}}, relayedChallenge);
  // Devices that become another USB serial port: the entry message at
  // 115200, the ready word, then the port is away for a while; the boot
  // loader behind it says nothing until the key exchange. Type 43 restarts
  // without acknowledging the restart.
  DeviceRoute usbSerial;
  usbSerial.entry = EntryMode::UsbMessage;
  usbSerial.programLine = N(115200);
  usbSerial.restartLine = N(115200);
  usbSerial.answerStyle = EntryStyle::Quiet;
  usbSerial.restartStyle = EntryStyle::Quiet;
  usbSerial.reenumerates = true;
  add({{87, 87}, {96, 96}, {98, 98}, {130, 130}}, usbSerial);
  usbSerial.restartUnacknowledged = true;
  add({{43, 43}}, usbSerial);
  return rows;
}

const std::vector<RouteRow>& Routes() {
  static const std::vector<RouteRow> rows = MakeRoutes();
  return rows;
}

}  // namespace

const DeviceRoute& RouteOf(uint16_t deviceType) {
  static const DeviceRoute plain;
  for (const RouteRow& row : Routes()) {
    if (InRanges(row.types, deviceType)) return row.route;
  }
  return plain;
}

EntryMode UsualEntryMode(uint16_t deviceType) { return RouteOf(deviceType).entry; }

const std::vector<KeyLine>& KeyLinesOf(const DeviceRoute& route) {
  return route.keyLines.empty() ? ModuleKeyLines() : route.keyLines;
}

std::optional<SerialSettings> ProgramLineOf(const DeviceRoute& route, std::size_t attempt) {
  if (route.entry == EntryMode::KeyWord || route.entry == EntryMode::KeyOnly) {
    const std::vector<KeyLine>& lines = KeyLinesOf(route);
    if (attempt < lines.size()) return lines[attempt].at;
    return std::nullopt;
  }
  if (!route.messageLines.empty()) {
    if (attempt < route.messageLines.size()) return route.messageLines[attempt].at;
    return std::nullopt;
  }
  if (attempt == 0) return route.programLine;
  return std::nullopt;
}

DeviceOptions DeviceOptionsForType(uint16_t deviceType) {
  const DeviceRoute& route = RouteOf(deviceType);
  DeviceOptions options;
  options.deviceType = deviceType;
  options.firmwareSettings = ProgramLineOf(route, 0).value_or(route.programLine);
  options.bootLoaderSettings = route.restartLine;
  options.greeting = route.restartStyle;
  options.restartUnacknowledged = route.restartUnacknowledged;
  options.neverScrambled = route.neverScrambled;
  options.start =
      route.entry == EntryMode::None ? StartMode::BootLoader : StartMode::NormalFirmware;
  return options;
}

bool WritesMemoryItself(uint16_t deviceType) {
  static constexpr std::pair<uint16_t, uint16_t> kRanges[] = {
      {26, 26},   {29, 30},   {37, 37},   {42, 42},   {99, 100},  {102, 102}, {105, 105},
      {116, 116}, {119, 125}, {131, 131}, {135, 138}, {140, 140}, {144, 144}, {146, 148},
      {150, 150}, {152, 154}, {157, 160},
  };
  for (const auto& [first, last] : kRanges) {
    if (deviceType >= first && deviceType <= last) return true;
  }
  return false;
}

}  // namespace isp::sim

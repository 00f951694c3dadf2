// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/boot_loader.h"

#include <algorithm>
#include <numeric>

#include "sim/boot_loader_commands.h"

namespace isp::sim {

namespace {

using enum Family;

constexpr uint8_t kPrompt = '?';

constexpr uint8_t kKeyExchange = 0xC4;
constexpr uint8_t kFastTiming = 0x8A;
constexpr std::array<uint8_t, 2> kLegacyTiming{0x5A, 0x08};
constexpr uint8_t kSpeedChange = ':';
constexpr uint8_t kVersionBlock = 'W';
constexpr uint8_t kStreamKey = '(';
constexpr uint8_t kStreamKeyComplement = 'T';
constexpr std::size_t kStreamKeySize = 8;
constexpr uint8_t kVersionBlockCheckBase = 13;
constexpr std::size_t kAnnouncementSize = 8;
constexpr int kFirstBlockModule = 106;  // fingerprint families answer "W" from here on

// The rate behind each speed word of the speed change command (low byte first
// on the line).
struct SpeedWord {
  uint16_t word;
  uint32_t baud;
};
constexpr std::array<SpeedWord, 9> kSpeedWords{{
    {0x4E00, 6400},
    {0x1A00, 19200},
    {0x0D00, 38400},
    {0x080B, 115200},
    {0x3401, 19200},
    {0xFFF6, 38400},
    {0xFFF3, 57600},
    {0xFFD9, 9600},
    {0xDD0F, 57600},
}};

// Check bytes A and B of the "V" identification form; any pair would do.
constexpr uint8_t kIdCheckA = 0x5A;
constexpr uint8_t kIdCheckB = 0xC3;
constexpr std::array<uint8_t, 4> kOldModuleReply{'1', '0', '3', 0x94};

bool IsFingerprintFamily(Family f) { return f == F256 || f == F512; }

uint8_t ByteSum(std::span<const uint8_t> bytes) {
  return static_cast<uint8_t>(std::accumulate(bytes.begin(), bytes.end(), 0u));
}

OptionRegisterSetup RegisterSetup(const DeviceOptions& options, const SharedValues& values) {
  OptionRegisterSetup setup;
  setup.family = options.family;
  setup.moduleVersion = ModuleVersionNumber(options.moduleVersion);
  setup.regionRegisters = options.regionRegisters;
  setup.memoryProtected = options.memoryProtected;
  setup.protectionStuck = options.faults.protectionStuck;
  setup.checkTransform = values.optionRegsCheckTransform;
  // The based families' packages carry the wanted option bytes after the identity block.
  const FamilyInfo& info = GetFamilyInfo(options.family);
  // Without a whole package, or with no room for the option bytes after the identity block, the
  // copy is skipped and setup.optionBytes keeps its initial values.
  if (info.identityOffset && options.program.size() == info.dataLength &&
      *info.identityOffset + kIdentityBlockSize + kOptionByteCount <= info.dataLength) {
    std::copy_n(options.program.begin() +
                    static_cast<std::ptrdiff_t>(*info.identityOffset + kIdentityBlockSize),
                kOptionByteCount, setup.optionBytes.begin());
  }
  return setup;
}

}  // namespace

std::string ReadyWordOf(const FamilyInfo& info) {
  // A word that only has to contain the table's text gets the usual prefix.
  return info.readyWordIsSubstring ? std::string("I").append(info.readyWord)
                                   : std::string(info.readyWord);
}

int ModuleVersionNumber(const std::string& text) {
  const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
  // The length is tested first, so no index runs past the text. "5.12" gives 500 + 10 + 2 = 512,
  // while "1.6" and "10.06" give 0, which then compares as an old module.
  if (text.size() != 4 || !digit(0) || text[1] != '.' || !digit(2) || !digit(3)) return 0;
  return (text[0] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
}

// The reader is built on scrambler_, so scrambler_ must stay declared before reader_ in the class:
// members are built in order of declaration. The key generator is seeded from the fault seed, so a
// given seed yields the same stream keys on each run.
BootLoader::BootLoader(Context context, std::function<void()> leave,
                       std::function<void()> restartIntoIsp)
    : context_(context),
      leave_(std::move(leave)),
      restartIntoIsp_(std::move(restartIntoIsp)),
      scrambler_(context.values.scramblerC1),
      reader_(scrambler_),
      registers_(RegisterSetup(context.options, context.values)),
      moduleVersion_(ModuleVersionNumber(context.options.moduleVersion)),
      keyDice_(context.options.faults.seed ^ 0x5EEDB007u) {}

// A handler returns false to pass the command on and true once it has dealt with it, even where it
// sends no answer. Under OnPaddedCommand it also sees heads of the wrong length, so it must check
// the size before it acts.
const std::vector<BootLoader::Handler>& BootLoader::Handlers() {
  // Tried in order; the first that knows the command answers it.
  static const std::vector<Handler> handlers{
      &BootLoader::KeyExchange,    &BootLoader::Timing,
      &BootLoader::Identify,       &BootLoader::VersionBlock,
      &BootLoader::PageRequest,    &BootLoader::PageWrite,
      &BootLoader::MassErase,      &BootLoader::BlankCheck,
      &BootLoader::UnlockStep,     &BootLoader::FixedAcknowledged,
      &BootLoader::StreamKeyCheck, &BootLoader::StreamKeyComplement,
      &BootLoader::SpeedChange,    &BootLoader::OptionRegisters,
      &BootLoader::Restart,
  };
  return handlers;
}

// Registers, flash and the key generator are not reset here, so a new session finds them as they
// were; the unlock state and the stream key start afresh.
void BootLoader::Enter(Greeting greeting) {
  active_ = true;
  ++session_;
  heardAnything_ = false;
  failed_ = false;
  scrambler_.Off();
  reader_.Reset();
  recentText_.clear();
  streamKeySeen_ = false;
  unlockStep_ = 0;
  busyUntilUs_ = 0;
  announcement_ = Announcement::None;
  if (greeting.style == EntryStyle::Announce) {
    // The tool answers the announcement with a command scrambled under the
    // opening key.
    scrambler_.StartWith(context_.values.openingKey);
    announcement_ = Announcement::AwaitingKey;
  }
  if (greeting.style == EntryStyle::Announce2) announcement_ = Announcement::AwaitingFixedCommand;
  uint64_t repeatUs = greeting.repeatUs;
  if (repeatUs == 0 && greeting.style == EntryStyle::Prompt) {
    repeatUs = context_.options.timing.promptRepeatUs;
  }
  Greet(greeting.style, greeting.delayUs, repeatUs, session_);
  // Greet has already pushed the busy time past its own delay, so the word follows the greeting
  // without a further wait. A quiet entry sends no greeting, and the word must bring the delay
  // itself.
  if (context_.options.readyWordUnprompted)
    SendReadyWord(greeting.style == EntryStyle::Quiet ? greeting.delayUs : 0);
}

void BootLoader::Stop() {
  active_ = false;
  ++session_;
}

// Adds work to the end of the queue and returns the wait from now. With now at 1000, busy until
// 1500 and 200 of work, the new end is 1700 and the wait 700; with an idle device the same work
// gives 200.
uint64_t BootLoader::FinishWork(uint64_t workUs) {
  const uint64_t now = context_.output.NowUs();
  busyUntilUs_ = std::max(busyUntilUs_, now) + workUs;
  return busyUntilUs_ - now;
}

void BootLoader::Reply(Bytes bytes, uint64_t workUs) {
  context_.output.Send(bytes, FinishWork(workUs));
}

void BootLoader::Ack(uint64_t workUs) { context_.output.SendAck(FinishWork(workUs)); }

// Each repeat schedules the next one, with no delay of its own since the timer has already waited.
// The chain ends at the first byte heard, at Stop or at a new Enter; the session number is passed
// along because active_ alone would be true again after a re-entry.
void BootLoader::Greet(EntryStyle style, uint64_t delayUs, uint64_t repeatUs, uint64_t session) {
  if (style == EntryStyle::Quiet) return;
  const std::size_t size = style == EntryStyle::Announce ? kAnnouncementSize : 1;
  const std::vector<uint8_t> text(size, kPrompt);
  if (style == EntryStyle::Announce) ++context_.counters.announcements;
  Reply(text, delayUs);
  if (repeatUs == 0) return;
  context_.output.After(delayUs + repeatUs, [this, style, repeatUs, session] {
    if (active_ && session == session_ && !heardAnything_) Greet(style, 0, repeatUs, session);
  });
}

void BootLoader::SendReadyWord(uint64_t delayUs) {
  const std::string word = ReadyWordOf(context_.flash.Info());
  ++context_.counters.readyWords;
  Reply(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(word.data()), word.size()),
        delayUs);
}

void BootLoader::WatchForStartLine(uint8_t byte) {
  recentText_.push_back(static_cast<char>(byte));
  if (recentText_.size() > kStartLine.size()) recentText_.erase(recentText_.begin());
  if (recentText_ == kStartLine) {
    recentText_.clear();
    SendReadyWord();
  }
}

void BootLoader::OnByte(uint8_t byte) {
  if (!active_) return;
  heardAnything_ = true;
  WatchForStartLine(byte);
  switch (reader_.Push(byte)) {
    case FrameEvent::Command:
      ++context_.counters.framesAccepted;
      context_.counters.commands.push_back(reader_.Command());
      OnCommand(reader_.Command());
      break;
    case FrameEvent::Rejected:
      ++context_.counters.framesRejected;
      break;
    case FrameEvent::Resync:
      ++context_.counters.resyncs;
      scrambler_.Off();
      break;
    case FrameEvent::None:
      break;
  }
}

void BootLoader::OnWholeCommand(std::span<const uint8_t> command) {
  if (!active_) return;
  heardAnything_ = true;
  ++context_.counters.framesAccepted;
  const std::vector<uint8_t> whole(command.begin(), command.end());
  context_.counters.commands.push_back(whole);
  OnCommand(whole);
}

void BootLoader::OnPaddedCommand(const std::vector<uint8_t>& padded) {
  if (!active_ || padded.empty()) return;
  heardAnything_ = true;
  if (FailsAt(padded)) return;
  // The longest head comes first so that zeros belonging to the command are not taken for padding.
  // A lone "Y" in a 64-byte report fits Identify only at length 1, after the longer heads have
  // been turned down.
  for (std::size_t length = padded.size(); length > 0; --length) {
    const std::vector<uint8_t> head(padded.begin(), padded.begin() + static_cast<std::ptrdiff_t>(length));
    for (Handler handler : Handlers()) {
      if ((this->*handler)(head)) {
        ++context_.counters.framesAccepted;
        context_.counters.commands.push_back(head);
        return;
      }
    }
  }
  ++context_.counters.unknownCommands;
}

bool BootLoader::AnnouncementStep(Bytes command) {
  const auto allPrompts = [](Bytes bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == kPrompt; });
  };
  if (announcement_ == Announcement::AwaitingFixedCommand &&
      std::equal(command.begin(), command.end(), context_.values.announce2Message.begin(),
                 context_.values.announce2Message.end())) {
    // Taken without an answer of its own; then the prompt.
    announcement_ = Announcement::None;
    const uint8_t prompt = kPrompt;
    Reply(std::span<const uint8_t>(&prompt, 1));
    return true;
  }
  if (command.size() != kAnnouncementSize) return false;
  if (announcement_ == Announcement::AwaitingKey && allPrompts(command.subspan(4))) {
    // Four bytes of our own, then the new stream key, least significant first.
    const uint64_t dice = keyDice_();
    std::array<uint8_t, kAnnouncementSize> answer{};
    for (std::size_t i = 0; i < answer.size(); ++i)
      answer[i] = static_cast<uint8_t>(dice >> (8 * i));
    const uint32_t key = static_cast<uint32_t>(dice >> 32);
    Reply(answer);
    scrambler_.StartWith(key);
    ++context_.counters.keyExchanges;
    announcement_ = Announcement::AwaitingConfirmation;
    return true;
  }
  if (announcement_ == Announcement::AwaitingConfirmation && allPrompts(command)) {
    announcement_ = Announcement::None;
    // The key served the announcement; a boot loader that is never
    // scrambled reads plain frames from here on.
    if (context_.options.neverScrambled) scrambler_.Off();
    const uint8_t prompt = kPrompt;
    Reply(std::span<const uint8_t>(&prompt, 1));
    return true;
  }
  return false;
}

// A fault is chosen by the command's first byte, and the command itself goes unanswered. failed_
// then swallows later commands until Enter clears it.
bool BootLoader::FailsAt(Bytes command) {
  if (failed_) return true;
  if (command.empty()) return false;
  const DeviceFaults& faults = context_.faults.Faults();
  const uint8_t first = command[0];
  if (faults.unplugAtCommand == first) {
    context_.output.Unplug();
  } else if (faults.silentAtCommand == first) {
    context_.output.FallSilent();
  } else if (faults.floodAtCommand == first) {
    context_.output.Flood([this] { return context_.faults.NoiseByte(); });
  } else {
    return false;
  }
  failed_ = true;
  return true;
}

void BootLoader::OnCommand(const std::vector<uint8_t>& command) {
  if (FailsAt(command)) return;
  bool known = AnnouncementStep(command);
  if (!known && !command.empty()) {
    for (Handler handler : Handlers()) {
      if ((this->*handler)(command)) {
        known = true;
        break;
      }
    }
  }
  if (!known) ++context_.counters.unknownCommands;
  // Asked after the handling, so the answer to this command is queued before the silence starts.
  // The callers have already counted the command in framesAccepted.
  if (context_.faults.SilentAfterCommands(context_.counters.framesAccepted)) {
    context_.output.FallSilent();
  }
}

bool BootLoader::KeyExchange(Bytes command) {
  if (command.size() != 5 || command[0] != kKeyExchange) return false;
  if (context_.options.neverScrambled) {
    // It does not know the command: no answer, and its frames stay plain.
    ++context_.counters.keyExchangesRefused;
    return true;
  }
  // The tool has already added its constant: the four bytes are the key.
  const uint32_t key = uint32_t{command[1]} | uint32_t{command[2]} << 8 |
                       uint32_t{command[3]} << 16 | uint32_t{command[4]} << 24;
  scrambler_.StartWith(key);
  ++context_.counters.keyExchanges;
  Ack();
  return true;
}

bool BootLoader::Timing(Bytes command) {
  const Family f = context_.options.family;
  const bool fast = IsFingerprintFamily(f) && command.size() == 3 && command[0] == kFastTiming;
  const bool legacy =
      (f == R224 || f == R448) &&
      std::equal(command.begin(), command.end(), kLegacyTiming.begin(), kLegacyTiming.end());
  if (!fast && !legacy) return false;
  ++context_.counters.timingCommands;
  Ack();
  return true;
}

bool BootLoader::SpeedChange(Bytes command) {
  if (command.size() != 3 || command[0] != kSpeedChange) return false;
  // The bytes 0B 08 give 0x080B, which the table turns into 115200.
  const uint16_t word = static_cast<uint16_t>(command[1] | command[2] << 8);
  const auto row = std::find_if(kSpeedWords.begin(), kSpeedWords.end(),
                                [word](const SpeedWord& s) { return s.word == word; });
  if (row == kSpeedWords.end()) return false;
  ++context_.counters.speedChanges;
  // Queued before the new settings are handed over, so the answer comes ahead of the change of
  // rate.
  Ack();
  SerialSettings settings = context_.output.Settings();
  settings.baud = row->baud;
  context_.output.ListenAfterOutput(settings);
  return true;
}

bool BootLoader::Identify(Bytes command) {
  if (command.size() != 1 || command[0] != kIdentify) return false;
  ++context_.counters.identifications;
  const DeviceOptions& options = context_.options;
  const uint16_t type = options.reportedType != 0 ? options.reportedType : options.deviceType;
  const uint8_t typeHigh = static_cast<uint8_t>(type >> 8);
  const uint8_t typeLow = static_cast<uint8_t>(type);
  std::vector<uint8_t> reply;
  const std::string& version = options.moduleVersion;
  auto withVersion = [&](char letter) {
    reply.push_back(static_cast<uint8_t>(letter));
    reply.insert(reply.end(), version.begin(), version.end());
  };
  switch (options.idReply) {
    case IdReplyForm::LowerV:
      withVersion('v');
      // The sum is taken before it is appended, so it covers the letter and the version: "v1.06"
      // adds up to 315, which is sent as 0x3B.
      reply.push_back(ByteSum(reply));
      break;
    case IdReplyForm::W:
      withVersion('W');
      // This form has room for the low byte alone, so type 262 (0x0106) is reported as 6.
      reply.push_back(typeLow);
      reply.push_back(ByteSum(reply));
      break;
    case IdReplyForm::Y:
      withVersion('Y');
      reply.push_back(typeHigh);
      reply.push_back(typeLow);
      reply.push_back(ByteSum(reply));
      break;
    case IdReplyForm::UpperV:
      withVersion('V');
      reply.insert(reply.end(),
                   {typeHigh, typeLow, kIdCheckA, kIdCheckB, static_cast<uint8_t>(~kIdCheckA),
                    static_cast<uint8_t>(~kIdCheckB)});
      break;
    case IdReplyForm::OldModule:
      reply.assign(kOldModuleReply.begin(), kOldModuleReply.end());
      break;
  }
  Reply(reply);
  return true;
}

bool BootLoader::VersionBlock(Bytes command) {
  if (command.size() != 1 || command[0] != kVersionBlock) return false;
  // Module 1.05 turns the command down; so does one whose version text cannot be read, as that
  // counts as 0.
  if (IsFingerprintFamily(context_.options.family) && moduleVersion_ < kFirstBlockModule) {
    return false;
  }
  ++context_.counters.versionBlocks;
  const IdentityBytes block = context_.identity.BlockFor(context_.flash);
  std::vector<uint8_t> reply(block.begin(), block.end());
  // A block whose bytes sum to 250 gets 13 + 250 = 263, sent as 7.
  reply.push_back(static_cast<uint8_t>(kVersionBlockCheckBase + ByteSum(block)));
  Reply(reply);
  return true;
}

bool BootLoader::StreamKeyCheck(Bytes command) {
  const Family f = context_.options.family;
  if (!IsFingerprintFamily(f) || command.size() != 1 + kStreamKeySize || command[0] != kStreamKey) {
    return false;
  }
  const uint8_t wanted =
      f == F256 ? context_.values.streamKeyCheckF256 : context_.values.streamKeyCheckF512;
  if (ByteSum(command.subspan(1)) != wanted) return true;  // heard, refused: no answer
  // Reached only with the right sum, so a refused key leaves an earlier accepted one in place.
  std::copy(command.begin() + 1, command.end(), streamKeyBytes_.begin());
  streamKeySeen_ = true;
  Ack();
  return true;
}

bool BootLoader::StreamKeyComplement(Bytes command) {
  if (!IsFingerprintFamily(context_.options.family) || command.size() != 1 + kStreamKeySize ||
      command[0] != kStreamKeyComplement) {
    return false;
  }
  for (std::size_t i = 0; i < kStreamKeySize; ++i) {
    // Without an accepted key the first pass ends in silence. The cast matters: ~ works on an int,
    // so ~0x0F is 0xFFFFFFF0 and would not equal the byte 0xF0.
    if (!streamKeySeen_ || command[1 + i] != static_cast<uint8_t>(~streamKeyBytes_[i])) return true;
  }
  Ack();
  return true;
}

bool BootLoader::OptionRegisters(Bytes command) {
  OptionRegisterModel::Answer answer = registers_.Handle(command);
  if (!answer.handled) return false;
  ++context_.counters.registerCommands;
  if (answer.acknowledge) Ack();
  if (!answer.reply.empty()) Reply(answer.reply);
  if (answer.eraseMemory) context_.flash.EraseProgramArea();
  // Comes last, because HandOver ends the session at once while the answers above are already
  // queued.
  if (answer.restart) HandOver(restartIntoIsp_);
  return true;
}

bool BootLoader::Restart(Bytes command) {
  if (command.size() != 1 || command[0] != kRestart) return false;
  ++context_.counters.restarts;
  if (!context_.options.restartUnacknowledged) Ack();
  HandOver(leave_);
  return true;
}

void BootLoader::HandOver(const std::function<void()>& next) {
  // Ends the session now, so bytes that come in during the restart time are dropped.
  Stop();
  // Once the last answer has left; unless the device was restarted meanwhile.
  const uint64_t session = session_;
  context_.output.After(
      context_.options.timing.restartUs,
      [this, session, next] {
        if (session == session_ && !active_) next();
      },
      true);
}

}  // namespace isp::sim

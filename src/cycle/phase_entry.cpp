// ISP entry: the route of the effective device type brings the device from
// its program into the boot loader, which says "?".

#include <array>
#include <string>
#include <vector>

#include "cycle/cycle.h"
#include "cycle/entry_routes.h"
#include "procedures/family_entry.h"
#include "procedures/prompt_wait.h"

namespace isp {
namespace {

constexpr uint32_t kPromptWaitMs = 1200;
constexpr uint16_t kDirectConverter = 30199;

const EntryValues& ValuesFor(Cycle& cycle, uint16_t type) {
  static const EntryValues kNone;
  const EntryValues* values = FindEntryValues(cycle.tool.ctx.values, type);
  return values ? *values : kNone;
}

std::vector<uint8_t> KeyAndWord(const ByteString& key, uint16_t word) {
  std::vector<uint8_t> frame(key.begin(), key.end());
  frame.push_back(static_cast<uint8_t>(word));
  frame.push_back(static_cast<uint8_t>(word >> 8));
  return frame;
}

void RunKeyWord(Cycle& cycle, const KeyWordArgs& args) {
  Link& link = cycle.GetLink();
  CycleState& state = cycle.State();
  if (state.RestartMode) {
    link.RSinit(args.restartDivisor, 'N');
    link.RSclear(args.restartDrainMs);
    AwaitPrompt(link, 0);
    return;
  }
  link.RSinit(args.normalDivisor, 'N');
  link.RSclear(100);
  state.EntryWord = args.entryWord;
  link.WakeUp();
  link.SendFrame(KeyAndWord(ValuesFor(cycle, state.DeviceType).key, state.EntryWord));
  if (args.reopenDivisor != 0) link.RSinit(args.reopenDivisor, 'N');
  link.RSclear(0);
  AwaitPrompt(link, kPromptWaitMs);
}

// Types 3 and 8: the key at 19200, 9600, 4800, 2400 and 1200 until the boot
// loader answers at 28800.
Outcome RunSpeedHunt(Cycle& cycle) {
  Link& link = cycle.GetLink();
  CycleState& state = cycle.State();
  const ByteString& key = ValuesFor(cycle, state.DeviceType).key;
  uint16_t divisor = 6;
  do {
    state.EntryWord = 0xFFF3;
    link.RSinit(divisor, 'N');
    link.RSclear(100);
    link.WakeUp();
    link.SendFrame(KeyAndWord(key, state.EntryWord));
    link.RSinit(4, 'N');
    link.RSclear(0);
    const bool prompt = AwaitPrompt(link, kPromptWaitMs, PromptLimit::Returns);
    divisor = prompt ? 0 : static_cast<uint16_t>(divisor * 2);
    if (divisor > 96) return Outcome::Abort;
    if (divisor != 0) link.RSdone();
  } while (!state.StopRequest && divisor != 0);
  return Outcome::Continue;
}

// Types 135 and 140: six attempts, the short message at 19200 and the long
// one at 115200 in turn; the boot loader answers at 19200.
Outcome RunEntryMessage(Cycle& cycle) {
  Link& link = cycle.GetLink();
  CycleState& state = cycle.State();
  if (state.RestartMode) {
    link.RSinit(6, 'N');
    return AwaitPrompt(link, 0) ? Outcome::Continue : Outcome::Abort;
  }
  const EntryValues& values = ValuesFor(cycle, state.DeviceType);
  for (int attempt = 0; attempt < 6; ++attempt) {
    if (attempt % 2 == 0) {
      link.RSinit(6, 'N');
      link.RSclear(100);
      link.SendFrame(values.entryMessage);
    } else {
      link.RSinit(1, 'N');
      link.RSclear(100);
      link.SendFrame(values.fastEntryMessage, 50);
      cycle.tool.host.Sleep(125);
      link.RSinit(6, 'N');
      link.RSclear(100);
    }
    if (AwaitPrompt(link, 2000, PromptLimit::Returns)) return Outcome::Continue;
    if (state.StopRequest) return Outcome::Abort;
  }
  return Outcome::Abort;
}

// The challenge of types 53-55, 95 and 129: a 12-character line "ISP"...CR
// whose characters 5 to 12 are answered through the type's transform.
void RunChallenge(Cycle& cycle) {
  Link& link = cycle.GetLink();
  CycleState& state = cycle.State();
  const uint16_t type = state.DeviceType;
  const bool relayed = type == 95 || type == 129;
  link.RSinit(1, 'N');
  link.RSclear(100);
  state.Countdown = relayed ? 25000 : 0;
  std::string line;
  while (line.size() < 12 && !state.StopRequest) {
    link.PumpStep();
    uint8_t b = 0;
    while (line.size() < 12 && link.ReceiveByte(b)) {
      line.push_back(static_cast<char>(b));
      while (!line.empty() && line.compare(0, std::min<std::size_t>(line.size(), 3), "ISP", 0,
                                           std::min<std::size_t>(line.size(), 3)) != 0) {
        line.erase(0, 1);
      }
      if (line.size() == 12 && line[11] != '\r') line.clear();
    }
  }
  if (state.StopRequest) return;
  std::array<uint8_t, 8> challenge{};
  std::copy(line.begin() + 4, line.begin() + 12, challenge.begin());
  const EntryValues& values = ValuesFor(cycle, type);
  if (!values.challengeTransform) {
    state.StopRequest = true;
    return;
  }
  const std::array<uint8_t, 8> response = ApplyChallengeTransform(*values.challengeTransform, challenge);
  cycle.tool.host.Sleep(125);
  if (relayed) {
    for (uint8_t b : response) {
      const std::array<uint8_t, 1> one = {b};
      link.SendFrame(one);
      PumpFor(link, cycle.tool.host, 60);
    }
  } else {
    link.SendFrame(response);
  }
  Announce(link, cycle.tool.host, cycle.tool.ctx.values, {1, 1, false, false, 1200, true});
}

constexpr TypeRange kBurstTypes[] = {
    {76, 79}, {111, 111}, {119, 122}, {124, 125}, {136, 136}, {150, 150},
};
constexpr TypeRange kShortBurstTypes[] = {{91, 91}, {94, 94}, {113, 113}, {128, 128}, {133, 133}};
constexpr TypeRange kKeyBeforeAnnounce[] = {
    {90, 90}, {93, 93}, {112, 112}, {126, 126}, {132, 132}, {143, 143}, {149, 149}, {30199, 30199},
};
constexpr TypeRange kAnnounceAfterKey[] = {
    {67, 67}, {76, 80}, {88, 90}, {93, 93}, {111, 112}, {119, 122}, {124, 126}, {132, 132},
    {136, 136}, {143, 143}, {149, 150}, {30199, 30199},
};
constexpr TypeRange kAnnounceAt4800[] = {
    {90, 90}, {93, 93}, {112, 112}, {118, 118}, {126, 126}, {132, 132}, {134, 134},
    {143, 143}, {149, 149}, {151, 151}, {30199, 30199},
};

void SendSilently(Cycle& cycle, const ByteString& message) {
  // Sent unframed: the relay reads it as it stands.
  CycleState& state = cycle.State();
  const uint16_t type = state.DeviceType;
  state.DeviceType = 0;
  cycle.GetLink().SendFrame(message);
  state.DeviceType = type;
}

// Two single 0xFF bytes with 60 ms of listening after each, then the
// message with a 200 ms pause before its last byte.
void SendAfterTwoWakeBytes(Link& link, std::span<const uint8_t> message) {
  static constexpr std::array<uint8_t, 1> kWakeByte = {0xFF};
  for (int i = 0; i < 2; ++i) {
    link.SendFrame(kWakeByte);
    link.RSclear(60);
  }
  link.SendFrame(message, 200);
  link.RSclear(60);
}

Outcome RunCommon(Cycle& cycle) {
  Link& link = cycle.GetLink();
  Host& host = cycle.tool.host;
  CycleState& state = cycle.State();
  const SharedValues& shared = cycle.tool.ctx.values;
  const uint16_t type = state.DeviceType;
  const uint16_t effective = cycle.EffectiveType();
  const EntryValues& values = ValuesFor(cycle, effective);
  const bool normal = !state.RestartMode;

  if (type == 94 || type == 95 || type == 129) {
    link.RSinit(1, 'N');
    SendSilently(cycle, values.relayMessage);
    host.Sleep(125);
  }
  if (normal && InRanges(kBurstTypes, type)) {
    link.RSinit(type == 79 ? 1 : 12, 'N');
    static constexpr std::array<uint8_t, 1> kFF = {0xFF};
    for (int i = 1; i <= 256; ++i) {
      link.SendFrame(kFF);
      if (i >= 242 && i <= 254) link.RSclear(50);
      if (i >= 255) link.RSclear(200);
    }
    link.SendFrame(values.entrySequence, 50);
    link.RSclear(2);
    link.RSclear(2);
  }
  if (normal && InRanges(kShortBurstTypes, type)) {
    if (type == 91) link.RSinit(12, 'N');
    SendAfterTwoWakeBytes(link, values.entrySequence);
  }
  if (normal && (type == 67 || type == 89)) {
    link.RSinit(96, 'N');
    const std::string_view text = type == 67 ? "Start ISP mode" : "Start-ISP-mode";
    SendAfterTwoWakeBytes(link, std::vector<uint8_t>(text.begin(), text.end()));
  }
  if (normal && InRanges(kKeyBeforeAnnounce, effective)) {
    const bool firstConverterTry = effective == kDirectConverter && cycle.locals.EntryAttempts == 0;
    link.RSinit(firstConverterTry ? 6 : 24, 'N');
    link.WakeUp();
    link.SendFrame(values.key, 200);
    link.RSclear(40);
  }

  const uint32_t fullAutoLimit = state.FullAuto ? 6000 : 0;
  auto announce = [&](uint16_t d, uint32_t t, bool keep) {
    Announce(link, host, shared, {d, d, false, false, t, keep});
  };
  if (type == 81 || type == 82 || type == 97) {
    announce(24, fullAutoLimit, false);
  } else if (type == 109) {
    Announce2(link, host, shared, {24, 24, false, false, fullAutoLimit, false});
  } else if (type == 101) {
    announce(12, fullAutoLimit, false);
  } else if (type == 114 || type == 115) {
    link.RSinit(12, 'N');
    announce(12, 0, true);
  } else if (InRanges(kShortBurstTypes, type)) {
    const uint16_t d = type == 91 ? 12 : 1;
    if (normal || state.FullAuto) announce(d, 6000, true);
    else announce(d, 0, false);
  } else if (InRanges(kAnnounceAfterKey, effective) || state.RestartMode) {
    const uint16_t d = InRanges(kAnnounceAt4800, effective) ? 24 : 1;
    if (normal || state.FullAuto) {
      if (type == 93 || type == 132) announce(d, 6000, true);
      else if (effective == kDirectConverter) announce(d, 1500, false);
      else announce(d, 6000, false);
    } else {
      announce(d, 0, false);
    }
  } else {
    RunChallenge(cycle);
  }
  return Outcome::Continue;
}

}  // namespace

Outcome IspEntry(Cycle& cycle) {
  CycleState& state = cycle.State();
  state.ExitCode = kExitNoIsp;
  Link& link = cycle.GetLink();
  const uint16_t effective = cycle.EffectiveType();
  const EntryRoute& route = RouteFor(effective);
  const EntryValues& values = ValuesFor(cycle, effective);
  switch (route.kind) {
    case RouteKind::None: return Outcome::Continue;
    case RouteKind::KeyWord: RunKeyWord(cycle, route.keyWord); return Outcome::Continue;
    case RouteKind::SpeedHunt: return RunSpeedHunt(cycle);
    case RouteKind::EnterIspWord: link.EnterIsp(values.key, EntryMode::Word); return Outcome::Continue;
    case RouteKind::EnterIspSpeed:
      link.EnterIsp(values.key, EntryMode::SpeedByte);
      return Outcome::Continue;
    case RouteKind::Address: AddressEntry(link, cycle.tool.host, route.address); return Outcome::Continue;
    case RouteKind::Keyed:
      KeyedEntry(link, cycle.tool.host, values.key, route.keyedRestartDivisor, route.keyedAttempts);
      return Outcome::Continue;
    case RouteKind::Tester: TesterEntry(link, values.key); return Outcome::Continue;
    case RouteKind::EntryMessage: return RunEntryMessage(cycle);
    case RouteKind::Common: return RunCommon(cycle);
    case RouteKind::Open115200:
      link.RSinit(1, 'N');
      if (state.DeviceType == 116) {
        link.RSclear(100);
        link.SendFrame(values.entryMessage);
      }
      return Outcome::Continue;
  }
  return Outcome::Continue;
}

Outcome AfterEntry(Cycle& cycle) {
  CycleState& state = cycle.State();
  if (state.StopRequest && !state.UserStop && cycle.EffectiveType() == kDirectConverter) {
    ++cycle.locals.EntryAttempts;
    if (cycle.locals.EntryAttempts < 2) {
      state.StopRequest = false;
      return Outcome::RetryEntry;
    }
  }
  if (state.StopRequest) {
    if (state.FullAuto) RequestTermination(cycle);
    return Outcome::Abort;
  }
  return Outcome::Continue;
}

}  // namespace isp

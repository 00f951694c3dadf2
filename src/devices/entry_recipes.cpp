// SPDX-License-Identifier: GPL-2.0-or-later
#include "devices/entry_recipes.h"

#include <array>

namespace isp::recipes {
namespace {

using namespace step;

// Zero means "no limit" to Await and to an announcement's timeout. Lowering one of the limits
// below to 0 would therefore not skip the wait but make it endless.
constexpr uint32_t kNoLimit = 0;
constexpr uint32_t kPromptMs = 1200;
// 180000 ms is three minutes, far above the 1200 ms given to a device that answers by itself,
// because here a person at the device has to act first.
constexpr uint32_t kServiceWaitMs = 180000;  // the operator keys in service functions
constexpr uint32_t kAnnounceMs = 6000;
constexpr uint32_t kConverterAnnounceMs = 1500;
constexpr uint32_t kKeyPauseMs = 200;
constexpr uint32_t kRelaySettleMs = 125;

// An announcement whose two divisors are the same, neither skipped nor untimed. For example
// At(kBaud4800, 6000) gives {kBaud4800, kBaud4800, false, false, 6000, false}. Pass keep = true
// only where the port is already open at rate d, since the announcement then leaves it as it is.
constexpr AnnounceArgs At(uint16_t d, uint32_t ms, bool keep = false) {
  return {d, d, false, false, ms, keep};
}

// N must be the exact number of steps. One too few does not compile, but one too many does: the
// spare element is zero-initialized, and as Open is the first EntryOp it becomes an Open with
// divisor 0 at the end of the recipe.
template <std::size_t N>
using Steps = std::array<EntryStep, N>;

// Restarted devices that prompt on a port opened at one rate.
constexpr Steps<3> kPrompt9600 = {Open(kBaud9600), Drain(0), Await(kNoLimit)};
constexpr Steps<3> kPrompt19200 = {Open(kBaud19200), Drain(0), Await(kNoLimit)};
constexpr Steps<3> kPrompt9600Drained = {Open(kBaud9600), Drain(100), Await(kNoLimit)};
constexpr Steps<3> kPrompt19200Drained = {Open(kBaud19200), Drain(100), Await(kNoLimit)};
constexpr Steps<2> kPrompt9600Undrained = {Open(kBaud9600), Await(kNoLimit)};
constexpr Steps<2> kPrompt19200Undrained = {Open(kBaud19200), Await(kNoLimit)};
constexpr Steps<4> kPrompt9600TwiceDrained = {Open(kBaud9600), Drain(100), Drain(0), Await(kNoLimit)};

// Word has to stand before SendKeyWord, which sends the word last set, low byte first: 0xFFB2 goes
// out as B2 FF after the key. The 0xFF bytes of Wake come before the key, and the wait comes last,
// so a device that stays silent for 1200 ms stops the pass.
constexpr Steps<7> kPanelNormal = {Open(kBaud4800), Drain(100), Word(0xFFB2), Wake(),
                                   SendKeyWord(), Drain(0), Await(kPromptMs)};
// Unlike the plain prompt arrays, this one sends the key in restart mode too, at 9600 instead of
// 4800, and then waits without a limit because the operator decides when the device is switched
// on.
constexpr Steps<7> kPairedRestart = {Open(kBaud9600), Drain(100), Word(0xFFB2), Wake(),
                                     SendKeyWord(), Drain(0), Await(kNoLimit)};
constexpr Steps<7> kPaired4800Normal = {Word(0xFFB2), Open(kBaud4800), Drain(100), Wake(),
                                        SendKeyWord(), Drain(0), Await(kPromptMs)};
// Ends in AwaitOrGoOn, so a missing "?" does not stop the pass here as it does in the arrays that
// end in Await.
constexpr Steps<7> kPairedPauseNormal = {Word(0xFFB2), Open(kBaud4800), Drain(100), Wake(),
                                         SendKeyWord(kKeyPauseMs), Drain(50), AwaitOrGoOn(kPromptMs)};
// Tries three keys in turn: the device's own, its second key, then the key of type 9. A "?" after
// either of the first two ends the recipe, so only the last wait may be an Await; an Await earlier
// would stop the pass before the other keys were tried. The second key goes out on the port and
// with the word already set, while the third sets both again. By the step values a silent device
// costs 3 x (200 + 50 + 1200) = 4350 ms, plus two drains of 100 ms.
constexpr Steps<18> kThreeKeysNormal = {
    Word(0xFFB2), Open(kBaud4800), Drain(100), Wake(), SendKeyWord(kKeyPauseMs), Drain(50),
    AwaitOrGoOn(kPromptMs),
    Wake(), SendKeyBWord(kKeyPauseMs), Drain(50), AwaitOrGoOn(kPromptMs),
    Word(0xFFB2), Open(kBaud4800), Drain(100), Wake(), SendKeyOfWord(9, kKeyPauseMs), Drain(50),
    Await(kPromptMs)};
constexpr Steps<7> kPaired38400Normal = {Open(kBaud38400), Drain(100), Word(0xFFF6), Wake(),
                                         SendKeyWord(), Drain(0), Await(kPromptMs)};
constexpr Steps<7> kKey19200WordNormal = {Word(0xFFEC), Open(kBaud19200), Drain(100), Wake(),
                                          SendKeyWord(), Drain(0), Await(kPromptMs)};
constexpr Steps<7> kKey19200Normal = {Word(0xFFD9), Open(kBaud19200), Drain(100), Wake(),
                                      SendKeyWord(), Drain(0), Await(kPromptMs)};
// The port is opened a second time at the same rate once the key is out, so the drain and the wait
// for the prompt work on a newly opened port.
constexpr Steps<8> kKey57600Normal = {Word(0xFFF3), Open(kBaud57600), Drain(100), Wake(),
                                      SendKeyWord(), Open(kBaud57600), Drain(0), Await(kPromptMs)};
constexpr Steps<7> kKeyTypeWordNormal = {Word(0xFFEC), Open(kBaud19200), Drain(100), Wake(),
                                         SendKeyTypeWord(), Drain(0), Await(kPromptMs)};
constexpr Steps<6> kBytewiseNormal = {Word(0xFFF6), Open(kBaud38400), Drain(100), SendKeyBytewise(10),
                                      Drain(0), Await(kPromptMs)};
// "ate0" is the usual modem command to switch echo off, so the prelude has to come before the wake
// bytes and the key. The short drain after it takes away answers to the prelude before the key is
// sent.
constexpr Steps<9> kModemNormal = {Word(0xFFB2), Open(kBaud9600), Drain(100), ModemPrelude(), Drain(1),
                                   Wake(), SendKeyWord(), Drain(0), Await(kPromptMs)};
// WakeAnswer builds its reply from the entry word, so Word must stay ahead of it although no
// SendKeyWord follows.
constexpr Steps<6> kWakeAnswerNormal = {Word(0xFFB2), Open(kBaud4800), Drain(100), WakeAnswer(),
                                        Drain(0), Await(kPromptMs)};
constexpr Steps<1> kSpeedHuntSteps = {SpeedHunt()};
// The three words belong to 4800, 9600 and 19200 in that order. The two tables are shifted by one
// rate: 0xFFB2 is the word for 9600 here and for 4800 in the table for 255, so they cannot be
// merged.
constexpr SpeedStepsArgs k254Steps = {0, {0xFF64, 0xFFB2, 0xFFD9}};
constexpr SpeedStepsArgs k255Steps = {1, {0xFFB2, 0xFFD9, 0xFFEC}};
constexpr Steps<1> kSpeedSteps254Normal = {SpeedSteps(k254Steps)};
constexpr Steps<1> kSpeedSteps255Normal = {SpeedSteps(k255Steps)};
constexpr Steps<6> kKey115200Normal = {Open(kBaud115200), Drain(100), Wake(), SendKey(), Drain(0),
                                              Await(kPromptMs)};

constexpr Steps<1> kEntryWordSteps = {EnterIspWord()};
constexpr Steps<1> kEntrySpeedSteps = {EnterIspSpeed()};

// The steps made from these keep a pointer to them, not a copy, so the arguments must be objects
// that live as long as the program. Each holds its own rates for both modes, which is why one
// array can serve both: card 16 uses 28800 in normal mode and 9600 in restart mode.
constexpr AddressEntryArgs kCard14Args{"ISP", "isp", "", kBaud57600, kBaud19200, ""};
// The only card here with a second exchange: "ISJ" answered by "isj", then "ISP" answered by
// "isp". An empty second command stands for no second exchange.
constexpr AddressEntryArgs kCard15Args{"ISJ", "isj", "ISP", kBaud57600, kBaud19200, "isp"};
constexpr AddressEntryArgs kCard16Args{"IST", "ist", "", kBaud28800, kBaud9600, ""};
constexpr AddressEntryArgs kCard20Args{"ISS", "iss", "", kBaud57600, kBaud19200, ""};
constexpr AddressEntryArgs kCard59Args{"ISA", "isa", "", kBaud115200, kBaud115200, ""};
constexpr AddressEntryArgs kCard60Args{"ISB", "isb", "", kBaud115200, kBaud115200, ""};
constexpr Steps<1> kCard14Steps = {Address(kCard14Args)};
constexpr Steps<1> kCard15Steps = {Address(kCard15Args)};
constexpr Steps<1> kCard16Steps = {Address(kCard16Args)};
constexpr Steps<1> kCard20Steps = {Address(kCard20Args)};
constexpr Steps<1> kCard59Steps = {Address(kCard59Args)};
constexpr Steps<1> kCard60Steps = {Address(kCard60Args)};

// These words go out high byte first, the reverse of SendKeyWord: 0xDB00 is sent as DB 00. A word
// copied from a Word step would have its bytes swapped on the line.
constexpr KeyedAttempt k21Attempts[] = {{kBaud4800, 0xDB00, 'N'}};
constexpr KeyedAttempt k22Attempts[] = {{kBaud38400, 0xC000, 'N'}};
constexpr KeyedAttempt k65Attempts[] = {{kBaud9600, 0xFFB2, 'N'}};
// Each word belongs to its rate, 0xDB00 to 4800 and 0xC900 to 19200, so rate and word must be
// moved together. The table for 92 has the same pairs in the opposite order and with even parity.
constexpr KeyedAttempt k49Attempts[] = {{kBaud4800, 0xDB00, 'N'}, {kBaud19200, 0xC900, 'N'}};
constexpr KeyedAttempt k92Attempts[] = {{kBaud19200, 0xC900, 'E'}, {kBaud4800, 0xDB00, 'E'}};
constexpr KeyedAttempt k35Attempts[] = {{kBaud115200, 0x9A0E, 'N'}};
constexpr KeyedAttempt k103Attempts[] = {{kBaud115200, 0x9A0F, 'N'}};
constexpr KeyedAttempt k127Attempts[] = {{kBaud115200, 0x9A10, 'N'}};
// The first argument is the rate for restart mode only; the attempts carry their own. Type 22, for
// example, is met at 4800 after a restart but is sent its key at 38400.
constexpr Steps<1> kKeyed21Steps = {Keyed(kBaud4800, k21Attempts)};
constexpr Steps<1> kKeyed22Steps = {Keyed(kBaud4800, k22Attempts)};
constexpr Steps<1> kKeyed65Steps = {Keyed(kBaud19200, k65Attempts)};
constexpr Steps<1> kKeyed49Steps = {Keyed(kBaud4800, k49Attempts)};
constexpr Steps<1> kKeyed92Steps = {Keyed(kBaud4800, k92Attempts)};
constexpr Steps<1> kKeyed35Steps = {Keyed(kBaud115200, k35Attempts)};
constexpr Steps<1> kKeyed103Steps = {Keyed(kBaud115200, k103Attempts)};
constexpr Steps<1> kKeyed127Steps = {Keyed(kBaud115200, k127Attempts)};
constexpr Steps<1> kTesterSteps = {Tester()};

// No step here sends anything: the operator starts ISP mode with service functions, and the tool
// only listens, at 19200 after a restart and at 38400 otherwise.
constexpr Steps<3> kServiceRestart = {Open(kBaud19200), Drain(100), Await(kServiceWaitMs)};
constexpr Steps<3> kServiceNormal = {Open(kBaud38400), Drain(100), Await(kServiceWaitMs)};
constexpr Steps<3> kService244Normal = {Open(kBaud9600), Drain(100), Await(kServiceWaitMs)};
// Only opens the port. The recipe neither sends nor waits, so finishing it does not show that a
// boot loader is there.
constexpr Steps<1> kOpen115200Steps = {Open(kBaud115200)};

// The message goes out at 9600 but the prompt is read at 19200, so the second Open must stay
// between sending and waiting.
constexpr Steps<6> kMessageThen19200Normal = {Open(kBaud9600), Drain(100), SendMessage(), Open(kBaud19200),
                                              Drain(0), Await(kPromptMs)};
// The train takes 30 drains of 50 ms, 1500 ms in all. The recipe then sets a countdown of 1200 ms
// and ends without an Await, so it does not itself stop the pass when no prompt comes.
constexpr Steps<5> kMessageTrainSteps = {Open(kBaud115200), Drain(100), SendMessage(), WakeByteTrain(30),
                                         SetCountdown(kPromptMs)};
constexpr Steps<3> kMessage115200Steps = {Open(kBaud115200), Drain(100), SendMessage()};
constexpr Steps<3> kXnMessageNormal = {Open(kBaud115200), Drain(100), SendMessage()};
constexpr Steps<3> kCommandKeyRestart = {Open(kBaud19200), Drain(100), Await(kNoLimit)};
constexpr Steps<4> kCommandKeyNormal = {Open(kBaud19200), Drain(100), CommandKey(), Await(kPromptMs)};
constexpr Steps<2> kMessageAttemptsRestart = {Open(kBaud19200), Await(kNoLimit)};
constexpr Steps<1> kMessageAttemptsNormal = {MessageAttempts()};
constexpr std::string_view kSent = "sent";
constexpr std::string_view kReceived = "recd = ";
// ReportLastByte shows the last byte received, so it has to follow the wait; placed before it, the
// line would show a byte from before the prompt.
constexpr Steps<6> kHexLineRestart = {Open(kBaud57600), Drain(100), AddLine(kSent), Drain(0),
                                      Await(kNoLimit), ReportLastByte(kReceived)};
// After the key only the module's answer can come, in a line of its own. A
// one-byte drain there took that line's first byte on a busy machine, and the
// wait without limit never ended; stale input is drained before the key.
constexpr Steps<6> kHexLineNormal = {Open(kBaud57600), Drain(100), SendKey(), AddLine(kSent),
                                     Await(kNoLimit), ReportLastByte(kReceived)};

// The 6000 ms limit holds only in a pass that already waited for the device to come back. In other
// passes the operator still has to switch it on, so there is no limit.
constexpr Steps<1> kAnnounceWhenWaited = {Announce(At(kBaud115200, kAnnounceMs), LimitWhen::FinishWait)};
constexpr Steps<5> kAnnounceKeyNormal = {Open(kBaud115200), Wake(), SendKey(kKeyPauseMs), Drain(100),
                                         Announce(At(kBaud115200, kAnnounceMs))};
// The first divisor is used when the announcement is skipped, the second when it is awaited.
// Restart mode skips it and so works at 19200; normal mode listens at 57600, and its timeout of 0
// means without limit.
constexpr Steps<1> kAnnounceFastRestart = {Announce({kBaud19200, kBaud57600, true, true, 0, false})};
constexpr Steps<1> kAnnounceFastNormal = {Announce({kBaud19200, kBaud57600, false, false, 0, false})};
constexpr Steps<1> kAnnounceUntimed = {Announce(At(kBaud115200, kNoLimit))};
// The message goes out at 19200 but the announcement comes at 115200. The announcement must not
// keep the port here, or it would listen at the rate of the message.
constexpr Steps<5> kMessageAnnounce19200Normal = {Open(kBaud19200), Wake(), SendMessage(kKeyPauseMs), Drain(100),
                                                  Announce(At(kBaud115200, kAnnounceMs))};
constexpr Steps<5> kSecureNormal = {Open(kBaud19200), Drain(125), Wake(), SecureRequest(),
                                    Announce(At(kBaud115200, kAnnounceMs))};
constexpr Steps<5> kMessageAnnounce38400Normal = {Open(kBaud38400), Drain(100), Wake(), SendMessage(),
                                                  Announce(At(kBaud115200, kAnnounceMs))};

// Restarted devices announce themselves; under FULLAUTO the announcement has a time limit.
constexpr Steps<1> kAnnounceRestart = {Announce(At(kBaud115200, kAnnounceMs), LimitWhen::FullAuto)};
constexpr Steps<1> kAnnounce4800Restart = {Announce(At(kBaud4800, kAnnounceMs), LimitWhen::FullAuto)};
constexpr Steps<1> kAnnounce9600Restart = {Announce(At(kBaud9600, kAnnounceMs), LimitWhen::FullAuto)};
constexpr Steps<1> kAnnounce2Restart = {Announce2(At(kBaud4800, kAnnounceMs), LimitWhen::FullAuto)};
constexpr Steps<2> kAnnounceKept9600Steps = {Open(kBaud9600), Announce(At(kBaud9600, kNoLimit, true))};
// The kept port matters under FULLAUTO, where the 6000 ms limit applies. Otherwise
// LimitWhen::FullAuto drops the limit and has the port reopened.
constexpr Steps<1> kAnnounce4800KeptRestart = {Announce(At(kBaud4800, kAnnounceMs, true), LimitWhen::FullAuto)};
constexpr Steps<1> kAnnounceKeptRestart = {Announce(At(kBaud115200, kAnnounceMs, true), LimitWhen::FullAuto)};
constexpr Steps<1> kAnnounce9600KeptRestart = {Announce(At(kBaud9600, kAnnounceMs, true), LimitWhen::FullAuto)};

constexpr Steps<1> kChallengeNormal = {Challenge()};
// The relay has to be addressed even when the device was restarted by hand, so its message is part
// of the restart form as well. The 125 ms sleep lets it settle before anything is meant for the
// device behind it.
constexpr Steps<4> kRelayedChallengeRestart = {Open(kBaud115200), RelayMessage(), Sleep(kRelaySettleMs),
                                               Announce(At(kBaud115200, kAnnounceMs), LimitWhen::FullAuto)};
constexpr Steps<4> kRelayedChallengeNormal = {Open(kBaud115200), RelayMessage(), Sleep(kRelaySettleMs), Challenge()};
constexpr Steps<4> kRelayedBurstRestart = {Open(kBaud115200), RelayMessage(), Sleep(kRelaySettleMs),
                                           Announce(At(kBaud115200, kAnnounceMs, true), LimitWhen::FullAuto)};
constexpr Steps<5> kRelayedBurstNormal = {Open(kBaud115200), RelayMessage(), Sleep(kRelaySettleMs),
                                          WakeBytesSequence(), Announce(At(kBaud115200, kAnnounceMs, true))};

constexpr Steps<2> kBurst9600Normal = {Burst(kBaud9600), Announce(At(kBaud115200, kAnnounceMs))};
constexpr Steps<2> kBurst115200Normal = {Burst(kBaud115200), Announce(At(kBaud115200, kAnnounceMs))};
// Has no Open of its own and also keeps the port during the announcement, so it relies on a port
// that is already open at the right rate.
constexpr Steps<2> kShortBurstNormal = {WakeBytesSequence(), Announce(At(kBaud115200, kAnnounceMs, true))};
constexpr Steps<3> kShortBurst9600Normal = {Open(kBaud9600), WakeBytesSequence(),
                                            Announce(At(kBaud9600, kAnnounceMs, true))};
// The text is sent at 1200 and the announcement read at 115200. The dashed form below differs only
// in the text, which must match what the device expects to the character.
constexpr Steps<3> kStartLineNormal = {Open(kBaud1200), WakeBytesText("Start ISP mode"),
                                       Announce(At(kBaud115200, kAnnounceMs))};
constexpr Steps<3> kStartLineDashedNormal = {Open(kBaud1200), WakeBytesText("Start-ISP-mode"),
                                             Announce(At(kBaud115200, kAnnounceMs))};
constexpr Steps<5> kKeyThenAnnounceNormal = {Open(kBaud4800), Wake(), SendKey(kKeyPauseMs), Drain(40),
                                             Announce(At(kBaud4800, kAnnounceMs))};
constexpr Steps<5> kKeyThenAnnounceKeptNormal = {Open(kBaud4800), Wake(), SendKey(kKeyPauseMs), Drain(40),
                                                 Announce(At(kBaud4800, kAnnounceMs, true))};
constexpr Steps<1> kConverterRestart = {Announce(At(kBaud4800, kConverterAnnounceMs), LimitWhen::FullAuto)};
// The first attempt sends the key at 19200 and a retry sends it at 4800, but the announcement is
// read at 4800 both times. The limit of 1500 ms keeps a failed first attempt short.
constexpr Steps<5> kConverterNormal = {OpenForAttempt(kBaud19200, kBaud4800), Wake(), SendKey(kKeyPauseMs),
                                       Drain(40), Announce(At(kBaud4800, kConverterAnnounceMs))};

}  // namespace

// A recipe holds two spans that only point at the arrays above, so those must stay at namespace
// scope. Every initializer is a constant expression, so the recipes are ready before any start-up
// code that refers to them.
const EntryRecipe kPanelKey{kPrompt9600Drained, kPanelNormal};
// Shares its normal form with the panel key; the two differ only after a restart, where this one
// sends the key and the other just listens.
const EntryRecipe kPairedKey{kPairedRestart, kPanelNormal};
const EntryRecipe kPairedKey4800{kPrompt9600, kPaired4800Normal};
const EntryRecipe kPairedKeyPause{kPrompt9600Undrained, kPairedPauseNormal};
const EntryRecipe kThreeKeys{kPrompt9600Undrained, kThreeKeysNormal};
const EntryRecipe kPairedKey38400{kPrompt9600TwiceDrained, kPaired38400Normal};
const EntryRecipe kKey19200Word{kPrompt9600, kKey19200WordNormal};
const EntryRecipe kKey19200{kPrompt19200, kKey19200Normal};
const EntryRecipe kKey57600{kPrompt19200, kKey57600Normal};
const EntryRecipe kKeyTypeWord{kPrompt9600, kKeyTypeWordNormal};
const EntryRecipe kBytewiseKey{kPrompt9600, kBytewiseNormal};
const EntryRecipe kModemKey{kPrompt19200, kModemNormal};
const EntryRecipe kWakeAnswer{kPrompt9600, kWakeAnswerNormal};
const EntryRecipe kSpeedHunt{kSpeedHuntSteps, kSpeedHuntSteps};
const EntryRecipe kSpeedSteps254{kPrompt19200Undrained, kSpeedSteps254Normal};
const EntryRecipe kSpeedSteps255{kPrompt9600Undrained, kSpeedSteps255Normal};
const EntryRecipe kKey115200{kAnnounceUntimed, kKey115200Normal};

const EntryRecipe kEntryWord{kEntryWordSteps, kEntryWordSteps};
const EntryRecipe kEntrySpeed{kEntrySpeedSteps, kEntrySpeedSteps};

const EntryRecipe kCard14{kCard14Steps, kCard14Steps};
const EntryRecipe kCard15{kCard15Steps, kCard15Steps};
const EntryRecipe kCard16{kCard16Steps, kCard16Steps};
const EntryRecipe kCard20{kCard20Steps, kCard20Steps};
const EntryRecipe kCard59{kCard59Steps, kCard59Steps};
const EntryRecipe kCard60{kCard60Steps, kCard60Steps};
const EntryRecipe kKeyed21{kKeyed21Steps, kKeyed21Steps};
const EntryRecipe kKeyed22{kKeyed22Steps, kKeyed22Steps};
const EntryRecipe kKeyed65{kKeyed65Steps, kKeyed65Steps};
const EntryRecipe kKeyed49{kKeyed49Steps, kKeyed49Steps};
const EntryRecipe kKeyed92{kKeyed92Steps, kKeyed92Steps};
const EntryRecipe kKeyed35{kKeyed35Steps, kKeyed35Steps};
const EntryRecipe kKeyed103{kKeyed103Steps, kKeyed103Steps};
const EntryRecipe kKeyed127{kKeyed127Steps, kKeyed127Steps};
const EntryRecipe kTester{kTesterSteps, kTesterSteps};

const EntryRecipe kServiceFunctions{kServiceRestart, kServiceNormal};
const EntryRecipe kServiceFunction244{kPrompt19200Drained, kService244Normal};
const EntryRecipe kOpen115200{kOpen115200Steps, kOpen115200Steps};

const EntryRecipe kMessageThen19200{kPrompt19200, kMessageThen19200Normal};
const EntryRecipe kMessageTrain{kMessageTrainSteps, kMessageTrainSteps};
const EntryRecipe kMessage115200{kMessage115200Steps, kMessage115200Steps};
// The empty restart span is deliberate: a route without a restart form uses its normal one in both
// modes, so the message is sent after a restart too.
const EntryRecipe kXnMessage{{}, kXnMessageNormal};
const EntryRecipe kCommandKey{kCommandKeyRestart, kCommandKeyNormal};
const EntryRecipe kMessageAttempts{kMessageAttemptsRestart, kMessageAttemptsNormal};
const EntryRecipe kHexLine{kHexLineRestart, kHexLineNormal};

const EntryRecipe kAnnounceKey115200{kAnnounceWhenWaited, kAnnounceKeyNormal};
const EntryRecipe kAnnounceFast{kAnnounceFastRestart, kAnnounceFastNormal};
const EntryRecipe kMessageAnnounce19200{kAnnounceUntimed, kMessageAnnounce19200Normal};
const EntryRecipe kSecure{kAnnounceWhenWaited, kSecureNormal};
const EntryRecipe kMessageAnnounce38400{kAnnounceWhenWaited, kMessageAnnounce38400Normal};
// Same normal form as the recipe before it. After a restart this one never limits the wait for the
// announcement, while the other allows 6000 ms in a pass that waited for the device.
const EntryRecipe kShortMessageAnnounce{kAnnounceUntimed, kMessageAnnounce38400Normal};
const EntryRecipe kChallenge{kAnnounceRestart, kChallengeNormal};
const EntryRecipe kRelayedChallenge{kRelayedChallengeRestart, kRelayedChallengeNormal};
const EntryRecipe kRelayedBurst{kRelayedBurstRestart, kRelayedBurstNormal};
const EntryRecipe kAnnounce{kAnnounceRestart, kAnnounceRestart};
const EntryRecipe kAnnounce4800{kAnnounce4800Restart, kAnnounce4800Restart};
const EntryRecipe kAnnounce9600{kAnnounce9600Restart, kAnnounce9600Restart};
const EntryRecipe kAnnounce2At4800{kAnnounce2Restart, kAnnounce2Restart};
const EntryRecipe kAnnounceKept9600{kAnnounceKept9600Steps, kAnnounceKept9600Steps};
const EntryRecipe kBurst9600{kAnnounceRestart, kBurst9600Normal};
const EntryRecipe kBurst115200{kAnnounceRestart, kBurst115200Normal};
const EntryRecipe kShortBurst{kAnnounceKeptRestart, kShortBurstNormal};
const EntryRecipe kShortBurst9600{kAnnounce9600KeptRestart, kShortBurst9600Normal};
const EntryRecipe kStartLine{kAnnounceRestart, kStartLineNormal};
const EntryRecipe kStartLineDashed{kAnnounceRestart, kStartLineDashedNormal};
const EntryRecipe kKeyThenAnnounce{kAnnounce4800Restart, kKeyThenAnnounceNormal};
const EntryRecipe kKeyThenAnnounceKept{kAnnounce4800KeptRestart, kKeyThenAnnounceKeptNormal};
const EntryRecipe kDirectConverter{kConverterRestart, kConverterNormal};

}  // namespace isp::recipes

// SPDX-License-Identifier: GPL-2.0-or-later
#include "devices/device_types.h"

#include <algorithm>
#include <array>

#include "devices/entry_recipes.h"

namespace isp {
namespace {

// How devices that finish their own update are waited for.
constexpr FinishWait kSaysRun{FinishSignal::Run, kBaud115200, 75000};
// For rows 29 to 30, 37 and 42, which skip the erase and write every page. Signal and speed are
// those of kSaysPrompt; only the last value is lower, 45000 against 75000.
constexpr FinishWait kSaysPromptSoon{FinishSignal::Prompt, kBaud19200, 45000};
// Used by rows 135 and 140. Both ask for 115200 through kIncreaseTo115200, yet the prompt is
// expected at 19200: the speed of a wait stands on its own and does not follow the speed the row
// asked for.
constexpr FinishWait kSaysPrompt{FinishSignal::Prompt, kBaud19200, 75000};
// Shared by rows 26, 146 to 148, 152 to 153 and 157 to 158, so an edit here reaches four rows with
// three different entry recipes. A device that needs other values gets a constant of its own, as
// type 160 does with kSaysReadyLate.
constexpr FinishWait kSaysReady{FinishSignal::Ready, kBaud115200, 32000};
// Only row 99 uses this one. That row raises the link to 115200 after the key exchange, while the
// ready signal is awaited at 19200, so kSaysReady with its 115200 cannot take its place.
constexpr FinishWait kSaysReadySlow{FinishSignal::Ready, kBaud19200, 32000};
// For type 160 alone, which enters by the same recipe as type 26 but has 50000 where kSaysReady
// has 32000. Signal and speed are the same in both.
constexpr FinishWait kSaysReadyLate{FinishSignal::Ready, kBaud115200, 50000};
// The speed is 0 because the signal comes over USB, where no serial speed applies. Used by rows
// 100 and 105, which point at each other: 100 has 105 as hardwareAlias and usbProduct, 105 has 100
// as processorBehind. Every row with a USB wait also carries kReturnsOverUsb; keep the two
// together.
constexpr FinishWait kBackOverUsb{FinishSignal::Usb, 0, 32000};
// Differs from kBackOverUsb in the last value, 90000 in place of 32000. Its rows 131, 144 and 154
// are the same three that enter by HidEntry::TwoPhase.
constexpr FinishWait kBackOverUsbLate{FinishSignal::Usb, 0, 90000};
// Named in rows 138 and 159, the two with Framing::HidPlain. They carry kWritesMemory and kReruns
// like the rows that do wait, so those traits alone do not mean that a finish signal will come.
constexpr FinishWait kNoWait{FinishSignal::None, 0, 0};

// Speeds raised right after the key exchange.
constexpr SpeedRaise kRaiseTo6400{"Setting up RS 6400 bps", {0x3A, 0x00, 0x4E}, kBaud6400};
// For rows 49 and 92, the two with kWriteLatch. The message text, the three bytes and the speed
// describe one change, so a copy made for another speed needs all three altered.
constexpr SpeedRaise kRaiseTo19200{"Setting up RS 19200 bps", {0x3A, 0x00, 0x1A}, kBaud19200};
// For type 52. Its row matches that of type 21 in recipe, traits and floor and differs only in the
// raise, 38400 here and 6400 there. Both share the recipe kKeyed21, so a change meant for one of
// them does not belong in that recipe.
constexpr SpeedRaise kRaiseTo38400{"Setting up RS 38400 bps", {0x3A, 0x00, 0x0D}, kBaud38400};
// Shared by rows 90, 99, 112, 143 and 149. All but 99 enter by kKeyThenAnnounce. Type 126 uses
// that recipe too but goes to 115200 through kIncreaseTo115200, so the recipe alone does not
// settle how the speed goes up.
constexpr SpeedRaise kRaiseTo115200{"Setting up RS 115200 bps", {0x3A, 0x0B, 0x08}, kBaud115200};
// Same text and same final speed as kRaiseTo19200 but other bytes, 0x01 0x34 in place of 0x00
// 0x1A, so the two must not be merged. Only row 30199, the directly connected converter, uses it;
// the bus row 199 has no raise.
constexpr SpeedRaise kConverterTo19200{"Setting up RS 19200 bps", {0x3A, 0x01, 0x34}, kBaud19200};

// Speeds asked for before the version checks.
constexpr SpeedIncrease kIncreaseTo38400{0xFFF6, kBaud38400};
// For rows 2, 11 and 45. A row has an increase or a raise or neither, but in no row both, so a
// type changes speed by one of the two routes at most. A row moved to the other route should drop
// the old field to keep that.
constexpr SpeedIncrease kIncreaseTo57600{0xFFF3, kBaud57600};
// For type 7 alone. The first value does not rise with the speed: 0xFFF6 goes with 38400 but the
// smaller 0xFFF3 with 57600. The value for a new speed therefore cannot be judged from its
// neighbours.
constexpr SpeedIncrease kIncreaseTo9600{0xFFD9, kBaud9600};
// Leads to the same 57600 as kIncreaseTo57600 but with 0xDD0F instead of 0xFFF3, so a row has to
// name the one that fits its device. The rows that use it all carry kSlowModeOffered,
// kRestoresDefaults and kClockVariantHardware.
constexpr SpeedIncrease kIncreaseTo57600Modules{0xDD0F, kBaud57600};
// For rows 118, 126, 134, 135, 140 and 151. Three of them, the ones with kSerialRecord, lack
// kSlowModeOffered, while row 99 offers slow mode and has no increase. Neither field can be
// derived from the other.
constexpr SpeedIncrease kIncreaseTo115200{0x080B, kBaud115200};

// Sorted by type, no two rows overlapping; a type between rows has none.
// The bus converter is an expander on the bus as 199, and 30199 when it is
// connected directly: the cycle and the link look up its effective type.
// Whatever it is looked up by, 199 is never scrambled (the device type
// decides, not the effective type), so both rows carry kUnscrambled.
constexpr auto kRows = std::to_array<DeviceTypeRow>({
    {.types = {1, 1}, .entry = &recipes::kPanelKey, .traits = kSlowModeOffered | kNoClockVariantPackage, .increase = kIncreaseTo38400},
    {.types = {2, 2}, .entry = &recipes::kServiceFunctions, .traits = kSlowModeOffered, .hint = ServiceHint::Functions11To15, .increase = kIncreaseTo57600},
    {.types = {3, 3}, .entry = &recipes::kSpeedHunt},
    {.types = {4, 4}, .entry = &recipes::kServiceFunction244, .traits = kClockVariantHardware, .hint = ServiceHint::Function244},
    {.types = {5, 5}, .entry = &recipes::kKey19200Word},
    {.types = {6, 6}, .entry = &recipes::kPairedKey, .traits = kImageMark},
    {.types = {7, 7}, .entry = &recipes::kWakeAnswer, .traits = kSlowModeOffered | kNoClockVariantPackage, .increase = kIncreaseTo9600},
    {.types = {8, 8}, .entry = &recipes::kSpeedHunt},
    {.types = {9, 9}, .entry = &recipes::kPairedKey4800, .traits = kNoClockVariantPackage},
    {.types = {10, 10}, .entry = &recipes::kMessageThen19200},
    {.types = {11, 11}, .entry = &recipes::kModemKey, .traits = kSlowModeOffered | kClockVariantHardware, .increase = kIncreaseTo57600},
    {.types = {12, 12}, .entry = &recipes::kEntryWord, .traits = kSlowModeOffered | kRestoresDefaults | kClockVariantHardware, .increase = kIncreaseTo57600Modules},
    {.types = {13, 13}, .entry = &recipes::kKey19200},
    {.types = {14, 14}, .entry = &recipes::kCard14, .traits = kAddressCard | kShowsCardAddress},
    {.types = {15, 15}, .entry = &recipes::kCard15, .traits = kAddressCard | kShowsCardAddress},
    {.types = {16, 16}, .entry = &recipes::kCard16, .traits = kAddressCard | kShowsCardAddress},
    {.types = {17, 17}, .entry = &recipes::kTester},
    {.types = {18, 18}, .entry = &recipes::kKey57600},
    {.types = {19, 19}, .entry = &recipes::kThreeKeys, .traits = kNoClockVariantPackage | kWritesRegion, .floor = "6.15"},
    {.types = {20, 20}, .entry = &recipes::kCard20, .traits = kAddressCard | kShowsCardAddress},
    {.types = {21, 21}, .entry = &recipes::kKeyed21, .traits = kSettlesAfterRestart, .raise = kRaiseTo6400, .floor = "1.12"},
    {.types = {22, 23}, .entry = &recipes::kKeyed22, .traits = kSettlesAfterRestart, .floor = "1.03"},
    {.types = {24, 24}, .entry = &recipes::kHexLine, .framing = Framing::HexLine, .traits = kClockVariantHardware},
    {.types = {25, 25}, .entry = &recipes::kEntryWord, .traits = kSlowModeOffered | kRestoresDefaults | kClockVariantHardware, .increase = kIncreaseTo57600Modules},
    {.types = {26, 26}, .entry = &recipes::kAnnounceKey115200, .traits = kReportsType | kWritesMemory | kReruns | kNoVerify | kNoUnlock, .finishWait = kSaysReady, .restartLine = RestartLine::PowerCycle},
    {.types = {27, 28}, .entry = &recipes::kEntryWord, .traits = kSlowModeOffered | kRestoresDefaults | kClockVariantHardware, .increase = kIncreaseTo57600Modules},
    {.types = {29, 30}, .entry = &recipes::kEntrySpeed, .traits = kSlowModeOffered | kWritesMemory | kReruns | kNoVerify | kRestoresDefaults | kSkipsErase | kWritesEveryPage | kClockVariantHardware, .finishWait = kSaysPromptSoon, .restartLine = RestartLine::PowerCycle, .increase = kIncreaseTo57600Modules},
    {.types = {31, 32}, .entry = &recipes::kTester},
    {.types = {33, 34}, .entry = &recipes::kEntryWord, .traits = kSlowModeOffered | kRestoresDefaults | kClockVariantHardware, .increase = kIncreaseTo57600Modules},
    {.types = {35, 35}, .entry = &recipes::kKeyed35},
    {.types = {36, 36}, .entry = &recipes::kEntryWord, .traits = kSlowModeOffered | kRestoresDefaults | kClockVariantHardware, .increase = kIncreaseTo57600Modules},
    {.types = {37, 37}, .entry = &recipes::kEntrySpeed, .traits = kSlowModeOffered | kWritesMemory | kReruns | kNoVerify | kRestoresDefaults | kSkipsErase | kWritesEveryPage | kClockVariantHardware, .finishWait = kSaysPromptSoon, .restartLine = RestartLine::PowerCycle, .increase = kIncreaseTo57600Modules},
    {.types = {38, 39}, .traits = kRestoresDefaults | kClockVariantHardware},
    {.types = {40, 40}, .entry = &recipes::kEntryWord, .traits = kSlowModeOffered | kRestoresDefaults | kClockVariantHardware | kOldModuleCompanion, .increase = kIncreaseTo57600Modules},
    {.types = {41, 41}, .entry = &recipes::kEntryWord, .traits = kSlowModeOffered | kRestoresDefaults | kClockVariantHardware, .increase = kIncreaseTo57600Modules},
    {.types = {42, 42}, .entry = &recipes::kEntrySpeed, .traits = kSlowModeOffered | kWritesMemory | kReruns | kNoVerify | kRestoresDefaults | kSkipsErase | kWritesEveryPage | kClockVariantHardware, .finishWait = kSaysPromptSoon, .restartLine = RestartLine::PowerCycle, .increase = kIncreaseTo57600Modules},
    {.types = {43, 43}, .entry = &recipes::kXnMessage, .traits = kNoStartLine | kNoConfirmOnRestart | kReenumerates | kRestartUnacked},
    {.types = {44, 44}, .entry = &recipes::kServiceFunction244, .traits = kClockVariantHardware | kTableNeedsSameThird, .hint = ServiceHint::Function244},
    {.types = {45, 45}, .entry = &recipes::kServiceFunctions, .traits = kSlowModeOffered | kClockVariantHardware | kNoTableRecords, .hint = ServiceHint::Functions11To15, .increase = kIncreaseTo57600},
    {.types = {46, 46}, .entry = &recipes::kBytewiseKey},
    {.types = {47, 48}, .entry = &recipes::kKeyTypeWord},
    {.types = {49, 49}, .entry = &recipes::kKeyed49, .traits = kWriteLatch, .raise = kRaiseTo19200, .floor = "1.14"},
    {.types = {50, 50}, .entry = &recipes::kMessageTrain, .traits = kSettingsLossFrom100},
    {.types = {51, 51}, .entry = &recipes::kAnnounceFast, .traits = kClockVariantHardware, .hint = ServiceHint::PowerCycle},
    {.types = {52, 52}, .entry = &recipes::kKeyed21, .traits = kSettlesAfterRestart, .raise = kRaiseTo38400, .floor = "1.12"},
    {.types = {53, 55}, .entry = &recipes::kChallenge, .traits = kFullAutoRestart, .restartLine = RestartLine::PowerCycle, .hint = ServiceHint::Function09, .floor = "1.07"},
    {.types = {56, 56}, .entry = &recipes::kPairedKeyPause, .traits = kNoClockVariantPackage | kWritesRegion, .floor = "6.15"},
    {.types = {57, 57}, .entry = &recipes::kPairedKey, .traits = kImageMark},
    {.types = {58, 58}, .entry = &recipes::kPanelKey, .traits = kSlowModeOffered | kNoClockVariantPackage, .increase = kIncreaseTo38400},
    {.types = {59, 59}, .entry = &recipes::kCard59, .traits = kAddressCard},
    {.types = {60, 60}, .entry = &recipes::kCard60, .traits = kAddressCard},
    {.types = {61, 61}, .entry = &recipes::kEntryWord, .traits = kSlowModeOffered | kRestoresDefaults | kClockVariantHardware, .increase = kIncreaseTo57600Modules},
    {.types = {62, 62}, .entry = &recipes::kMessageTrain},
    {.types = {63, 64}, .entry = &recipes::kKey115200, .restartLine = RestartLine::PowerCycle},
    {.types = {65, 65}, .entry = &recipes::kKeyed65, .traits = kClockVariantHardware},
    {.types = {66, 66}, .entry = &recipes::kPairedKey38400, .traits = kNoClockVariantPackage},
    {.types = {67, 67}, .entry = &recipes::kStartLine, .restartLine = RestartLine::PowerCycle},
    {.types = {68, 75}, .entry = &recipes::kAnnounce, .traits = kSelfRestart, .restartLine = RestartLine::PowerCycle},
    {.types = {76, 78}, .entry = &recipes::kBurst9600, .restartLine = RestartLine::PowerCycle},
    {.types = {79, 79}, .entry = &recipes::kBurst115200, .traits = kFullAutoRestart | kKeepsEntrySpeed, .restartLine = RestartLine::PowerCycle},
    {.types = {80, 80}, .entry = &recipes::kAnnounce, .traits = kSelfRestart, .restartLine = RestartLine::PowerCycle},
    {.types = {81, 81}, .entry = &recipes::kAnnounce4800, .traits = kSelfRestart, .restartLine = RestartLine::PowerCycle, .floor = "2.02"},
    {.types = {82, 82}, .entry = &recipes::kAnnounce4800, .traits = kSelfRestart, .restartLine = RestartLine::PowerCycle},
    {.types = {83, 85}, .entry = &recipes::kAnnounce, .traits = kSelfRestart, .restartLine = RestartLine::PowerCycle},
    {.types = {86, 86}, .entry = &recipes::kHexLine, .framing = Framing::HexLine, .traits = kClockVariantHardware},
    {.types = {87, 87}, .entry = &recipes::kXnMessage, .traits = kNoStartLine | kNoConfirmOnRestart | kReenumerates | kAsksReplug},
    {.types = {88, 88}, .entry = &recipes::kAnnounce, .traits = kSelfRestart, .restartLine = RestartLine::PowerCycle},
    {.types = {89, 89}, .entry = &recipes::kStartLineDashed, .restartLine = RestartLine::PowerCycle},
    {.types = {90, 90}, .entry = &recipes::kKeyThenAnnounce, .restartLine = RestartLine::PowerCycle, .raise = kRaiseTo115200, .floor = "2.03"},
    {.types = {91, 91}, .entry = &recipes::kShortBurst9600, .restartLine = RestartLine::PowerCycle},
    {.types = {92, 92}, .entry = &recipes::kKeyed92, .traits = kWriteLatch, .raise = kRaiseTo19200},
    {.types = {93, 93}, .entry = &recipes::kKeyThenAnnounceKept, .restartLine = RestartLine::PowerCycle, .floor = "2.15"},
    {.types = {94, 94}, .entry = &recipes::kRelayedBurst, .framing = Framing::XnRelay, .traits = kRelayFlagOne, .restartLine = RestartLine::PowerCycle},
    {.types = {95, 95}, .entry = &recipes::kRelayedChallenge, .framing = Framing::XnRelay, .traits = kFullAutoRestart | kReportsType, .restartLine = RestartLine::PowerCycle, .hint = ServiceHint::Function09},
    {.types = {96, 96}, .entry = &recipes::kXnMessage, .traits = kReportsType | kNoStartLine | kNoConfirmOnRestart | kReenumerates},
    {.types = {97, 97}, .entry = &recipes::kAnnounce4800, .traits = kSelfRestart, .restartLine = RestartLine::PowerCycle},
    {.types = {98, 98}, .entry = &recipes::kXnMessage, .traits = kNoStartLine | kNoConfirmOnRestart | kReenumerates},
    {.types = {99, 99}, .entry = &recipes::kCommandKey, .traits = kFullAutoRestart | kSlowModeOffered | kReportsType | kWritesMemory | kReruns | kNoVerify | kWritesEveryPage, .finishWait = kSaysReadySlow, .restartLine = RestartLine::PowerCycle, .raise = kRaiseTo115200},
    {.types = {100, 100}, .framing = Framing::HidFramed, .traits = kReportsType | kWritesMemory | kReruns | kNoVerify | kReturnsOverUsb | kWritesEveryPage | kNoUnlock | kNoSecondQuestion | kHidFrameLead, .finishWait = kBackOverUsb, .restartLine = RestartLine::PowerCycle, .hardwareAlias = 105, .startLine = "CELVO-ETH checking", .usbProduct = 105, .hidEntry = HidEntry::IdentifyLoop},
    {.types = {101, 101}, .entry = &recipes::kAnnounce9600, .traits = kSelfRestart, .restartLine = RestartLine::PowerCycle, .floor = "3.01"},
    {.types = {102, 102}, .entry = &recipes::kKeyed35, .traits = kSelfRestart | kWritesMemory | kReruns | kNoRestartAfterWait | kWritesEveryPage, .finishWait = kSaysRun, .restartLine = RestartLine::PowerCycle},
    {.types = {103, 103}, .entry = &recipes::kKeyed103, .traits = kFullAutoRestart, .floor = "1.01"},
    {.types = {104, 104}, .entry = &recipes::kPairedKeyPause, .traits = kNoClockVariantPackage | kWritesRegion, .floor = "6.15"},
    {.types = {105, 105}, .framing = Framing::HidFramed, .traits = kReportsType | kWritesMemory | kReruns | kNoVerify | kReturnsOverUsb | kWritesEveryPage | kNoUnlock | kNoSecondQuestion, .finishWait = kBackOverUsb, .hidEntry = HidEntry::RestartLoop, .hidRequest = HidIspRequest::OwnRequest, .processorBehind = 100},
    {.types = {106, 108}, .traits = kClockVariantHardware},
    {.types = {109, 109}, .entry = &recipes::kAnnounce2At4800, .traits = kSelfRestart | kUnscrambled, .restartLine = RestartLine::PowerCycle},
    {.types = {110, 110}, .entry = &recipes::kServiceFunction244, .traits = kClockVariantHardware | kShowsSerialLine, .hint = ServiceHint::Function244},
    {.types = {111, 111}, .entry = &recipes::kBurst9600, .restartLine = RestartLine::PowerCycle},
    {.types = {112, 112}, .entry = &recipes::kKeyThenAnnounce, .restartLine = RestartLine::PowerCycle, .raise = kRaiseTo115200},
    {.types = {113, 113}, .entry = &recipes::kShortBurst, .restartLine = RestartLine::PowerCycle},
    {.types = {114, 115}, .entry = &recipes::kAnnounceKept9600, .traits = kSelfRestart, .floor = "1.03"},
    {.types = {116, 116}, .entry = &recipes::kMessage115200, .traits = kSelfRestart | kWritesMemory | kReruns | kNoStartLine | kNoRestartAfterWait | kWritesEveryPage | kContinuesAfterWait},
    {.types = {117, 117}, .entry = &recipes::kOpen115200, .traits = kSelfRestart, .restartLine = RestartLine::PowerCycle},
    {.types = {118, 118}, .entry = &recipes::kAnnounce4800, .traits = kSelfRestart | kReportsType | kSerialRecord, .restartLine = RestartLine::PowerCycle, .increase = kIncreaseTo115200, .floor = "2.03"},
    {.types = {119, 122}, .entry = &recipes::kBurst9600, .traits = kWritesMemory | kReruns | kNoRestartAfterWait | kWritesEveryPage, .finishWait = kSaysRun, .restartLine = RestartLine::PowerCycle},
    {.types = {123, 123}, .entry = &recipes::kKeyed35, .traits = kSelfRestart | kWritesMemory | kReruns | kNoRestartAfterWait | kWritesEveryPage, .finishWait = kSaysRun, .restartLine = RestartLine::PowerCycle},
    {.types = {124, 125}, .entry = &recipes::kBurst9600, .traits = kReportsType | kWritesMemory | kReruns | kNoRestartAfterWait | kWritesEveryPage, .finishWait = kSaysRun, .restartLine = RestartLine::PowerCycle},
    {.types = {126, 126}, .entry = &recipes::kKeyThenAnnounce, .traits = kSlowModeOffered | kReportsType, .restartLine = RestartLine::PowerCycle, .increase = kIncreaseTo115200},
    {.types = {127, 127}, .entry = &recipes::kKeyed127, .traits = kReportsType, .floor = "2.02"},
    {.types = {128, 128}, .entry = &recipes::kShortBurst, .traits = kReportsType, .restartLine = RestartLine::PowerCycle, .floor = "5.02"},
    {.types = {129, 129}, .entry = &recipes::kRelayedChallenge, .framing = Framing::XnRelay, .traits = kFullAutoRestart | kReportsType, .restartLine = RestartLine::PowerCycle, .hint = ServiceHint::Function09},
    {.types = {130, 130}, .entry = &recipes::kXnMessage, .traits = kReportsType | kNoStartLine | kNoConfirmOnRestart | kReenumerates},
    {.types = {131, 131}, .framing = Framing::HidFramed, .traits = kReportsType | kWritesMemory | kReruns | kNoVerify | kReturnsOverUsb | kWritesEveryPage, .finishWait = kBackOverUsbLate, .floor = "1.07", .remapFloor = "1.09 2017-09-18", .hidEntry = HidEntry::TwoPhase},
    {.types = {132, 132}, .entry = &recipes::kKeyThenAnnounceKept, .traits = kReportsType, .restartLine = RestartLine::PowerCycle, .floor = "2.15"},
    {.types = {133, 133}, .entry = &recipes::kShortBurst, .restartLine = RestartLine::PowerCycle, .floor = "5.02"},
    {.types = {134, 134}, .entry = &recipes::kAnnounce4800, .traits = kSelfRestart | kReportsType | kSerialRecord, .restartLine = RestartLine::PowerCycle, .increase = kIncreaseTo115200},
    {.types = {135, 135}, .entry = &recipes::kMessageAttempts, .traits = kFullAutoRestart | kSlowModeOffered | kReportsType | kWritesMemory | kReruns | kNoVerify | kWritesEveryPage, .finishWait = kSaysPrompt, .restartLine = RestartLine::PowerCycle, .increase = kIncreaseTo115200, .floor = "2.03"},
    {.types = {136, 136}, .entry = &recipes::kBurst9600, .traits = kReportsType | kWritesMemory | kReruns | kNoRestartAfterWait | kWritesEveryPage, .finishWait = kSaysRun, .restartLine = RestartLine::PowerCycle},
    {.types = {137, 137}, .entry = &recipes::kMessageAnnounce19200, .traits = kFullAutoRestart | kReportsType | kWritesMemory | kSkipsErase, .restartLine = RestartLine::PowerCycle},
    {.types = {138, 138}, .framing = Framing::HidPlain, .traits = kReportsType | kWritesMemory | kReruns | kNoVerify, .finishWait = kNoWait},
    {.types = {139, 139}, .traits = kReportsType},
    {.types = {140, 140}, .entry = &recipes::kMessageAttempts, .traits = kFullAutoRestart | kSlowModeOffered | kReportsType | kWritesMemory | kReruns | kNoVerify | kWritesEveryPage, .finishWait = kSaysPrompt, .restartLine = RestartLine::PowerCycle, .increase = kIncreaseTo115200},
    {.types = {141, 141}, .framing = Framing::HidFramed, .traits = kReportsType | kWritesEveryPage, .hidEntry = HidEntry::RestartLoop, .hidRequest = HidIspRequest::XnOf87},
    {.types = {142, 142}, .framing = Framing::HidFramed, .traits = kReportsType | kWritesEveryPage, .floor = "1.07", .hidEntry = HidEntry::RestartLoop, .hidRequest = HidIspRequest::XnOf98},
    {.types = {143, 143}, .entry = &recipes::kKeyThenAnnounce, .traits = kReportsType, .restartLine = RestartLine::PowerCycle, .raise = kRaiseTo115200, .floor = "2.03"},
    {.types = {144, 144}, .framing = Framing::HidFramed, .traits = kReportsType | kWritesMemory | kReruns | kNoVerify | kReturnsOverUsb | kWritesEveryPage, .finishWait = kBackOverUsbLate, .floor = "1.07", .hidEntry = HidEntry::TwoPhase},
    {.types = {145, 145}, .traits = kReportsType},
    {.types = {146, 148}, .entry = &recipes::kSecure, .traits = kReportsType | kWritesMemory | kReruns | kNoVerify, .finishWait = kSaysReady, .restartLine = RestartLine::PowerCycle},
    {.types = {149, 149}, .entry = &recipes::kKeyThenAnnounce, .traits = kReportsType, .restartLine = RestartLine::PowerCycle, .raise = kRaiseTo115200},
    {.types = {150, 150}, .entry = &recipes::kBurst9600, .traits = kReportsType | kWritesMemory | kReruns | kNoRestartAfterWait | kWritesEveryPage, .finishWait = kSaysRun, .restartLine = RestartLine::PowerCycle},
    {.types = {151, 151}, .entry = &recipes::kAnnounce4800, .traits = kSelfRestart | kReportsType | kSerialRecord, .restartLine = RestartLine::PowerCycle, .increase = kIncreaseTo115200},
    {.types = {152, 153}, .entry = &recipes::kSecure, .traits = kReportsType | kWritesMemory | kReruns | kNoVerify, .finishWait = kSaysReady, .restartLine = RestartLine::PowerCycle},
    {.types = {154, 154}, .framing = Framing::HidFramed, .traits = kReportsType | kWritesMemory | kReruns | kNoVerify | kReturnsOverUsb | kWritesEveryPage, .finishWait = kBackOverUsbLate, .floor = "1.09", .hidEntry = HidEntry::TwoPhase},
    {.types = {155, 155}, .traits = kReportsType},
    {.types = {156, 156}, .traits = kReportsType, .reportedAs = 131},
    {.types = {157, 158}, .entry = &recipes::kMessageAnnounce38400, .traits = kReportsType | kWritesMemory | kReruns | kNoVerify, .finishWait = kSaysReady, .restartLine = RestartLine::PowerCycle},
    {.types = {159, 159}, .framing = Framing::HidPlain, .traits = kReportsType | kWritesMemory | kReruns | kNoVerify | kCountInImage, .finishWait = kNoWait},
    {.types = {160, 160}, .entry = &recipes::kAnnounceKey115200, .traits = kSelfRestart | kReportsType | kWritesMemory | kReruns | kNoVerify | kNoUnlock | kContinuesAfterWait, .finishWait = kSaysReadyLate, .restartLine = RestartLine::PowerCycle},
    {.types = {161, 161}, .entry = &recipes::kShortMessageAnnounce, .traits = kReportsType | kNoRegisterCheck, .restartLine = RestartLine::PowerCycle},
    {.types = {162, 192}, .traits = kReportsType},
    {.types = {193, 193}, .framing = Framing::Bus, .traits = kSelfRestart | kReportsType | kBusExpander | kNoConfirmOnRestart | kUnscrambled, .restartLine = RestartLine::None, .floor = "5.04"},
    {.types = {194, 197}, .framing = Framing::Bus, .traits = kSelfRestart | kReportsType | kBusExpander | kNoConfirmOnRestart | kUnscrambled, .restartLine = RestartLine::None, .floor = "2.04"},
    {.types = {198, 198}, .framing = Framing::Bus, .traits = kSelfRestart | kReportsType | kBusExpander | kNoConfirmOnRestart | kUnscrambled, .restartLine = RestartLine::None, .floor = "2.05"},
    {.types = {199, 199}, .framing = Framing::Bus, .traits = kSelfRestart | kReportsType | kBusExpander | kNoConfirmOnRestart | kUnscrambled, .restartLine = RestartLine::None, .floor = "2.15"},
    {.types = {200, 200}, .framing = Framing::Bus, .traits = kSelfRestart | kReportsType | kBusExpander | kNoConfirmOnRestart | kUnscrambled, .restartLine = RestartLine::None, .floor = "2.01"},
    {.types = {201, 202}, .framing = Framing::Bus, .traits = kSelfRestart | kReportsType | kBusExpander | kNoConfirmOnRestart | kUnscrambled | kStmFlash, .restartLine = RestartLine::None, .floor = "5.04"},
    {.types = {203, 206}, .framing = Framing::Bus, .traits = kSelfRestart | kReportsType | kBusExpander | kNoConfirmOnRestart | kUnscrambled | kStmFlash, .restartLine = RestartLine::None, .floor = "2.04"},
    {.types = {207, 207}, .framing = Framing::Bus, .traits = kSelfRestart | kReportsType | kBusExpander | kNoConfirmOnRestart | kUnscrambled | kStmFlash, .restartLine = RestartLine::None, .floor = "2.05"},
    {.types = {208, 253}, .traits = kReportsType},
    {.types = {254, 254}, .entry = &recipes::kSpeedSteps254, .traits = kClockVariantHardware},
    {.types = {255, 255}, .entry = &recipes::kSpeedSteps255},
    {.types = {256, 261}, .traits = kReportsType},
    {.types = {262, 262}, .framing = Framing::HidFramed, .traits = kReportsType | kWritesEveryPage | kOwnUnlockPair, .hidEntry = HidEntry::RestartLoop, .hidRequest = HidIspRequest::OwnRequest},
    {.types = {263, 30198}, .traits = kReportsType},
    {.types = {30199, 30199}, .entry = &recipes::kDirectConverter, .traits = kReportsType | kUnscrambled, .restartLine = RestartLine::PowerCycle, .raise = kConverterTo19200},
    {.types = {30200, 65535}, .traits = kReportsType},
});

// Stands in for a type without a row. It holds the same defaults that a row has for the fields it
// leaves out, so readers need no special case. It lives as long as the program, which lets
// TraitsFor return a reference to it.
constexpr DeviceTypeRow kNoRow{};

// Finds the row whose range holds the type, or gives null. The binary search relies on ascending
// rows without overlap; a row put in out of order could make types miss their row. To give one
// type out of 68 to 75 a row of its own, split the range and keep the pieces in order.
const DeviceTypeRow* FindRow(uint16_t type) {
  // Gives the first row that starts after the type, so the row before it is the candidate. For
  // type 23 the result is the row for 24 and the candidate is 22 to 23. For type 65535 no row
  // starts later: the result is the end and the candidate is the last row. Only range starts are
  // compared here.
  const auto after = std::upper_bound(kRows.begin(), kRows.end(), type,
                                      [](uint16_t t, const DeviceTypeRow& row) { return t < row.types.first; });
  // No row starts at or below the type, and a step back from the first row would leave the array.
  // With the first row at 1 this happens only for type 0.
  if (after == kRows.begin()) return nullptr;
  // The step back is valid even from the end, since begin was ruled out. This must stay a
  // reference into kRows: with a copy, the address returned below would dangle.
  const DeviceTypeRow& row = *(after - 1);
  // The candidate starts at or below the type but may end before it, so its end decides. Both ends
  // belong to the range: 75 is still in 68 to 75. As the rows stand they join without gaps from 1
  // to 65535, so this matters once a range is shortened: were 22 to 23 cut to 22 alone, type 23
  // would arrive at that row and get null here.
  return type <= row.types.last ? &row : nullptr;
}

}  // namespace

// Looks up the number as given and follows no other type named in the row. Type 156 yields its own
// row with reportedAs 131, not row 131, and type 199 yields the bus row, while the converter's
// entry recipe and raise are found only under 30199. The caller must settle which type it means
// before asking.
const DeviceTypeRow& TraitsFor(uint16_t type) {
  const DeviceTypeRow* row = FindRow(type);
  // The fields of kNoRow read like those left out of a real row, so the result does not show
  // whether the type had one. IsKnownType answers that.
  return row ? *row : kNoRow;
}

// A type counts as known when some range holds it, even a broad one that sets just kReportsType,
// such as 263 to 30198. With the present rows that is every number but 0. True therefore does not
// promise an entry recipe; code that needs one has to look at the entry field.
bool IsKnownType(uint16_t type) { return FindRow(type) != nullptr; }

// A view of the table, not a copy, in ascending order of type. A walk over it meets ranges rather
// than single types: 68 to 75 comes once for its eight types. kNoRow is not part of it.
std::span<const DeviceTypeRow> DeviceTypeRows() { return kRows; }

}  // namespace isp

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The entry recipes of the device types, by name; the device-type table
// refers to them.

#include "devices/entry_recipe.h"
#include "devices/line_rates.h"

namespace isp::recipes {

// Keys sent with an entry word.
extern const EntryRecipe kPanelKey;           // 4800, word FFB2; restarted at 9600
extern const EntryRecipe kPairedKey;          // 4800, a key of paired characters; sent restarted too
extern const EntryRecipe kPairedKey4800;      // 4800, a key of paired characters
extern const EntryRecipe kPairedKeyPause;     // 4800, the key's last byte after a pause
extern const EntryRecipe kThreeKeys;          // two keys of its own, then another type's
extern const EntryRecipe kPairedKey38400;     // 38400, word FFF6
extern const EntryRecipe kKey19200Word;       // 19200, word FFEC
extern const EntryRecipe kKey19200;           // 19200, word FFD9
extern const EntryRecipe kKey57600;           // 57600, word FFF3
extern const EntryRecipe kKeyTypeWord;        // the key, the device type, the word
extern const EntryRecipe kBytewiseKey;        // one byte at a time at 38400
extern const EntryRecipe kModemKey;           // a modem's prelude first
extern const EntryRecipe kWakeAnswer;         // a wake request that must be answered
extern const EntryRecipe kSpeedHunt;          // falling rates until the boot loader answers
extern const EntryRecipe kSpeedSteps254;      // three rates, a word for each
extern const EntryRecipe kSpeedSteps255;
extern const EntryRecipe kKey115200;          // the key alone at 115200

// The entry handshake.
extern const EntryRecipe kEntryWord;
extern const EntryRecipe kEntrySpeed;

// Family procedures.
extern const EntryRecipe kCard14, kCard15, kCard16, kCard20, kCard59, kCard60;
extern const EntryRecipe kKeyed21, kKeyed22, kKeyed65, kKeyed49, kKeyed92, kKeyed35, kKeyed103, kKeyed127;
extern const EntryRecipe kTester;

// Boot loaders started by the operator.
extern const EntryRecipe kServiceFunctions;   // service functions; the boot loader at 38400
extern const EntryRecipe kServiceFunction244; // service function; the boot loader at 9600
extern const EntryRecipe kOpen115200;         // the boot loader listens at 115200

// Messages.
extern const EntryRecipe kMessageThen19200;   // 9600, the boot loader answers at 19200
extern const EntryRecipe kMessageTrain;       // a message, then thirty single 0xFF
extern const EntryRecipe kMessage115200;      // a message; the boot loader says its word
extern const EntryRecipe kXnMessage;          // a relay message; the device re-enumerates
extern const EntryRecipe kCommandKey;         // the key as an ISP command
extern const EntryRecipe kMessageAttempts;    // a short and a long message in turn
extern const EntryRecipe kHexLine;            // the key in a hex line

// Announcements.
extern const EntryRecipe kAnnounceKey115200;  // the key, then the announcement
extern const EntryRecipe kAnnounceFast;       // the announcement at 57600
extern const EntryRecipe kMessageAnnounce19200;
extern const EntryRecipe kSecure;             // the encrypted request, then the announcement
extern const EntryRecipe kMessageAnnounce38400;
extern const EntryRecipe kShortMessageAnnounce;
extern const EntryRecipe kChallenge;          // the challenge line answered
extern const EntryRecipe kRelayedChallenge;   // the same through the relay
extern const EntryRecipe kRelayedBurst;       // the relay, then the short burst
extern const EntryRecipe kAnnounce;           // restarted; announces at 115200
extern const EntryRecipe kAnnounce4800;       // restarted; announces at 4800
extern const EntryRecipe kAnnounce9600;       // restarted; announces at 9600
extern const EntryRecipe kAnnounce2At4800;    // restarted; the second form at 4800
extern const EntryRecipe kAnnounceKept9600;   // announces at 9600 on the open port
extern const EntryRecipe kBurst9600;          // 256 0xFF and a sequence at 9600
extern const EntryRecipe kBurst115200;
extern const EntryRecipe kShortBurst;         // two 0xFF and a sequence
extern const EntryRecipe kShortBurst9600;
extern const EntryRecipe kStartLine;          // a line at 1200
extern const EntryRecipe kStartLineDashed;
extern const EntryRecipe kKeyThenAnnounce;    // the key at 4800, the announcement there
extern const EntryRecipe kKeyThenAnnounceKept;
extern const EntryRecipe kDirectConverter;    // the bus converter on the port itself

}  // namespace isp::recipes

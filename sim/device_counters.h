// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a simulated device did, for tests and the simulator's summary.

#include <cstdint>
#include <vector>

namespace isp::sim {

struct DeviceCounters {
  // Link.
  uint32_t framesAccepted = 0;
  uint32_t framesRejected = 0;
  uint32_t resyncs = 0;
  uint32_t keyExchanges = 0;
  uint32_t keyExchangesRefused = 0;  // a key exchange heard by a boot loader that is never scrambled
  uint32_t unknownCommands = 0;
  uint32_t acksSent = 0;
  uint32_t acksLost = 0;
  uint32_t bytesSent = 0;
  uint32_t bytesDropped = 0;
  uint32_t bytesCorrupted = 0;
  uint64_t floodBytes = 0;  // noise put on the line by a flooding device
  // Boot loader.
  uint32_t announcements = 0;  // "????????" sent
  uint32_t readyWords = 0;
  uint32_t identifications = 0;
  uint32_t versionBlocks = 0;
  uint32_t timingCommands = 0;
  uint32_t speedChanges = 0;
  uint32_t unlockPairs = 0;
  uint32_t erases = 0;
  uint32_t erasesRefused = 0;  // mass erase while the flash was locked
  uint32_t blankChecks = 0;
  uint32_t pageWrites = 0;
  uint32_t writesRefused = 0;  // an address that names no page
  uint32_t writesIgnored = 0;  // acknowledged, left out by a fault
  uint32_t pageRequests = 0;
  uint32_t registerCommands = 0;
  uint32_t restarts = 0;
  // Normal firmware.
  uint32_t entries = 0;
  uint32_t restores = 0;
  uint32_t secureMessages = 0;
  uint32_t challengeLines = 0;  // challenge lines sent
  uint32_t cardAnswers = 0;     // an address card answered its command
  uint32_t serialQueries = 0;   // serial records sent
  uint32_t serialWrites = 0;    // serial numbers stored
  uint32_t selfUpdates = 0;     // updates finished after a restart
  // Every accepted command frame, in order of arrival.
  std::vector<std::vector<uint8_t>> commands;
};

}  // namespace isp::sim

// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One programming cycle that reached a device, as the history keeps it: when
// and where it ran, the package it used, the device as identified, and how it
// ended. Only what the panel shows or the package states is kept: no key,
// phrase or reply byte of the device ever goes into a record.

#include <cstdint>
#include <string>
#include <string_view>

namespace isp {

struct HistoryRecord {
  std::string recordId;  // 32 hex digits, the same on every store: a record sent twice is kept once
  // When and where; times are UTC, "2027-01-03T21:42:05.123Z" (sorts as text).
  std::string startedAt;
  std::string endedAt;
  int64_t durationMs = 0;
  std::string station;      // host name
  std::string port;         // "COM7", or the USB device for a USB link
  std::string toolVersion;
  std::string userName;
  std::string mode;         // "AUTO", "FULLAUTO", ...; empty in the window
  int64_t checkOnly = 0;    // 1: a check-only run that wrote nothing
  // The package.
  int64_t packageIndex = 0;
  int64_t packageType = 0;
  std::string packageVersion;      // "1.23"
  std::string packageDate;         // "2026-10-01"
  std::string packageDescription;  // "Panel 53"
  std::string packageLanguage;     // "ENGLISH"
  std::string imageSha256;         // of the program image the package loads
  // The device as identified.
  int64_t deviceType = 0;
  int64_t hardwareType = 0;
  std::string moduleVersion;     // the ISP module's, "1.06"
  std::string versionBefore;     // the program the device held, as the panel showed it
  std::string serialNumber;      // where the cycle read or wrote one
  std::string region;            // the region letter, empty when none
  int64_t optionRegistersWritten = 0;
  // How it ended.
  int64_t exitCode = 0;
  std::string result;            // "ok", "same" or "failed"
  std::string resultMeaning;
  std::string failedStep;        // the step that failed, with its result
  std::string waitedFor;         // what that step waited for, where a line said so
  int64_t writePasses = 0;
  int64_t compareRestarts = 0;
  int64_t entryRetries = 0;
};

// The result word of an exit code: "ok" written and verified, "same" already
// held, "failed" anything else.
std::string_view ResultWord(int32_t exitCode);

// Only cycles that reached a device are recorded (the result says so).
bool ReachedDevice(int32_t exitCode);

// A package's version line as the panel shows it, "v1.23 2026-10-01 Panel 53
// ENGLISH", in its parts; the language name is taken off the description.
struct PackageVersionParts {
  std::string version;
  std::string date;
  std::string description;
};
PackageVersionParts SplitPackageVersion(std::string_view text, std::string_view languageName);

}  // namespace isp

// SPDX-License-Identifier: GPL-2.0-or-later
#include "soak/soak_tally.h"

#include <cstdio>

namespace isp::test::soak {

void Tally::Add(const RunResult& result, double seconds) {
  ++runs;
  ++exitCodes[result.exitCode];
  switch (result.verdict) {
    case Verdict::Truthful: break;
    case Verdict::FalseSuccess: ++falseSuccesses; break;
    case Verdict::Unconfirmed: ++unconfirmed; break;
    case Verdict::FalseFailure: ++falseFailures; break;
    case Verdict::FalseNoIsp: ++falseNoIsp; break;
  }
  switch (result.ending) {
    case Ending::Ended: break;
    case Ending::WaitingForOperator: ++waitingForOperator; break;
    case Ending::Hang: ++hangs; break;
    case Ending::Spin: ++spins; break;
  }
  // Counts runs, not dialogs: three dialogs in one run add 1. Verdict, ending and dialogs are
  // counted independently, so a hang that showed a dialog adds 2 to Findings.
  if (result.dialogs != 0) ++dialogs;
  virtualUs += result.virtualUs;
  realSeconds += seconds;
}

namespace {

std::string Histogram(const std::map<int, uint32_t>& codes) {
  std::string text;
  // The map iterates in ascending code order, so two runs with 4 and ten with 5 give "4:2 5:10";
  // no runs give an empty text.
  for (const auto& [code, count] : codes) {
    if (!text.empty()) text += ' ';
    text += std::to_string(code) + ":" + std::to_string(count);
  }
  return text;
}

}  // namespace

void PrintTable(std::ostream& out, const std::vector<Tally>& tallies) {
  char line[256];
  std::snprintf(line, sizeof line, "%-24s %-8s %6s  %-30s %6s %6s %6s %6s %5s %5s %5s %5s %10s %8s\n", "route kind",
                "mode", "runs", "exit codes", "falseS", "unconf", "falseF", "false3", "hang", "spin", "dialg", "wait",
                "virtual h", "real s");
  out << line;
  Tally total;
  total.route = "all";
  for (const Tally& t : tallies) {
    // The arguments must keep the header's column order, and the widths must match in all three
    // formats. The mode is copied into a string because a string_view need not end in a null; the
    // temporary lives until the call returns. Dividing microseconds by 3.6e9 gives hours: 540
    // virtual seconds print as 0.15.
    std::snprintf(line, sizeof line, "%-24s %-8s %6u  %-30s %6u %6u %6u %6u %5u %5u %5u %5u %10.2f %8.1f\n",
                  t.route.c_str(), std::string(ModeName(t.mode)).c_str(), t.runs, Histogram(t.exitCodes).c_str(),
                  t.falseSuccesses, t.unconfirmed, t.falseFailures, t.falseNoIsp, t.hangs, t.spins, t.dialogs,
                  t.waitingForOperator, static_cast<double>(t.virtualUs) / 3.6e9, t.realSeconds);
    out << line;
    total.runs += t.runs;
    for (const auto& [code, count] : t.exitCodes) total.exitCodes[code] += count;
    total.falseSuccesses += t.falseSuccesses;
    total.unconfirmed += t.unconfirmed;
    total.falseFailures += t.falseFailures;
    total.falseNoIsp += t.falseNoIsp;
    total.hangs += t.hangs;
    total.spins += t.spins;
    total.dialogs += t.dialogs;
    total.waitingForOperator += t.waitingForOperator;
    total.virtualUs += t.virtualUs;
    total.realSeconds += t.realSeconds;
  }
  // The mode column stays blank because this row mixes modes.
  std::snprintf(line, sizeof line, "%-24s %-8s %6u  %-30s %6u %6u %6u %6u %5u %5u %5u %5u %10.2f %8.1f\n", "all", "",
                total.runs, Histogram(total.exitCodes).c_str(), total.falseSuccesses, total.unconfirmed,
                total.falseFailures,
                total.falseNoIsp, total.hangs, total.spins, total.dialogs, total.waitingForOperator,
                static_cast<double>(total.virtualUs) / 3.6e9, total.realSeconds);
  out << line;
  out << "falseS: 5 or 6 while the memory does not hold the package; unconf: 4 while it does (the tool\n"
         "could not confirm it; honest, not a finding); falseF: no result or an earlier failure while it does;\n"
         "false3: 3 while the memory was changed; dialg: runs that showed a dialog; wait: Stop ended a wait\n"
         "the route holds without limit (waiting for the operator)\n";
}

}  // namespace isp::test::soak

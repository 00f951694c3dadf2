// SPDX-License-Identifier: GPL-2.0-or-later
// isp-soak: whole automatic cycles of every route kind under seeded faults.
//   isp-soak [COUNT] [--kind NAME] [--mode AUTO|FULLAUTO] [--first SEED] [--list]
//   isp-soak --kind NAME --mode AUTO|FULLAUTO --seed SEED   (one run, told in full)
// ISP_SOAK_SEED in the environment stands for --seed. Exit status 1 when a
// run's exit code did not tell the truth, a run hung or spun.

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "soak/soak_tally.h"
#include "state/cycle_state.h"

namespace isp::test::soak {
namespace {

// Turns the command line into options, then either replays a single seed or sweeps a range of
// seeds over the chosen routes and modes. A sweep first makes a run without faults for each pair
// of route and mode, then one faulted run per seed. Each result goes into that pair's tally, and a
// finding is also grouped by its signature. Progress goes to stderr, the table and the findings to
// stdout. The exit status is 0 without findings, 1 with one or when a faultless run fails, and 2
// for bad arguments.
constexpr uint32_t kDefaultCount = 1000;
// Findings told in full at the end; the rest only counted.
constexpr size_t kFindingsShown = 40;

// A kind or mode left unset means all of them in a sweep, but a replay needs both. A set seed
// selects the replay, where count, firstSeed and list play no part.
struct Options {
  uint32_t count = kDefaultCount;
  uint64_t firstSeed = 1;
  std::optional<uint64_t> seed;
  std::optional<std::string> kind;
  std::optional<RunMode> mode;
  bool list = false;  // one line for every run
};

int Usage() {
  std::cerr << "usage: isp-soak [COUNT] [--kind NAME] [--mode AUTO|FULLAUTO] [--first SEED] [--seed SEED] [--list]\n"
               "route kinds:";
  for (const SoakRoute& route : SoakRoutes()) std::cerr << ' ' << route.name;
  std::cerr << '\n';
  return 2;
}

std::optional<Options> Parse(int argc, char** argv) {
  Options options;
  // Read before the arguments, so a --seed on the command line replaces it. An empty variable
  // counts as unset.
  if (const char* env = std::getenv("ISP_SOAK_SEED"); env && *env) options.seed = std::strtoull(env, nullptr, 10);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that lacks its value as the last argument matches no branch below and ends in the
    // usage text.
    const bool hasValue = i + 1 < argc;
    if (arg == "--kind" && hasValue) {
      options.kind = argv[++i];
      // Checked here because ReplayOne dereferences what FindRoute returns without a test of its
      // own.
      if (!FindRoute(*options.kind)) return std::nullopt;
    } else if (arg == "--mode" && hasValue) {
      const std::string mode = argv[++i];
      if (mode != "AUTO" && mode != "FULLAUTO") return std::nullopt;
      options.mode = mode == "AUTO" ? RunMode::Auto : RunMode::FullAuto;
    } else if (arg == "--seed" && hasValue) {
      options.seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--list") {
      options.list = true;
    } else if (arg == "--first" && hasValue) {
      options.firstSeed = std::strtoull(argv[++i], nullptr, 10);
    } else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
      // Only bare digits get here, so "-5" is refused. A count of 0 leaves just the faultless
      // runs.
      options.count = static_cast<uint32_t>(std::strtoul(arg.c_str(), nullptr, 10));
    } else {
      return std::nullopt;
    }
  }
  return options;
}

int ReplayOne(const Options& options) {
  if (!options.kind || !options.mode) {
    std::cerr << "isp-soak: --seed needs --kind and --mode\n";
    return 2;
  }
  const SoakRoute& route = *FindRoute(*options.kind);
  const RunResult result = RunWithFaults(route, *options.mode, *options.seed);
  std::cout << result.report << FindingLine(route, *options.mode, *options.seed, result);
  std::cout << "virtual time " << static_cast<double>(result.virtualUs) / 1e6 << " s\n";
  return result.IsFinding() ? 1 : 0;
}

// Findings alike: what happened and the step the run was at, whatever the route.
std::string Signature(const RunResult& result) {
  // Without a " | " find gives npos and substr keeps the whole line. Otherwise the tail is cut, so
  // "Writing | 12" and "Writing | 80" fall under one signature.
  const std::string step = result.lastLine.substr(0, result.lastLine.find(" | "));
  std::string text = std::string(EndingName(result.ending));
  if (result.verdict != Verdict::Truthful) text += ", " + std::string(VerdictName(result.verdict));
  if (result.dialogs != 0) text += ", dialog shown";
  return text + " (exit " + std::to_string(result.exitCode) + ") at \"" + step + "\"";
}

struct Kind {
  uint32_t count = 0;
  std::string firstSeen;  // route, mode and seed of the first run that showed it
};

int Soak(const Options& options) {
  // Ordered by signature text, so the closing list is not sorted by count.
  std::map<std::string, Kind> kinds;
  std::vector<Tally> tallies;
  std::vector<std::string> findings;
  size_t findingCount = 0;
  for (const SoakRoute& route : SoakRoutes()) {
    if (options.kind && *options.kind != route.name) continue;
    for (const RunMode mode : {RunMode::Auto, RunMode::FullAuto}) {
      if (options.mode && *options.mode != mode) continue;
      Tally tally;
      tally.route = route.name;
      tally.mode = mode;
      const RunResult clean = RunClean(route, mode);
      // Faults tell nothing on a route that fails without them. The whole sweep stops here, and no
      // table is printed for the pairs already done.
      if (clean.exitCode != kExitUpdated || !clean.memoryHolds) {
        std::cerr << route.name << " " << ModeName(mode) << ": the run without faults did not update the device\n"
                  << clean.report;
        return 1;
      }
      for (uint32_t i = 0; i < options.count; ++i) {
        // With --first 501 and a count of 100 the seeds are 501 to 600.
        const uint64_t seed = options.firstSeed + i;
        // Real time spent on the run, apart from the virtual time the run reports.
        const auto start = std::chrono::steady_clock::now();
        const RunResult result = RunWithFaults(route, mode, seed);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        tally.Add(result, took.count());
        if (options.list) {
          std::cout << route.name << " " << ModeName(mode) << " seed " << seed << ": " << Signature(result)
                    << " | " << result.plan << "\n";
        }
        if (result.IsFinding()) {
          ++findingCount;
          Kind& kind = kinds[Signature(result)];
          // The map lookup creates a new entry with count 0, so only the first run of a signature
          // sets firstSeen.
          if (kind.count++ == 0) {
            kind.firstSeen = std::string(route.name) + " " + std::string(ModeName(mode)) + " --seed " + std::to_string(seed);
          }
          // Counting goes on past the limit: of 55 findings 40 are kept, and the heading says "the
          // first 40 of them".
          if (findings.size() < kFindingsShown) findings.push_back(FindingLine(route, mode, seed, result));
        }
      }
      std::cerr << route.name << " " << ModeName(mode) << ": " << tally.runs << " runs, " << tally.Findings()
                << " findings\n";
      tallies.push_back(tally);
    }
  }
  PrintTable(std::cout, tallies);
  if (findingCount != 0) {
    std::cout << "\n" << findingCount << " finding(s)";
    if (findingCount > findings.size()) std::cout << ", the first " << findings.size() << " of them";
    std::cout << ":\n";
    for (const std::string& finding : findings) std::cout << finding;
    std::cout << "\nfindings by kind (count, what, first seen):\n";
    for (const auto& [signature, kind] : kinds) {
      std::cout << "  " << kind.count << "  " << signature << "  " << kind.firstSeen << "\n";
    }
  }
  return findingCount == 0 ? 0 : 1;
}

}  // namespace
}  // namespace isp::test::soak

int main(int argc, char** argv) {
  using namespace isp::test::soak;
  const auto options = Parse(argc, argv);
  if (!options) return Usage();
  // Tests whether a seed was given, not its value, so seed 0 is replayed too.
  return options->seed ? ReplayOne(*options) : Soak(*options);
}

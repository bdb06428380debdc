// Runs a program with arguments and captures its standard output, standard
// error and exit code, for the tests of the built executable. Standard input
// is empty. A program still running after its time limit is killed and the
// result says so, so a hanging case fails its test instead of blocking the run. On Windows the program is started with CreateProcessW, so under
// Wine the Windows executable is exercised exactly as a Windows caller would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vqtest {

/// The time limit of a run unless the caller gives one: far above any single command of
/// the tests, also under Wine and the sanitizers.
constexpr int kDefaultTimeoutSeconds = 300;

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
    bool timedOut = false;             ///< killed at the time limit; exitCode is then -1
    double seconds = 0;                ///< wall-clock time from start to exit
    std::uint64_t peakMemoryBytes = 0; ///< peak resident set (Windows: working set); 0 if unknown
};

/// Starts `program` with `args` (UTF-8) and waits for it at most `timeoutSeconds`; then kills
/// it, sets timedOut and adds a line saying so to `err`. exitCode is -1 when it could not start.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         int timeoutSeconds = kDefaultTimeoutSeconds);

}  // namespace vqtest

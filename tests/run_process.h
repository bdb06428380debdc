// Runs a program with arguments and captures its standard output, standard
// error and exit code, for the tests of the built executable. Standard input
// is empty. On Windows the program is started with CreateProcessW, so under
// Wine the Windows executable is exercised exactly as a Windows caller would.
#pragma once

#include <string>
#include <vector>

namespace vqtest {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

/// Starts `program` with `args` (UTF-8) and waits for it; exitCode is -1 when it could not start.
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args);

}  // namespace vqtest

// The headless command line: usage text, input loading and the commands that
// print what a design holds. Every command runs on the calling thread, owns its
// schematic for its own length, writes results to standard output and failures
// to standard error (each line ended by a single "\n") and returns the exit code.
#pragma once

#include "model.h"

#include <memory>
#include <string>
#include <vector>

namespace vq {

/// Writes the usage text to standard output; `argv0` stands where the program path goes.
void printUsage(const char* argv0);

/// "--sample" or "sample" gives the built-in sample (err untouched); anything else is
/// loaded as a file, giving null and one message in *err on failure.
std::shared_ptr<Schematic> loadInput(const std::string& arg, std::string* err);

/// Runs the whole dispatch for the arguments after the program path. `startGui` is called
/// for the paths that open the windowed interface and its result is returned. A headless
/// command that runs out of memory at any stage ends with "Error: out of memory" on standard
/// error and exit 1; nothing throws out of a command.
int runCommandLine(int argc, char** argv, int (*startGui)(int, char**));

}  // namespace vq

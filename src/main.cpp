// Process entry of the executable. On Windows it is a GUI-subsystem program:
// the arguments arrive as UTF-16 and are handed on as UTF-8, and standard
// output and error are switched to binary so that every line ends in "\n".
#include "cli.h"
#include "process_heap.h"

#include <cstdio>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include "gui/app.h"
#include "platform_files.h"

#include <string>
#include <vector>
#endif

#ifndef _WIN32
namespace {

/// The windowed viewer is not part of this build: say so, show the usage and fail.
int noGui(int argc, char** argv) {
    std::fputs("The windowed viewer is part of the Windows build; this build has the headless options below.\n",
               stderr);
    vq::printUsage(argc > 0 ? argv[0] : "");
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    vq::prepareProcessHeap();
    return vq::runCommandLine(argc, argv, noGui);
}
#endif

#ifdef _WIN32
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // A caller may start the program without standard handles; then there is nothing to switch.
    if (_fileno(stdout) >= 0) _setmode(_fileno(stdout), _O_BINARY);
    if (_fileno(stderr) >= 0) _setmode(_fileno(stderr), _O_BINARY);
    int wargc = 0;
    wchar_t** wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    std::vector<std::string> store;
    for (int i = 0; wargv && i < wargc; ++i) store.push_back(vq::wideToUtf8(wargv[i]));
    if (wargv) LocalFree(wargv);
    std::vector<char*> argv;
    for (std::string& s : store) argv.push_back(&s[0]);
    argv.push_back(nullptr);
    int code = vq::runCommandLine(static_cast<int>(store.size()), argv.data(), vq::guiMain);
    std::fflush(stdout);
    std::fflush(stderr);
    return code;
}
#endif

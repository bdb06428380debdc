/*
 * Runs a program with its arguments, with standard input empty and stdout and stderr captured in
 * per-call temporary files. It waits for the program to end, killing it once `timeoutSeconds` have
 * passed since the start. It then returns the exit code, the elapsed seconds, the peak memory, and
 * the captured text. `tempFile` names the capture files, `slurp` reads them back before they are
 * removed, and on Windows `widen` and `quoteArg` build the command line. Each platform branch
 * spawns, polls with a growing pause and reaps in its own way.
 */
#include "run_process.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;
#endif

namespace vqtest {

namespace {

// Reads the whole file as raw bytes; if nothing can be read the result is empty.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::filesystem::path tempFile(const char* tag) {
    // The atomic counter keeps names distinct across calls, and the pid keeps them distinct across
    // processes, giving names like vq_proc_1234_0_out.
    static std::atomic<int> counter{0};
#ifdef _WIN32
    unsigned long pid = GetCurrentProcessId();
#else
    unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    return std::filesystem::temp_directory_path() /
           ("vq_proc_" + std::to_string(pid) + "_" + std::to_string(counter++) + "_" + tag);
}

#ifdef _WIN32
std::wstring widen(const std::string& s) {
    // The first call, with no buffer, only measures the UTF-16 length; the second fills a string
    // of exactly that size.
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

/// Quotes one argument the way CommandLineToArgvW splits it back.
std::wstring quoteArg(const std::wstring& a) {
    // An argument with no blank or quote passes unchanged; an empty one is quoted so it still
    // counts as an argument.
    if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
    std::wstring q = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : a) {
        if (c == L'\\') {
            ++backslashes;
        } else if (c == L'"') {
            // Backslashes before a quote are doubled and one more escapes the quote, so a\"
            // becomes a\\\".
            q.append(backslashes * 2 + 1, L'\\');
            q += c;
            backslashes = 0;
        } else {
            q.append(backslashes, L'\\');
            q += c;
            backslashes = 0;
        }
    }
    // Trailing backslashes are doubled so they do not escape the closing quote.
    q.append(backslashes * 2, L'\\');
    q += L'"';
    return q;
}

HANDLE openInheritable(const std::filesystem::path& p, bool write) {
    // The inheritable flag, together with inheritance enabled in CreateProcessW, lets the child
    // use these handles as its standard streams.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return CreateFileW(p.wstring().c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, write ? CREATE_ALWAYS : OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}
#endif

}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         int timeoutSeconds) {
    ProcessResult r;
    const auto started = std::chrono::steady_clock::now();
    const auto outPath = tempFile("out");
    const auto errPath = tempFile("err");
#ifdef _WIN32
    std::wstring cmd = quoteArg(widen(program));
    for (const std::string& a : args) cmd += L" " + quoteArg(widen(a));
    const auto inPath = tempFile("in");
    { std::ofstream touch(inPath); }
    HANDLE hin = openInheritable(inPath, false);
    HANDLE hout = openInheritable(outPath, true);
    HANDLE herr = openInheritable(errPath, true);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = hin;
    si.hStdOutput = hout;
    si.hStdError = herr;
    PROCESS_INFORMATION pi{};
    std::wstring wprogram = widen(program);
    // The command line is passed as a writable buffer, as CreateProcessW requires.
    if (CreateProcessW(wprogram.c_str(), &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        // Waited for in slices, reading the peak working set after each: Wine reports nothing
        // for a process that has ended.
        const auto deadline = started + std::chrono::seconds(timeoutSeconds);
        auto notePeak = [&] {
            PROCESS_MEMORY_COUNTERS memory{};
            if (K32GetProcessMemoryInfo(pi.hProcess, &memory, sizeof memory) &&
                memory.PeakWorkingSetSize > r.peakMemoryBytes)
                r.peakMemoryBytes = memory.PeakWorkingSetSize;
        };
        // The slice doubles 1, 2, 4 … 64 ms, then stays at 64 because it is no longer below 50.
        DWORD slice = 1;
        while (WaitForSingleObject(pi.hProcess, slice) == WAIT_TIMEOUT) {
            notePeak();
            if (std::chrono::steady_clock::now() >= deadline) {
                TerminateProcess(pi.hProcess, 1);
                // Waiting after termination ensures the process has ended before the final memory
                // reading and the exit-code query.
                WaitForSingleObject(pi.hProcess, INFINITE);
                r.timedOut = true;
                break;
            }
            if (slice < 50) slice *= 2;
        }
        notePeak();
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        r.exitCode = r.timedOut ? -1 : static_cast<int>(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    // These are closed even when CreateProcessW fails, in which case exitCode keeps its default
    // value.
    CloseHandle(hin);
    CloseHandle(hout);
    CloseHandle(herr);
    std::error_code ec;
    std::filesystem::remove(inPath, ec);
#else
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    std::string prog = program;
    // The argument strings are copied because argv needs non-const char pointers.
    std::vector<std::string> copies(args);
    argv.push_back(&prog[0]);
    for (std::string& a : copies) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), environ) == 0) {
        // Polled, with a pause that grows from 1 to 20 ms: a short command costs little wait.
        const auto deadline = started + std::chrono::seconds(timeoutSeconds);
        int status = 0;
        struct rusage usage {};
        // The pause runs 1, 2, 4, 8, 16 ms, then 32 ms, where it stays once it is no longer below
        // 20 ms.
        long pauseNs = 1000000;
        pid_t done = 0;
        while ((done = wait4(pid, &status, WNOHANG, &usage)) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid, SIGKILL);
                // This blocking wait reaps the killed child and fills the usage figures.
                done = wait4(pid, &status, 0, &usage);
                r.timedOut = true;
                break;
            }
            const timespec pause{0, pauseNs};
            nanosleep(&pause, nullptr);
            if (pauseNs < 20000000) pauseNs *= 2;
        }
        // Only a normal exit sets the exit code; death by a signal, including the timeout kill,
        // leaves the default.
        if (done == pid && !r.timedOut && WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
        if (done == pid) r.peakMemoryBytes = static_cast<std::uint64_t>(usage.ru_maxrss) * 1024u;  // KiB
    }
    posix_spawn_file_actions_destroy(&fa);
#endif
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    if (r.timedOut) r.err += "[killed after " + std::to_string(timeoutSeconds) + " s without ending]\n";
    std::error_code ec2;
    // The error_code overloads keep a failed removal from throwing.
    std::filesystem::remove(outPath, ec2);
    std::filesystem::remove(errPath, ec2);
    return r;
}

}  // namespace vqtest

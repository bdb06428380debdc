// Runs the built executable as a child process the way a user runs one command, for the
// benchmarks that time whole processes. Linux only, as the benchmarks.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vqbench {

/// What one child process cost, from wait4's resource usage.
struct ChildRun {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;   ///< -1 when it did not start or was ended by a signal
    double wallMs = 0;
    double cpuMs = 0;    ///< user + system, steadier than wall time on a busy machine
    double peakMb = 0;   ///< peak resident memory (ru_maxrss)
    long faults = 0;     ///< minor and major page faults: each first touch of a page it maps
};

/// Runs `exe option target` with standard output and error sent to /dev/null. With a positive
/// `timeoutS` the child is polled and killed once it outlives it (the polling adds up to 5 ms to
/// the wall time); otherwise the call simply waits, which keeps short runs exact.
inline ChildRun runChild(const std::string& exe, const std::string& option, const std::string& target,
                         double timeoutS = 0) {
    ChildRun r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>(option.c_str()),
                               const_cast<char*>(target.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return r;
    r.started = true;
    int status = 0;
    struct rusage usage {};
    if (timeoutS <= 0) {
        if (wait4(pid, &status, 0, &usage) != pid) return r;
    } else {
        for (;;) {
            const pid_t done = wait4(pid, &status, WNOHANG, &usage);
            if (done == pid) break;
            if (done < 0) return r;
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!r.timedOut && elapsed > timeoutS) {
                kill(pid, SIGKILL);
                r.timedOut = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    r.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    r.cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    r.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    r.faults = usage.ru_minflt + usage.ru_majflt;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

/// The path of `name` in the folder of the running program (`name` itself if that is unknown).
inline std::string besideThisProgram(const char* name) {
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return name;
    std::string path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + name;
}

}  // namespace vqbench

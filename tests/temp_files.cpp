#include "temp_files.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace vqtest {

namespace {

fs::path fromUtf8(const std::string& s) { return fs::u8path(s); }

std::string toUtf8(const fs::path& p) { return p.u8string(); }

#ifdef _WIN32
std::wstring widen(const std::string& s) {
    if (s.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

std::string narrow(const wchar_t* w) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return std::string();
    std::string s(static_cast<size_t>(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, nullptr, nullptr);
    return s;
}

// Both the runtime's copy (read by _wgetenv in this process) and the system's block (which
// CreateProcessW hands to the programs started).
void setEnv(const std::string& name, const std::string* value) {
    const std::wstring n = widen(name);
    const std::wstring v = value ? widen(*value) : std::wstring();
    _wputenv_s(n.c_str(), v.c_str());
    SetEnvironmentVariableW(n.c_str(), value && !value->empty() ? v.c_str() : nullptr);
}

bool getEnv(const std::string& name, std::string* value) {
    const wchar_t* v = _wgetenv(widen(name).c_str());
    if (!v) return false;
    *value = narrow(v);
    return true;
}

unsigned long processId() { return GetCurrentProcessId(); }
#else
void setEnv(const std::string& name, const std::string* value) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
}

bool getEnv(const std::string& name, std::string* value) {
    const char* v = std::getenv(name.c_str());
    if (!v) return false;
    *value = v;
    return true;
}

unsigned long processId() { return static_cast<unsigned long>(getpid()); }
#endif

}  // namespace

TempFolder::TempFolder(const std::string& tag) {
    static std::atomic<int> counter{0};
    const fs::path base = fs::temp_directory_path();
    for (;;) {
        const fs::path p = base / fromUtf8("vq_" + tag + "_" + std::to_string(processId()) + "_" +
                                          std::to_string(counter++));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            path_ = toUtf8(p);
            return;
        }
        if (ec) throw fs::filesystem_error("cannot create a temporary folder", p, ec);
    }
}

TempFolder::~TempFolder() { removeAll(path_); }

std::string TempFolder::operator/(const std::string& name) const { return path_ + sep() + name; }

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    hadValue_ = getEnv(name_, &oldValue_);
    if (value) {
        const std::string v = value;
        setEnv(name_, &v);
    } else {
        setEnv(name_, nullptr);
    }
}

ScopedEnv::~ScopedEnv() { setEnv(name_, hadValue_ ? &oldValue_ : nullptr); }

std::string readBytes(const std::string& path) {
    std::ifstream in(fromUtf8(path), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(fromUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(fromUtf8(path), ec));
}

bool makeDir(const std::string& path) {
    std::error_code ec;
    return fs::create_directory(fromUtf8(path), ec);
}

void removeAll(const std::string& path) {
    std::error_code ec;
#ifndef _WIN32
    // A test may have taken write permission away from a folder.
    fs::permissions(fromUtf8(path), fs::perms::owner_all, fs::perm_options::add, ec);
#endif
    fs::remove_all(fromUtf8(path), ec);
}

std::string sep() {
#ifdef _WIN32
    return "\\";
#else
    return "/";
#endif
}

}  // namespace vqtest

#include "platform_files.h"

#include "process_heap.h"

#include <cstdio>
#include <memory>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#include <wchar.h>
#else
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vq {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Reads what is left of `f`; false on a read error (reading a folder on Linux is one).
bool readAll(std::FILE* f, std::string* out) {
    std::string text;
    char buffer[16384];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    if (std::ferror(f)) return false;
    *out = std::move(text);
    return true;
}

// Reads the open file `fd`/`handle` through `readSome` (bytes read, 0 at the end, -1 on an
// error) into `*out`: `expected` bytes are announced, but reading goes on to the real end, and
// stops as TooLarge past the limit (a file may grow, or announce 0 as some system files do).
template <typename ReadSome>
InputRead readToEnd(std::uint64_t expected, ReadSome readSome, std::string* out) {
    const size_t cap = static_cast<size_t>(kMaxInputFileBytes) + 1;
    std::string text;
    // The buffer's pages are backed in one call before the bytes are zeroed and read in: a
    // design file of megabytes would otherwise fault once for every 4 KiB.
    const size_t initial = expected + 1 < 4096 ? 4096 : static_cast<size_t>(expected) + 1;
    text.reserve(initial);
    prefaultMemory(text.data(), initial);
    text.resize(initial);
    size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (text.size() >= cap) return InputRead::TooLarge;
            text.resize(text.size() > cap / 2 ? cap : text.size() * 2);
        }
        const long long n = readSome(&text[used], text.size() - used);
        if (n < 0) return InputRead::CannotOpen;
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    if (used > kMaxInputFileBytes) return InputRead::TooLarge;
    text.resize(used);
    *out = std::move(text);
    return InputRead::Ok;
}

#ifdef _WIN32
std::wstring widen(const std::string& s) {
    std::wstring w;
    utf8ToWide(s, &w);  // a refused name becomes "", which no call can open
    return w;
}

struct HandleCloser {
    void operator()(void* h) const {
        if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
};
using WinHandle = std::unique_ptr<void, HandleCloser>;
#endif

}  // namespace

#ifdef _WIN32

bool utf8ToWide(const std::string& text, std::wstring* out) {
    out->clear();
    if (text.empty()) return true;
    if (text.find('\0') != std::string::npos || text.size() > 0x7FFFFFFF) return false;
    const int size = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
    if (n <= 0) return false;
    std::wstring w(static_cast<size_t>(n), L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, &w[0], n) != n) return false;
    *out = std::move(w);
    return true;
}

std::string wideToUtf8(const wchar_t* text, int length) {
    if (!text || length == 0) return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &s[0], n, nullptr, nullptr);
    if (length < 0) s.resize(static_cast<size_t>(n - 1));  // the converted terminating NUL
    return s;
}

char pathSeparator() { return '\\'; }

bool readEnv(const char* name, std::string* value) {
    const wchar_t* v = _wgetenv(widen(name).c_str());
    if (!v) return false;
    *value = wideToUtf8(v);
    return true;
}

bool pathExists(const std::string& path) {
    return GetFileAttributesW(widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool makeFolder(const std::string& path) {
    const std::wstring w = widen(path);
    _wmkdir(w.c_str());
    const DWORD attributes = GetFileAttributesW(w.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool readWholeFile(const std::string& path, bool textMode, std::string* out) {
    FileHandle f(_wfopen(widen(path).c_str(), textMode ? L"r" : L"rb"));
    return f && readAll(f.get(), out);
}

bool replaceFileContent(const std::string& path, const std::string& text, bool textMode) {
    const std::wstring target = widen(path);
    const std::wstring temp = widen(path + ".tmp");
    std::FILE* f = _wfopen(temp.c_str(), textMode ? L"w" : L"wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fflush(f) == 0 && ok;
    ok = _commit(_fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    ok = ok && MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) _wremove(temp.c_str());
    return ok;
}

InputRead readInputFile(const std::string& path, std::string* out, FileIdentity* identity) {
    std::wstring w;
    if (!utf8ToWide(path, &w) || w.empty()) return InputRead::CannotOpen;
    const DWORD attributes = GetFileAttributesW(w.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return InputRead::NotRegular;
    WinHandle h(CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.get() == INVALID_HANDLE_VALUE) return InputRead::CannotOpen;
    BY_HANDLE_FILE_INFORMATION info;
    // Devices (NUL, CON, COM1) and pipes are not disk files.
    if (GetFileType(h.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(h.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return InputRead::NotRegular;
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (size > kMaxInputFileBytes) return InputRead::TooLarge;
    const InputRead r = readToEnd(
        size,
        [&h](char* buffer, size_t room) -> long long {
            DWORD got = 0;
            const DWORD want = room > (1u << 30) ? (1u << 30) : static_cast<DWORD>(room);
            if (!ReadFile(h.get(), buffer, want, &got, nullptr)) return -1;
            return got;
        },
        out);
    if (r == InputRead::Ok && identity) {
        identity->volume = info.dwVolumeSerialNumber;
        identity->index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
        identity->known = true;
    }
    return r;
}

FileIdentity fileIdentityOf(const std::string& path) {
    FileIdentity id;
    std::wstring w;
    if (!utf8ToWide(path, &w) || w.empty()) return id;
    // Backup semantics let a folder be opened too; no access is asked, so nothing is read.
    WinHandle h(CreateFileW(w.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (h.get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h.get(), &info)) return id;
    id.volume = info.dwVolumeSerialNumber;
    id.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    id.known = true;
    return id;
}

#else

char pathSeparator() { return '/'; }

bool readEnv(const char* name, std::string* value) {
    const char* v = std::getenv(name);
    if (!v) return false;
    *value = v;
    return true;
}

bool pathExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool makeFolder(const std::string& path) {
    struct stat st;
    if (path.empty()) return false;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    // Parents first: every prefix that ends before a separator.
    for (size_t i = 1; i < path.size(); ++i) {
        if (path[i] == '/' && path[i - 1] != '/') mkdir(path.substr(0, i).c_str(), 0777);
    }
    mkdir(path.c_str(), 0777);
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool readWholeFile(const std::string& path, bool /*textMode*/, std::string* out) {
    FileHandle f(std::fopen(path.c_str(), "rb"));
    return f && readAll(f.get(), out);
}

bool replaceFileContent(const std::string& path, const std::string& text, bool /*textMode*/) {
    const std::string temp = path + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    struct stat old;
    if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ok = fchmod(fd, old.st_mode & 07777) == 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(temp.c_str());
    return ok;
}

InputRead readInputFile(const std::string& path, std::string* out, FileIdentity* identity) {
    if (path.empty() || path.find('\0') != std::string::npos) return InputRead::CannotOpen;
    // Non-blocking, so that opening a FIFO without a writer returns at once; it is refused below.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return InputRead::CannotOpen;
    struct FdCloser {
        int fd;
        ~FdCloser() { close(fd); }
    } closer{fd};
    struct stat st;
    if (fstat(fd, &st) != 0) return InputRead::CannotOpen;
    if (!S_ISREG(st.st_mode)) return InputRead::NotRegular;
    if (static_cast<std::uint64_t>(st.st_size) > kMaxInputFileBytes) return InputRead::TooLarge;
    const InputRead r = readToEnd(
        static_cast<std::uint64_t>(st.st_size),
        [fd](char* buffer, size_t room) -> long long {
            for (;;) {
                const ssize_t n = read(fd, buffer, room);
                if (n < 0 && errno == EINTR) continue;
                return n;
            }
        },
        out);
    if (r == InputRead::Ok && identity) {
        identity->volume = static_cast<std::uint64_t>(st.st_dev);
        identity->index = static_cast<std::uint64_t>(st.st_ino);
        identity->known = true;
    }
    return r;
}

FileIdentity fileIdentityOf(const std::string& path) {
    FileIdentity id;
    struct stat st;
    if (path.empty() || path.find('\0') != std::string::npos || stat(path.c_str(), &st) != 0) return id;
    id.volume = static_cast<std::uint64_t>(st.st_dev);
    id.index = static_cast<std::uint64_t>(st.st_ino);
    id.known = true;
    return id;
}

#endif

}  // namespace vq

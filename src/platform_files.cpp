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

namespace {

// The file that a symbolic link (or a chain of them) at `path` ends at, as the system names it
// ("\\?\C:\..."), when `path` is a link to an existing file; else `path` itself. A link
// whose target does not exist cannot be followed this way and is taken as it is.
std::wstring finalTarget(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return path;
    WinHandle h(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.get() == INVALID_HANDLE_VALUE || GetFileType(h.get()) != FILE_TYPE_DISK) return path;
    const DWORD flags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;
    const DWORD size = GetFinalPathNameByHandleW(h.get(), nullptr, 0, flags);
    if (size == 0) return path;
    std::wstring final(size, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(h.get(), &final[0], size, flags);
    if (n == 0 || n >= size) return path;
    final.resize(n);
    return final;
}

}  // namespace

bool replaceFileContent(const std::string& path, const std::string& text, bool textMode) {
    const std::wstring target = finalTarget(widen(path));
    const std::wstring temp = target + L".tmp";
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
    return stat(path.c_str(), &st) == 0;  // a link counts by what it leads to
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

namespace {

// The file that a save to `path` replaces: `path` itself, or where its chain of symbolic links
// ends (a relative link is read from the folder of the link that holds it). That file need
// not exist yet (a dangling link), but when the chain ends at something other than a regular
// file, or loops, there is none: false.
bool finalTarget(const std::string& path, std::string* target) {
    std::string current = path;
    for (int links = 0; links <= 40; ++links) {  // the kernel's own limit on a chain
        struct stat st;
        const bool found = lstat(current.c_str(), &st) == 0;
        if (!found || !S_ISLNK(st.st_mode)) {
            if (found && links > 0 && !S_ISREG(st.st_mode)) return false;  // a device, a folder
            *target = current;
            return true;
        }
        std::string next(st.st_size > 0 ? static_cast<size_t>(st.st_size) : 256, '\0');
        for (;;) {
            const ssize_t n = readlink(current.c_str(), &next[0], next.size());
            if (n < 0) return false;
            if (static_cast<size_t>(n) < next.size()) {
                next.resize(static_cast<size_t>(n));
                break;
            }
            next.resize(next.size() * 2);  // cut short: the link grew, or its size was not told
        }
        if (next.empty()) return false;
        const size_t slash = current.rfind('/');
        if (next[0] != '/' && slash != std::string::npos) next = current.substr(0, slash + 1) + next;
        current = next;
    }
    return false;
}

}  // namespace

bool replaceFileContent(const std::string& path, const std::string& text, bool /*textMode*/) {
    std::string target;
    if (!finalTarget(path, &target)) return false;
    const std::string temp = target + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    struct stat old;
    if (stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ok = fchmod(fd, old.st_mode & 07777) == 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(temp.c_str(), target.c_str()) == 0;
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

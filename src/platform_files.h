// The file-system seam: environment variables, folders and whole-file reads
// and writes with UTF-8 paths on both builds. On Windows every call goes
// through the wide-character interfaces (_wgetenv, _wfopen, _wmkdir,
// MoveFileExW), so paths outside the system code page work; on Linux the
// bytes are passed through. A UTF-8 path becomes a wide one only through
// utf8ToWide, the system's strict conversion: a name with an invalid sequence
// (an overlong form such as C0 AF for "/", an encoded surrogate, a stray
// byte) or a NUL byte is refused, never opened as some other file. None of
// these throws, except that readInputFile may run out of memory
// (std::bad_alloc); each reports failure by its result alone.
#pragma once

#include <cstdint>
#include <string>

namespace vq {

/// The largest input file that is read: 512 MiB. A design is far smaller; a larger file is
/// refused before anything is read.
constexpr std::uint64_t kMaxInputFileBytes = std::uint64_t{512} << 20;

/// Who a file is, whatever name reached it: the volume (device) and the file's number on it.
/// Two identities are equal only when both are known and name the same file.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool known = false;
    bool sameFile(const FileIdentity& other) const {
        return known && other.known && volume == other.volume && index == other.index;
    }
};

/// Outcome of reading one input file.
enum class InputRead {
    Ok,          ///< the whole content was read
    CannotOpen,  ///< missing, no permission, or a name the system cannot take
    NotRegular,  ///< a folder, device, FIFO or socket: refused without reading or waiting
    TooLarge,    ///< larger than kMaxInputFileBytes
};

/// Reads the whole regular file at `path` into `*out`, byte for byte, and its identity into
/// `*identity` (may be null). Anything but a regular file is refused without being read, so a
/// device never fills memory and a FIFO never blocks. Throws std::bad_alloc only when memory
/// runs out below the size limit.
InputRead readInputFile(const std::string& path, std::string* out, FileIdentity* identity);

/// The identity of the file at `path` (links followed), unknown when there is none.
FileIdentity fileIdentityOf(const std::string& path);

#ifdef _WIN32
/// UTF-8 to UTF-16 with the system's strict conversion (MB_ERR_INVALID_CHARS). False, with
/// `*out` empty, for any invalid sequence and for a NUL byte (a name cannot hold one); an empty
/// text converts to an empty one.
bool utf8ToWide(const std::string& text, std::wstring* out);

/// UTF-16 (`length` units, or up to the first NUL when it is -1) to UTF-8; an unpaired
/// surrogate becomes U+FFFD, so the result is always valid UTF-8.
std::string wideToUtf8(const wchar_t* text, int length = -1);
#endif

/// The platform's folder separator: '\\' on Windows, '/' elsewhere.
char pathSeparator();

/// True with the value (UTF-8) in `*value` when the environment variable `name` is set,
/// also to an empty text; false when it is not set.
bool readEnv(const char* name, std::string* value);

/// True when something (file or folder) exists at `path`. Linux: links are followed, so a
/// dangling link is nothing (Windows: the link itself counts).
bool pathExists(const std::string& path);

/// Creates the folder `path`. Windows: one level (_wmkdir). Linux: missing parents too
/// (mode 0777 less the umask). True when the folder exists afterwards.
bool makeFolder(const std::string& path);

/// The whole content of the file `path` into `*out`; false when it cannot be opened or read
/// (a folder cannot be read). `textMode`: the runtime's text mode (CR LF becomes "\n" on
/// Windows), else the bytes as they are.
bool readWholeFile(const std::string& path, bool textMode, std::string* out);

/// Replaces the file `path` by `text` without ever leaving it cut short: the text goes to
/// `path` + ".tmp" first, is flushed to disk and then renamed over `path` in one step. On
/// any failure the temporary file is removed (unless something else stood in its place) and
/// `path` is left as it was. `textMode` as for readWholeFile ("\n" becomes CR LF on Windows).
/// On Linux a file that existed keeps its permission bits; a new one gets 0666 less the umask.
/// A symbolic link at `path` stays: the file at the end of its chain of links is replaced (its
/// ".tmp" beside it). Linux: a link whose target is missing gets it made (its folder must
/// exist); a chain that loops or ends at anything but a regular file fails. Windows: only a
/// link to an existing file is followed; a dangling one is replaced like a file.
bool replaceFileContent(const std::string& path, const std::string& text, bool textMode);

}  // namespace vq

// The file-system seam: environment variables, folders and whole-file reads
// and writes with UTF-8 paths on both builds. On Windows every call goes
// through the wide-character interfaces (_wgetenv, _wfopen, _wmkdir,
// MoveFileExW), so paths outside the system code page work; on Linux the
// bytes are passed through. None of these throws; each reports failure by
// its result alone.
#pragma once

#include <string>

namespace vq {

/// The platform's folder separator: '\\' on Windows, '/' elsewhere.
char pathSeparator();

/// True with the value (UTF-8) in `*value` when the environment variable `name` is set,
/// also to an empty text; false when it is not set.
bool readEnv(const char* name, std::string* value);

/// True when something (file or folder) exists at `path`.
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
bool replaceFileContent(const std::string& path, const std::string& text, bool textMode);

}  // namespace vq

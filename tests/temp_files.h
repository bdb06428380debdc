// Real files for the tests of the settings file and the commands that use it:
// a fresh temporary folder per test, environment variables set for the length
// of a test (and for the programs it starts), and whole-file reads and writes.
// Paths are UTF-8 text on both builds; on Windows they go through the wide
// calls, so folders outside the system code page work under Wine too.
#pragma once

#include <string>

namespace vqtest {

/// A new empty folder below the system's temporary folder, removed with everything in it
/// when this object goes. `tag` (UTF-8, may be non-ASCII) is part of its name.
class TempFolder {
public:
    explicit TempFolder(const std::string& tag = "vq");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    /// The folder, UTF-8, in the platform's own form (backslashes on Windows).
    const std::string& path() const { return path_; }
    /// `name` inside the folder (no folder is created).
    std::string operator/(const std::string& name) const;

private:
    std::string path_;
};

/// Sets the environment variable `name` to `value` (nullptr: removes it) for this process
/// and the programs it starts; the previous state comes back when this object goes. On
/// Windows an empty value removes the variable (the runtime cannot hold an empty one).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool hadValue_ = false;
    std::string oldValue_;
};

/// The bytes of the file, or "" when it cannot be read.
std::string readBytes(const std::string& path);
/// Writes `bytes` as the whole file; true on success.
bool writeBytes(const std::string& path, const std::string& bytes);
/// True when a file or folder exists at `path`.
bool exists(const std::string& path);
/// Creates the folder `path` (one level); true on success.
bool makeDir(const std::string& path);
/// Removes the file or folder `path` with its content.
void removeAll(const std::string& path);
/// The platform's folder separator as text: "\\" on Windows, "/" elsewhere.
std::string sep();

}  // namespace vqtest

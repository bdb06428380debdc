// Multi-file fuzz inputs: one input holds a root file and any number of further files (the
// sub-sheets a root may name), written to a scratch folder that belongs to the fuzzing process.
//
// Input form: the root's bytes, then for each further file a line "%%file NAME" (at the start of
// the input or after a line feed) followed by that file's bytes. NAME is a relative path of
// letters, digits, blanks and "._-", its pieces separated by "/"; a file with any other name
// (an absolute path, an empty piece, "." or "..", or over 120 bytes) is dropped, so nothing is
// ever written outside the scratch folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vq {

/// One file of a multi-file input: its path relative to the scratch folder and its bytes.
struct FuzzFile {
    std::string name;
    std::string text;
};

/// The line that starts each further file, followed by its name and a line feed.
constexpr std::string_view kFuzzFileMarker = "%%file ";

/// The files of `input`: first `rootName` with the bytes before the first marker, then each
/// well-named file in input order, at most `maxFiles` in all. Files named like the root are dropped.
std::vector<FuzzFile> splitFuzzFiles(std::string_view input, const std::string& rootName, std::size_t maxFiles);

/// A folder under /tmp private to this process, created on first use and removed at exit.
class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    /// Empties the folder, then writes `files` into it (creating their sub-folders). Returns the
    /// full path of the first file, or an empty text when `files` is empty.
    std::string replaceWith(const std::vector<FuzzFile>& files);
    /// The folder's path, ending in "/".
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace vq

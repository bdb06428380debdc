/*
 * Splits one fuzz input into a root file and further named files, then writes them into a folder
 * under /tmp named after the process id. splitFuzzFiles uses nextMarker to find each marker that
 * opens a line, checks each name with nameSafe, and slices out the bytes between markers.
 * ScratchFolder::replaceWith writes those slices and returns the root's full path for the loader;
 * the folder is wiped when the object is built and again when it is destroyed.
 */
#include "fuzz_files.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vq {

namespace {

constexpr std::size_t kMaxNameBytes = 120;

/// Letters, digits, blank, "._-" and the piece separator "/".
bool nameByteAllowed(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '.' ||
           c == '_' || c == '-' || c == '/';
}

/// True when `name` is a relative path that stays inside the folder it is written to.
bool nameSafe(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameBytes) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = name.find('/', start);
        const std::string_view piece = name.substr(start, slash == std::string_view::npos ? name.npos : slash - start);
        // An empty piece catches a leading "/" (as in "/etc"), a doubled "//" and a trailing "/",
        // so absolute paths are refused here.
        if (piece.empty() || piece == "." || piece == "..") return false;
        for (char c : piece)
            if (!nameByteAllowed(c)) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

/// The offset of the next marker at or after `from` that opens a line; npos when none.
std::size_t nextMarker(std::string_view input, std::size_t from) {
    // A match that does not open a line is skipped by searching again one byte later, so "x%%file
    // a" stays inside the current file's bytes.
    for (std::size_t at = input.find(kFuzzFileMarker, from); at != std::string_view::npos;
         at = input.find(kFuzzFileMarker, at + 1))
        if (at == 0 || input[at - 1] == '\n') return at;
    return std::string_view::npos;
}

}  // namespace

std::vector<FuzzFile> splitFuzzFiles(std::string_view input, const std::string& rootName, std::size_t maxFiles) {
    std::vector<FuzzFile> files;
    std::size_t marker = nextMarker(input, 0);
    // The root's text ends before the line feed that opens the first marker's line.
    std::size_t rootEnd = marker == std::string_view::npos ? input.size() : marker;
    // The guard keeps a marker at offset 0 from underflowing, which leaves the root empty.
    if (rootEnd > 0 && marker != std::string_view::npos) --rootEnd;
    if (maxFiles == 0) return files;
    files.push_back(FuzzFile{rootName, std::string(input.substr(0, rootEnd))});
    while (marker != std::string_view::npos && files.size() < maxFiles) {
        const std::size_t nameStart = marker + kFuzzFileMarker.size();
        const std::size_t lineEnd = input.find('\n', nameStart);
        // A marker line with no line feed after its name ends the split; its bytes belong to no
        // file.
        if (lineEnd == std::string_view::npos) break;
        const std::string_view name = input.substr(nameStart, lineEnd - nameStart);
        marker = nextMarker(input, lineEnd + 1);
        // Stepping back one byte drops the line feed that opens the next marker's line.
        std::size_t end = marker == std::string_view::npos ? input.size() : marker - 1;
        // When the next marker follows the name line directly, marker - 1 equals lineEnd, and the
        // clamp makes the text empty instead of underflowing the length.
        if (end < lineEnd + 1) end = lineEnd + 1;
        // A rejected name does not count toward maxFiles, but its bytes are still skipped.
        if (nameSafe(name) && name != rootName)
            files.push_back(FuzzFile{std::string(name), std::string(input.substr(lineEnd + 1, end - lineEnd - 1))});
    }
    return files;
}

ScratchFolder::ScratchFolder() {
    path_ = "/tmp/vq-fuzz-" + std::to_string(static_cast<long>(getpid())) + "/";
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    std::filesystem::create_directories(path_, ignored);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::replaceWith(const std::vector<FuzzFile>& files) {
    std::error_code ignored;
    // Every old entry is removed first, so files from the previous input never leak into this one.
    for (const auto& entry : std::filesystem::directory_iterator(path_, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
    for (const FuzzFile& f : files) {
        const std::filesystem::path full = std::filesystem::path(path_) / f.name;
        std::filesystem::create_directories(full.parent_path(), ignored);
        std::ofstream out(full, std::ios::binary);
        out.write(f.text.data(), static_cast<std::streamsize>(f.text.size()));
    }
    return files.empty() ? std::string() : path_ + files.front().name;
}

}  // namespace vq

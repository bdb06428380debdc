#include "loader.h"

#include "eagle_reader.h"
#include "kicad_reader.h"
#include "platform_files.h"

#include <cstring>
#include <new>

namespace vq {

namespace {

// True when `marker` occurs anywhere in the first kFormatProbeBytes bytes of `text`.
bool probeHas(const std::string& text, const char* marker) {
    const size_t limit = text.size() < kFormatProbeBytes ? text.size() : kFormatProbeBytes;
    const size_t len = std::strlen(marker);
    if (len > limit) return false;
    for (size_t i = 0; i + len <= limit; ++i)
        if (std::memcmp(text.data() + i, marker, len) == 0) return true;
    return false;
}

std::shared_ptr<Schematic> refuse(std::string* err, const char* message) {
    if (err) *err = message;
    return nullptr;
}

}  // namespace

std::shared_ptr<Schematic> loadSchematicFile(const std::string& path, std::string* err) {
    std::string text;
    InputRead read = InputRead::CannotOpen;
    try {
        read = readInputFile(path, &text, nullptr);
    } catch (const std::bad_alloc&) {
        return refuse(err, kOutOfMemory);
    }
    if (read != InputRead::Ok) {
        const char* why = read == InputRead::NotRegular ? " (not a regular file)"
                          : read == InputRead::TooLarge ? " (larger than 512 MB)"
                                                        : "";
        if (err) *err = "Cannot read file: " + path + why;
        return nullptr;
    }
    return loadSchematicFromText(text, path, err);
}

std::shared_ptr<Schematic> loadSchematicFromText(const std::string& text, const std::string& path,
                                                 std::string* err) {
    if (probeHas(text, "(kicad_sch")) return loadKicadFromText(text, path, err);
    if (probeHas(text, "<eagle") || probeHas(text, "<?xml")) return loadEagleFromText(text, path, err);
    if (probeHas(text, "EESchema Schematic File"))
        return refuse(err,
                      "Legacy KiCad 5 .sch files are not supported yet. Open it in KiCad 6+ and "
                      "save it as .kicad_sch.");
    return refuse(err, "Unrecognised schematic format (expected KiCad .kicad_sch or Eagle XML .sch)");
}

}  // namespace vq

// Loading a design from a text in memory, both formats: a schematic or one message, never a
// throw, a crash or a schematic together with a message. The design's folder is an empty
// scratch folder, so every sub-sheet the root names is missing.
#include "fuzz_files.h"
#include "loader.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vq::ScratchFolder folder;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string err;
    const auto schematic = vq::loadSchematicFromText(text, folder.path() + "design.kicad_sch", &err);
    if (schematic ? !err.empty() : err.empty()) std::abort();
    if (schematic && schematic->sheets.empty()) std::abort();  // a design always has its root sheet
    return 0;
}

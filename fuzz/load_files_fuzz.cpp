// The file loader on a root and the files it may name as sub-sheets, written to a scratch folder
// (the input form is in fuzz_files.h). A schematic or one message, never a throw or a crash,
// whatever the files hold and however the sheets name each other.
#include "fuzz_files.h"
#include "loader.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vq::ScratchFolder folder;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string root = folder.replaceWith(vq::splitFuzzFiles(input, "root.kicad_sch", 8));
    std::string err;
    const auto schematic = vq::loadSchematicFile(root, &err);
    if (schematic ? !err.empty() : err.empty()) std::abort();
    if (schematic && schematic->sheets.empty()) std::abort();
    return 0;
}

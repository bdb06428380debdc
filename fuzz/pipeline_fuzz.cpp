// Everything a command does after a load, on whatever the loader accepted: the rule check, the
// overview, the bill of materials, the netlist, the JSON dump and the drawing of the first
// sheet. None of them may fail on a loaded design, and every finding names a sheet that exists.
#include "bom.h"
#include "erc.h"
#include "fuzz_files.h"
#include "json_dump.h"
#include "json_text.h"
#include "loader.h"
#include "settings.h"
#include "summary.h"
#include "svg.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static vq::ScratchFolder folder;
    static const vq::Settings settings;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto schematic = vq::loadSchematicFromText(text, folder.path() + "design.kicad_sch", nullptr);
    if (!schematic) return 0;
    const vq::Schematic& s = *schematic;

    const std::vector<vq::ErcIssue> issues = vq::runErc(s, settings.erc);
    for (const vq::ErcIssue& issue : issues)
        if (issue.sheet < 0 || static_cast<std::size_t>(issue.sheet) >= s.sheets.size()) std::abort();
    vq::jsonText(vq::issuesJson(s, issues));
    vq::summaryText(s, 40);
    vq::bomCsv(s);
    vq::netlistText(s);
    vq::jsonText(vq::schematicJson(s), 2);
    vq::exportSvg(s, 0, settings, nullptr, 800);
    return 0;
}

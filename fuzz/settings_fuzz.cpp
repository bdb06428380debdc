// The settings record's JSON mapping on any JSON text: fromJson overlays what it accepts and
// never throws, and what toJson writes reads back to the same record.
#include "json_text.h"
#include "settings.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded()) return 0;

    vq::Settings settings;
    settings.fromJson(parsed);
    const nlohmann::json written = settings.toJson();
    vq::Settings again;
    again.fromJson(written);
    if (again.toJson() != written) std::abort();

    const std::string detail = settings.detail_level;
    if (detail != "minimal" && detail != "standard" && detail != "verbose") std::abort();
    vq::jsonText(written, 2);
    settings.flat();
    settings.addRecent("/tmp/design.kicad_sch");
    return 0;
}

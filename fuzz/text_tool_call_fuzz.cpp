// Reading a tool call out of a model's text reply: any text gives a call with a name and JSON
// argument text, or no call, and nothing else.
#include "ai_prompt.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    vq::TextToolCall call;
    if (!vq::readTextToolCall(content, call)) {
        if (!call.name.empty() || !call.argumentText.empty()) std::abort();  // untouched on refusal
        return 0;
    }
    // The argument text is compact JSON the tools can read back.
    if (nlohmann::json::parse(call.argumentText, nullptr, false).is_discarded()) std::abort();
    return 0;
}

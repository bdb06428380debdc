// The assistant's handling of chat-completions replies, with the built-in sample open: whatever
// the server answers, round after round, a run ends in exactly one "error" event or in one
// "text" and one "done", and the result says which.
//
// Input form: one byte of switches (bit 0: text tool calling instead of native, bit 1: tools
// off, bits 2-4: the round limit), then the replies, each opened by a line "%%reply". A reply
// starting with "HTTP <status>\n" has that status (else 200); one starting with "ERROR\n" is a
// transport failure. Requests past the last reply are refused.
#include "ai_chat.h"
#include "fuzz_http.h"
#include "sample.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

/// The line that opens each reply.
constexpr std::string_view kReplyMarker = "%%reply\n";

/// The response one reply of the input stands for.
vq::HttpResponse replyOf(std::string_view chunk) {
    vq::HttpResponse r;
    r.status = 200;
    if (chunk.substr(0, 6) == "ERROR\n") {
        r.status = 0;
        r.error = "request failed (curl error 28)";
        return r;
    }
    if (chunk.substr(0, 5) == "HTTP ") {
        const std::size_t eol = chunk.find('\n');
        if (eol != std::string_view::npos) {
            int status = 0;
            for (std::size_t i = 5; i < eol && i < 9; ++i)
                if (chunk[i] >= '0' && chunk[i] <= '9') status = status * 10 + (chunk[i] - '0');
            r.status = status;
            chunk.remove_prefix(eol + 1);
        }
    }
    r.body = std::string(chunk);
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::shared_ptr<vq::Schematic> sample = vq::loadBuiltInSample();
    if (size == 0 || !sample) return 0;
    const unsigned switches = data[0];
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    auto& replies = vq::fuzzHttpReplies();
    replies.clear();
    for (std::size_t at = input.find(kReplyMarker); at != std::string_view::npos;) {
        const std::size_t start = at + kReplyMarker.size();
        const std::size_t next = input.find(kReplyMarker, start);
        const std::size_t end = next == std::string_view::npos ? input.size() : next;
        replies.push_back(replyOf(input.substr(start, end - start)));
        at = next;
    }

    vq::Settings settings;
    settings.ai.tools_mode = (switches & 1) ? "text" : "native";
    settings.ai.tools_enabled = (switches & 2) == 0;
    settings.ai.max_tool_rounds = static_cast<int>((switches >> 2) & 7);
    vq::ToolContext tools{sample, &settings, [](const vq::ViewCommand&) {}};

    int errors = 0, texts = 0, dones = 0;
    std::vector<vq::ChatMessage> history;
    const vq::ChatResult result =
        vq::AiChat::run(vq::ChatRequest{&settings.ai, &tools}, history, "What is on GND?", [&](const vq::ChatEvent& e) {
            if (dones > 0 || errors > 0) std::abort();  // nothing after the last event
            if (e.kind == "error") ++errors;
            if (e.kind == "text") ++texts;
            if (e.kind == "done") {
                if (texts != 1) std::abort();
                ++dones;
            }
        });
    if (result.ok ? (dones != 1 || errors != 0 || !result.error.empty() || result.messages.empty())
                  : (errors != 1 || dones != 0 || result.error.empty() || !result.messages.empty()))
        std::abort();
    replies.clear();
    return 0;
}

#include "ai_prompt.h"

#include "json_text.h"
#include "summary.h"

namespace vq {

namespace {

const char kIntroduction[] =
    "You are the built-in AI assistant inside Velloquin Studio, a schematic viewer. You can see the "
    "currently open schematic through tool calls: list and inspect components, nets, and power rails; "
    "trace the electrical path between two points; run electrical rule checks; search; and highlight "
    "nets or components so the user can see what you're talking about on screen. When you explain "
    "where a signal goes, call highlight_net so the user sees it light up. When you point at a "
    "specific part, call highlight_component. Prefer calling a tool over guessing \xE2\x80\x94 the "
    "schematic data is ground truth, your prior knowledge of common circuits is not. Give concise, "
    "concrete answers that cite reference designators, pin numbers, and net names exactly as the "
    "schematic has them.";

const char kTextModeConvention[] =
    "\n\nYou do not have native function calling. Instead, when you need to call a tool, output ONLY "
    "a fenced block exactly like:\n"
    "```tool_call\n"
    "{\"name\": \"tool_name\", \"arguments\": {...}}\n"
    "```\n"
    "Nothing else in that message \xE2\x80\x94 no other text before or after the block. Wait for the "
    "result (given back to you as a user message starting with TOOL_RESULT:) before continuing. When "
    "you have enough information, answer normally in plain text with no tool_call block."
    "\n\nAvailable tools:\n";

const std::string kOpenFence = "```tool_call";
const std::string kFence = "```";

/// White space as the pattern's \s sees a byte of UTF-8 text.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

/// The text of the first block, as the ECMAScript pattern ```tool_call\s*\n([\s\S]*?)``` would
/// capture it: the earliest opening fence that is followed by white space holding a line feed;
/// the greedy \s* gives up only what it must, so the capture starts after the last line feed of
/// that white space and ends before the next fence. Written out by hand because a backtracking
/// regex engine recurses once per character here and overflows the stack on a long reply.
bool firstBlock(const std::string& content, std::string& captured) {
    size_t from = 0;
    for (;;) {
        const size_t open = content.find(kOpenFence, from);
        if (open == std::string::npos) return false;
        size_t p = open + kOpenFence.size();
        size_t lastLineFeed = std::string::npos;
        for (; p < content.size() && isSpace(content[p]); ++p)
            if (content[p] == '\n') lastLineFeed = p;
        if (lastLineFeed != std::string::npos) {
            const size_t start = lastLineFeed + 1;
            const size_t close = content.find(kFence, start);
            // No fence after this one means none after any later opening fence either.
            if (close == std::string::npos) return false;
            captured = content.substr(start, close - start);
            return true;
        }
        from = open + 1;
    }
}

}  // namespace

std::string buildSystemPrompt(const ToolContext& ctx) {
    std::string prompt = kIntroduction;
    const Settings* settings = ctx.settings;
    if (settings && !settings->ai.extra_system_prompt.empty()) prompt += "\n\n" + settings->ai.extra_system_prompt;
    if (!ctx.schematic)
        prompt += "\n\nNo schematic is currently open.";
    else if (settings && settings->ai.include_summary)
        prompt += "\n\nCurrent schematic:\n" + summaryText(*ctx.schematic, settings->ai.summary_items);
    return prompt;
}

std::string textModeAddendum() {
    std::string text = kTextModeConvention;
    for (const ToolDef& def : toolDefinitions())
        text += "- " + def.name + ": " + def.description + " Parameters (JSON schema): " + jsonText(def.parameters) +
                "\n";
    return text;
}

bool readTextToolCall(const std::string& content, TextToolCall& call) {
    std::string block;
    if (!firstBlock(content, block)) return false;
    const nlohmann::json value = nlohmann::json::parse(block, nullptr, false);
    if (!value.is_object()) return false;  // also a block that did not parse (discarded)
    const auto name = value.find("name");
    if (name == value.end() || !name->is_string()) return false;
    const auto args = value.find("arguments");
    call.name = name->get<std::string>();
    call.argumentText = args == value.end() ? "{}" : jsonText(*args);
    return true;
}

std::string textToolResultMessage(const nlohmann::json& result) { return "TOOL_RESULT: " + jsonText(result); }

}  // namespace vq

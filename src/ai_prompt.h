// What the assistant tells the language model, and how it reads a model that
// calls tools by writing text.
//
// The system prompt heads every conversation: a fixed introduction, the user's
// extra prompt, then the design's summary (or a note that no design is open).
// A model without native function calling gets the text-mode addendum on top:
// the convention of one fenced block per call, then one line per tool. Its
// reply is a call when it holds
//
//     ```tool_call<any white space, ending in a line feed>
//     {"name": "get_net", "arguments": {"name": "GND"}}
//     ```
//
// anywhere in its text (only the first such block counts) and that block is a
// JSON object with a string "name". Anything else, a broken block included, is
// the model's final answer. The result of a text call goes back to the model
// as a user message "TOOL_RESULT: " + the result as compact JSON.
//
// Nothing here fails or throws on any input; nothing changes the design.
#pragma once

#include "tools.h"

#include <string>

namespace vq {

/// The system prompt for the design and settings of `ctx`. The extra prompt and the summary
/// come from ctx.settings; without settings neither is added (only the no-design note).
std::string buildSystemPrompt(const ToolContext& ctx);

/// The text-mode addendum, to be appended to the system prompt in the copy that is sent:
/// the convention, then one line per tool of toolDefinitions() (all 17, disabled or not).
std::string textModeAddendum();

/// A tool call read from a model's reply in text mode.
struct TextToolCall {
    std::string name;
    std::string argumentText;  ///< "arguments" as compact JSON, or "{}" when absent
};

/// Reads the first ```tool_call block of `content`. True with `call` filled when the block is a
/// JSON object with a string "name"; false (call untouched) when there is no block or it is
/// not such an object. Linear in the length of `content`, whatever the model wrote.
bool readTextToolCall(const std::string& content, TextToolCall& call);

/// The content of the user message that returns a text call's result to the model.
std::string textToolResultMessage(const nlohmann::json& result);

}  // namespace vq

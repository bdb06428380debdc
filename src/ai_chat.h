// The assistant's conversation: one question about the open design, answered
// by a chat-completions server that may call the tools (tools.h) first.
//
// A run, round by round:
//
//   history:  [system] [user: question]
//   round 1:  POST <base_url>/chat/completions {model, messages, ..., tools}
//             reply: tool_calls get_net(GND)      -> [assistant + calls] [tool: result]
//   round 2:  POST the whole history again
//             reply: "GND connects ..."           -> [assistant: answer], "text", "done"
//
// Native tool calling sends the tool list and reads the reply's "tool_calls";
// text tool calling (ai.tools_mode "text") describes the tools in the system
// message instead and reads one fenced block from the reply text (ai_prompt.h).
// The round limit is ai.max_tool_rounds (1 when that is 0 or less).
//
// Events of a run, in order: "tool_call" then "tool_result" per executed call;
// then "text" and "done" on success, or exactly one "error" on failure (no
// "done"). Every failure (no provider, transport, HTTP status, bad JSON, no
// choices, a reply of unexpected shape, the round limit) is reported that way
// and in ChatResult, never thrown, and nothing is retried. Only memory running
// out (std::bad_alloc, std::length_error) escapes a run, and never once the
// handler's "done" or "error" call has returned: a caller may take an escaping
// failure as the end of a run without ever ending one twice. The history is the
// caller's: a run inserts the system prompt when the history has none, appends
// the question and every message of the exchange, and keeps them when it fails.
//
// The API key goes out in the Authorization header only; no message or event
// ever holds it. `run` is synchronous and takes no lock: the HTTP requests, the
// tools and both callbacks all run on the caller's thread.
#pragma once

#include "settings.h"
#include "tools.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace vq {

/// One message of a conversation.
struct ChatMessage {
    std::string role;        ///< "system", "user", "assistant" or "tool"
    std::string content;     ///< for "tool": the tool result as compact JSON
    std::string toolCallId;  ///< "tool" only: the id of the call it answers
    std::string name;        ///< "tool" only: the tool's name; kept here, never sent
    nlohmann::json toolCalls;  ///< "assistant" with native calls: "tool_calls" as received; else null
};

/// One progress report of a run, valid for the length of the handler call.
struct ChatEvent {
    std::string kind;      ///< "tool_call", "tool_result", "text", "error" or "done"
    std::string text;      ///< the answer ("text") or the message ("error")
    std::string toolName;  ///< "tool_call" and "tool_result"
    nlohmann::json args;   ///< "tool_call": the parsed arguments
    nlohmann::json result;  ///< "tool_result": the tool's result
};

using ChatEventHandler = std::function<void(const ChatEvent&)>;

/// The inputs of one run; neither pointer is owned and neither may be null.
struct ChatRequest {
    const AiSettings* ai = nullptr;
    ToolContext* tools = nullptr;
};

/// The outcome of one run.
struct ChatResult {
    bool ok = false;                    ///< true only when a final answer arrived
    std::string error;                  ///< the "error" event's text; empty on success
    std::vector<ChatMessage> messages;  ///< on success, a copy of the whole history; else empty
};

/// The chat loop; it holds no state.
class AiChat {
public:
    /// Asks `userText` (none when empty: the model goes on from the history) and runs tool
    /// rounds until a final answer or a failure; see the top of this header.
    static ChatResult run(const ChatRequest& req, std::vector<ChatMessage>& history, const std::string& userText,
                          const ChatEventHandler& onEvent);
    /// One question on a history of its own that starts with `systemPrompt`; the text of the
    /// answer, or empty when the run failed.
    static std::string quickAsk(const AiSettings& ai, ToolContext& tools, const std::string& systemPrompt,
                                const std::string& question);
};

/// False exactly when ai.tools_mode is "text" (case-sensitive); "auto", "native" and any other
/// word select native tool calling.
bool usesNativeTools(const ChatRequest& req);

/// ai.base_url without its trailing slashes, then "/chat/completions".
std::string chatCompletionsUrl(const ChatRequest& req);

/// {"Authorization: Bearer " + ai.api_key} when the key is not empty, else nothing.
std::vector<std::string> authHeaders(const ChatRequest& req);

/// The wire form of one message: role and content; "tool_call_id" for a tool message;
/// "tool_calls" (and a null content when empty) for an assistant message with native calls.
nlohmann::json messageToJson(const ChatMessage& m);

}  // namespace vq

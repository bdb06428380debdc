/*
 * Drives one chat-completions conversation. Each round turns the caller's history into a request
 * body, posts it, and checks the reply's shape step by step before reading its first choice. A
 * native "tool_calls" array, or in text mode a fenced block found by readTextToolCall, makes the
 * round run each call through runToolCall, append the exchange to the history and go round again.
 * Any other reply is the final answer. Every failure leaves through fail(), which emits one
 * "error" event and returns a result without messages, while the history keeps whatever was
 * appended before it.
 */
#include "ai_chat.h"

#include "ai_prompt.h"
#include "http_client.h"
#include "json_text.h"

#include <algorithm>

namespace vq {

namespace {

using nlohmann::json;

constexpr size_t kHttpDetailBytes = 500;
constexpr size_t kNoChoicesBytes = 300;

// An empty handler is skipped, so a run without a listener works the same; every event of the run
// passes through here.
void emit(const ChatEventHandler& onEvent, const ChatEvent& e) {
    if (onEvent) onEvent(e);
}

/// An event that carries only its kind and, for "text" and "error", a text.
void emitText(const ChatEventHandler& onEvent, const char* kind, const std::string& text = std::string()) {
    ChatEvent e;
    e.kind = kind;
    e.text = text;
    emit(onEvent, e);
}

/// Ends a run as failed: one "error" event and a result without messages. The result is built
/// first, so that the event is the run's last step that can throw (see ai_chat.h).
ChatResult fail(const std::string& message, const ChatEventHandler& onEvent) {
    ChatResult r;
    r.error = message;
    emitText(onEvent, "error", message);
    return r;
}

// The first `bytes` bytes, or the whole text when it is shorter; the cut may fall inside a
// multibyte UTF-8 character.
std::string head(const std::string& s, size_t bytes) { return s.substr(0, std::min(bytes, s.size())); }

/// A reply whose parts have other JSON types than the ones the run reads.
std::string unexpectedReply(const std::string& what) { return "Unexpected reply from provider: " + what + "."; }

/// What a failed HTTP status is reported with: the body's "error" member (its text when it is a
/// string, else its compact JSON), or the first 500 bytes of the body.
std::string httpFailureDetail(const std::string& body) {
    // A body that is not JSON parses to a discarded value, which is not an object, so it falls
    // through to the raw head. Example: {"error":{"code":7}} gives {"code":7}.
    const json parsed = json::parse(body, nullptr, false);
    if (parsed.is_object()) {
        const auto error = parsed.find("error");
        if (error != parsed.end()) return error->is_string() ? error->get<std::string>() : jsonText(*error);
    }
    return head(body, kHttpDetailBytes);
}

/// The model's argument text as the "tool_call" event shows it: parsed, or {} when it is not JSON.
json shownArguments(const std::string& argumentText) {
    // This parsed form only feeds the event; executeTool receives the original text unchanged.
    json parsed = json::parse(argumentText, nullptr, false);
    return parsed.is_discarded() ? json::object() : parsed;
}

/// Runs one call with its two events and returns the tool's result.
json runToolCall(ToolContext& tools, const std::string& name, const std::string& argumentText,
                 const ChatEventHandler& onEvent) {
    ChatEvent call;
    call.kind = "tool_call";
    call.toolName = name;
    call.args = shownArguments(argumentText);
    emit(onEvent, call);
    json result = executeTool(tools, name, argumentText);
    ChatEvent done;
    done.kind = "tool_result";
    done.toolName = name;
    done.result = result;
    emit(onEvent, done);
    return result;
}

/// A string member `key` of `object`: `def` when absent; false when present with another type.
bool stringMember(const json& object, const char* key, const std::string& def, std::string& out) {
    // A missing member counts as success with the default, so a call without "arguments" runs with
    // "{}"; only a present member of the wrong type refuses.
    const auto it = object.find(key);
    if (it == object.end()) {
        out = def;
        return true;
    }
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

/// The request body of one round.
std::string requestBody(const AiSettings& ai, const std::vector<ChatMessage>& history, const std::string& addendum,
                        bool nativeTools) {
    json messages = json::array();
    for (const ChatMessage& m : history) messages.push_back(messageToJson(m));
    // The addendum goes only into the copy that is sent, so the stored system message does not
    // grow from round to round.
    if (!addendum.empty() && !history.empty() && history[0].role == "system")
        messages[0]["content"] = history[0].content + addendum;
    json body = json::object();
    // An empty model setting is sent as "default".
    body["model"] = ai.model.empty() ? std::string("default") : ai.model;
    body["messages"] = std::move(messages);
    body["temperature"] = ai.temperature;
    body["max_tokens"] = ai.max_tokens;
    body["stream"] = false;
    if (nativeTools) {
        body["tools"] = openAiTools(ai.disabled_tools);
        body["tool_choice"] = "auto";
    }
    return jsonText(body);
}

}  // namespace

// Compares the whole text, so "Text" or "text " still select native tool calling.
bool usesNativeTools(const ChatRequest& req) { return req.ai->tools_mode != "text"; }

std::string chatCompletionsUrl(const ChatRequest& req) {
    std::string base = req.ai->base_url;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/chat/completions";
}

std::vector<std::string> authHeaders(const ChatRequest& req) {
    if (req.ai->api_key.empty()) return {};
    return {"Authorization: Bearer " + req.ai->api_key};
}

json messageToJson(const ChatMessage& m) {
    json j = json::object();
    j["role"] = m.role;
    if (m.role == "tool") {
        j["tool_call_id"] = m.toolCallId;
        j["content"] = m.content;
    } else if (m.role == "assistant" && m.toolCalls.is_array() && !m.toolCalls.empty()) {
        j["content"] = m.content.empty() ? json(nullptr) : json(m.content);
        j["tool_calls"] = m.toolCalls;
    } else {
        j["content"] = m.content;
    }
    return j;
}

ChatResult AiChat::run(const ChatRequest& req, std::vector<ChatMessage>& history, const std::string& userText,
                       const ChatEventHandler& onEvent) {
    const AiSettings& ai = *req.ai;
    // Checked before the history is touched, so a run without a provider leaves the history
    // unchanged.
    if (ai.base_url.empty()) return fail("No AI provider configured. Open Settings and pick a provider.", onEvent);

    // The prompt is built only when the history lacks a system message; a later run on the same
    // history reuses the old one, so later design changes never reach it.
    if (history.empty() || history[0].role != "system")
        history.insert(history.begin(), ChatMessage{"system", buildSystemPrompt(*req.tools), "", "", nullptr});
    if (!userText.empty()) history.push_back(ChatMessage{"user", userText, "", "", nullptr});

    const bool native = usesNativeTools(req);
    // With tools disabled, neither mode is active: no tool list and no addendum are sent, and any
    // reply is the final answer.
    const bool nativeTools = native && ai.tools_enabled;
    const bool textTools = !native && ai.tools_enabled;
    const std::string addendum = textTools ? textModeAddendum() : std::string();
    const int rounds = ai.max_tool_rounds > 0 ? ai.max_tool_rounds : 1;

    // Each round resends the whole history, so every appended tool result makes the next request
    // larger.
    for (int round = 0; round < rounds; ++round) {
        const HttpResponse response = httpPostJson(chatCompletionsUrl(req), requestBody(ai, history, addendum, nativeTools),
                                                   authHeaders(req), ai.timeout_sec);
        if (!response.error.empty()) return fail("Request to " + ai.base_url + " failed: " + response.error, onEvent);
        if (response.status < 200 || response.status > 299)
            return fail("Provider returned HTTP " + std::to_string(response.status) + ": " +
                            httpFailureDetail(response.body),
                        onEvent);

        json reply;
        try {
            // The throwing parse is used here so that the parser's own message can go into the
            // error text.
            reply = json::parse(response.body);
        } catch (const json::exception& e) {
            return fail(std::string("Bad JSON from provider: ") + e.what(), onEvent);
        }
        const auto choices = reply.is_object() ? reply.find("choices") : reply.end();
        // Missing, null, empty-array and empty-object "choices" all count as no choices. A
        // non-empty value of another type, such as "choices": 3, passes here and fails on the next
        // line.
        if (!reply.is_object() || choices == reply.end() || choices->is_null() ||
            ((choices->is_array() || choices->is_object()) && choices->empty()))
            return fail("Provider response had no choices: " + head(response.body, kNoChoicesBytes), onEvent);
        if (!choices->is_array()) return fail(unexpectedReply("\"choices\" is not an array"), onEvent);
        // front() is valid because the array was shown non-empty; any later choices are ignored.
        const json& choice = choices->front();
        if (!choice.is_object()) return fail(unexpectedReply("the first choice is not an object"), onEvent);
        const auto messageIt = choice.find("message");
        // A missing "message" becomes an empty object, and a non-object message yields empty
        // content, so either way the reply ends up as an empty final answer.
        const json message = messageIt == choice.end() ? json::object() : *messageIt;
        std::string content;
        if (message.is_object()) {
            const auto c = message.find("content");
            if (c != message.end() && c->is_string()) content = c->get<std::string>();
        }

        const auto calls = message.is_object() ? message.find("tool_calls") : message.end();
        // With native tools off, any "tool_calls" in the reply are ignored and the content goes on
        // to the text-mode check or becomes the answer.
        if (nativeTools && message.is_object() && calls != message.end() && calls->is_array() && !calls->empty()) {
            // The assistant turn is appended before its calls run. If a later call turns out
            // malformed, the run fails with the earlier calls already executed, their events
            // emitted and their results left in the history.
            history.push_back(ChatMessage{"assistant", content, "", "", *calls});
            for (const json& call : *calls) {
                if (!call.is_object()) return fail(unexpectedReply("a tool call is not an object"), onEvent);
                std::string id, name, argumentText;
                if (!stringMember(call, "id", "", id))
                    return fail(unexpectedReply("a tool call's \"id\" is not a string"), onEvent);
                const auto fn = call.find("function");
                const json function = fn == call.end() ? json::object() : *fn;
                if (!function.is_object())
                    return fail(unexpectedReply("a tool call's \"function\" is not an object"), onEvent);
                if (!stringMember(function, "name", "", name))
                    return fail(unexpectedReply("a tool call's \"name\" is not a string"), onEvent);
                // A missing id or name becomes empty and the call still runs.
                if (!stringMember(function, "arguments", "{}", argumentText))
                    return fail(unexpectedReply("a tool call's \"arguments\" is not a string"), onEvent);
                const json result = runToolCall(*req.tools, name, argumentText, onEvent);
                // The id ties this result to its call on the wire; the name is stored but
                // messageToJson never sends it.
                history.push_back(ChatMessage{"tool", jsonText(result), id, name, nullptr});
            }
            continue;
        }

        TextToolCall textCall;
        // Text mode has no tool role, so the reply holding the block is kept as the assistant turn
        // and the result goes back as a user message.
        if (textTools && readTextToolCall(content, textCall)) {
            history.push_back(ChatMessage{"assistant", content, "", "", nullptr});
            const json result = runToolCall(*req.tools, textCall.name, textCall.argumentText, onEvent);
            history.push_back(ChatMessage{"user", textToolResultMessage(result), "", "", nullptr});
            continue;
        }

        history.push_back(ChatMessage{"assistant", content, "", "", nullptr});
        emitText(onEvent, "text", content);
        // The result copies the history only after the final answer has been appended to it.
        ChatResult result;
        result.ok = true;
        result.messages = history;
        emitText(onEvent, "done");  // the last step that can throw, as in fail()
        return result;
    }
    // Reached only when every round ended in tool calls; the history keeps all of them.
    return fail("Stopped after " + std::to_string(rounds) + " tool-call rounds without a final answer.", onEvent);
}

std::string AiChat::quickAsk(const AiSettings& ai, ToolContext& tools, const std::string& systemPrompt,
                             const std::string& question) {
    std::vector<ChatMessage> history{ChatMessage{"system", systemPrompt, "", "", nullptr}};
    std::string answer;
    // The returned ChatResult is dropped; only the "text" event fills the answer, so a failed run
    // returns empty.
    run(ChatRequest{&ai, &tools}, history, question, [&answer](const ChatEvent& e) {
        if (e.kind == "text") answer += e.text;
    });
    return answer;
}

}  // namespace vq

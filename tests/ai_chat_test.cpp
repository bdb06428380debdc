// The chat loop against a real chat-completions test server on 127.0.0.1 (natively through
// libcurl, in the Windows build through WinINet under Wine): scripted replies go in, the
// events, the history and the requests the server received come out.
#include "ai_chat.h"

#include "ai_prompt.h"
#include "failing_allocations.h"
#include "http_test_server.h"
#include "json_text.h"
#include "sample.h"
#include "settings_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>

namespace {

using nlohmann::json;
using vqtest::HttpTestServer;
using vqtest::ScriptedReply;

// The key is checked to appear in the Authorization header and in no request body, so it must be
// text that could not otherwise occur in a body.
const char kKey[] = "sk-test-key-4711";

/// A reply whose first choice holds `message`.
ScriptedReply messageReply(const json& message) {
    // Builds a 200 reply with a single choice at index 0; the loop reads only the first choice, as
    // the Failures rows about a non-object first choice show.
    return {200, json{{"id", "r"}, {"choices", json::array({json{{"index", 0}, {"message", message}}})}}.dump()};
}
// A final answer: an assistant message with text content and no tool_calls member.
ScriptedReply answer(const std::string& text) { return messageReply({{"role", "assistant"}, {"content", text}}); }
/// One native call in the server's form; `arguments` is the JSON text the model wrote.
json nativeCall(const std::string& id, const std::string& name, const std::string& arguments) {
    // The arguments stay a JSON string, as on the wire; a Failures row shows that an object in
    // this place is rejected.
    return {{"id", id}, {"type", "function"}, {"function", {{"name", name}, {"arguments", arguments}}}};
}
// The content defaults to JSON null, the same null content the loop sends back for an assistant
// message that carries calls.
ScriptedReply callsReply(const json& calls, const json& content = nullptr) {
    return messageReply({{"role", "assistant"}, {"content", content}, {"tool_calls", calls}});
}

/// A chat over the built-in sample, aimed at a fresh test server.
struct Chat {
    // Each Chat owns its own server, so every row of a table test starts with an empty reply queue
    // and an empty request log.
    HttpTestServer server;
    // tools.settings points at this member, so a copied Chat would keep pointing at the original's
    // settings.
    vq::Settings settings;  // the tool context's settings (prompt, summary)
    vq::AiSettings ai;      // the request's AI settings
    vq::ToolContext tools;
    std::vector<vq::ChatMessage> history;
    std::vector<vq::ChatEvent> events;

    // Appending "/v1" lets the tests check that the loop adds "/chat/completions" to the
    // configured path; the 5-second time-out keeps a hung request from stalling the test.
    Chat() {
        ai.base_url = server.baseUrl() + "/v1";
        ai.api_key = kKey;
        ai.model = "test-model";
        ai.timeout_sec = 5;
        tools.schematic = vq::loadBuiltInSample();
        tools.settings = &settings;
    }
    // The same history is passed on every call, so each question appends to it and a follow-up
    // question carries the earlier turns.
    vq::ChatResult ask(const std::string& question) {
        return vq::AiChat::run(vq::ChatRequest{&ai, &tools}, history, question,
                               [this](const vq::ChatEvent& e) { events.push_back(e); });
    }
    /// The kinds of the events so far, joined by blanks.
    std::string kinds() const {
        std::string s;
        // A blank goes in only before the second and later kinds: events tool_call then text give
        // "tool_call text".
        for (const auto& e : events) s += (s.empty() ? "" : " ") + e.kind;
        return s;
    }
    std::string roles() const {
        std::string s;
        for (const auto& m : history) s += (s.empty() ? "" : " ") + m.role;
        return s;
    }
    /// The body of request `i` as JSON.
    json body(size_t i) const {
        const auto got = server.requests();
        // An index past the log gives a null JSON value instead of throwing, so a missing request
        // shows up as a failed comparison.
        return i < got.size() ? json::parse(got[i].body) : json();
    }
};

// Two native calls in one reply each yield a tool_call and tool_result pair, and the second
// request brings the answer.
TEST(ChatLoop, NativeCallsThenAnswer) {
    Chat c;
    // The URL becomes ".../v1//" and the target below must still be exactly
    // "/v1/chat/completions".
    c.ai.base_url += "//";  // every trailing slash goes
    c.ai.disabled_tools = {"search"};
    c.server.push(callsReply(json::array({nativeCall("c1", "get_component", "{\"ref\":\"R1\"}"),
                                          nativeCall("c2", "list_nets", "{\"limit\":2}")})));
    c.server.push(answer("R1 sets the timing."));
    const vq::ChatResult r = c.ask("What does R1 do?");

    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(c.kinds(), "tool_call tool_result tool_call tool_result text done");
    EXPECT_EQ(c.events[0].toolName, "get_component");
    EXPECT_EQ(c.events[0].args, json({{"ref", "R1"}}));
    EXPECT_EQ(c.events[1].result, vq::executeTool(c.tools, "get_component", "{\"ref\":\"R1\"}"));
    EXPECT_EQ(c.events[3].result["nets"].size(), 2u) << c.events[3].result.dump();
    EXPECT_EQ(c.events[4].text, "R1 sets the timing.");
    // The history holds the system prompt, the question, the assistant message with both calls,
    // one tool message per call in call order, then the answer.
    EXPECT_EQ(c.roles(), "system user assistant tool tool assistant");
    EXPECT_EQ(c.history[0].content, vq::buildSystemPrompt(c.tools));
    EXPECT_EQ(c.history[3].toolCallId, "c1");
    EXPECT_EQ(c.history[3].name, "get_component");
    // A tool message's content is the result written by jsonText, the same value the tool_result
    // event carries as JSON.
    EXPECT_EQ(c.history[4].content, vq::jsonText(c.events[3].result));
    ASSERT_EQ(r.messages.size(), c.history.size());

    const auto got = c.server.requests();
    ASSERT_EQ(got.size(), 2u);
    for (const auto& req : got) {
        EXPECT_EQ(req.method, "POST");
        EXPECT_EQ(req.target, "/v1/chat/completions");
        EXPECT_EQ(req.header("Authorization"), std::string("Bearer ") + kKey);
        EXPECT_EQ(req.header("Content-Type"), "application/json");
        const auto names = req.headerNames();
        const auto auth = std::find(names.begin(), names.end(), "Authorization");
        // Both headers are present and the Authorization line must come before the Content-Type
        // line.
        EXPECT_LT(auth, std::find(names.begin(), names.end(), "Content-Type")) << "the key line first";
        EXPECT_EQ(req.body.find(kKey), std::string::npos) << "the key goes in the header only";
    }
    const json first = c.body(0);
    std::vector<std::string> keys;
    // nlohmann::json keeps object keys sorted, so this list is alphabetical, not the order in
    // which the body was built.
    for (const auto& [k, v] : first.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"max_tokens", "messages", "model", "stream", "temperature",
                                              "tool_choice", "tools"}));
    EXPECT_EQ(first["model"], "test-model");
    EXPECT_EQ(first["max_tokens"], 1500);
    // Together with the value check this demands a JSON number with a fraction that compares equal
    // to 0.2.
    EXPECT_TRUE(first["temperature"].is_number_float());
    EXPECT_EQ(first["temperature"], 0.2);
    EXPECT_EQ(first["stream"], false);
    EXPECT_EQ(first["tool_choice"], "auto");
    EXPECT_EQ(first["tools"], vq::openAiTools({"search"})) << "16 tools: search is disabled";
    EXPECT_EQ(first["messages"], json::array({{{"role", "system"}, {"content", c.history[0].content}},
                                              {{"role", "user"}, {"content", "What does R1 do?"}}}));
    // The second round sends the calls as received and each result as its own tool message.
    const json second = c.body(1)["messages"];
    // The second request holds the system prompt, the question, the assistant message with the
    // calls and the two tool messages.
    ASSERT_EQ(second.size(), 5u);
    EXPECT_EQ(second[2], json({{"role", "assistant"}, {"content", nullptr}, {"tool_calls", c.history[2].toolCalls}}));
    EXPECT_EQ(second[3], json({{"role", "tool"}, {"tool_call_id", "c1"}, {"content", c.history[3].content}}));
    EXPECT_EQ(second[4]["tool_call_id"], "c2");
}

// Three replies drive three rounds; each odd but accepted shape still gives a tool_call and a
// tool_result event.
TEST(ChatLoop, NativeReplyShapes) {
    Chat c;
    // Broken argument text: the tool runs with its defaults and the event shows {}.
    // Text beside calls is stored with them and not shown as an answer.
    c.server.push(callsReply(json::array({nativeCall("a", "list_nets", "{limit: 2")}), "Looking at the nets."));
    // Two calls without ids or arguments; the second names no tool.
    c.server.push(callsReply(json::array({json{{"function", {{"name", "list_sheets"}}}}, json{{"type", "function"}}})));
    // An empty call list is a final answer.
    c.server.push(messageReply({{"role", "assistant"}, {"content", "All done."}, {"tool_calls", json::array()}}));
    const vq::ChatResult r = c.ask("Nets?");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(c.kinds(), "tool_call tool_result tool_call tool_result tool_call tool_result text done");
    EXPECT_EQ(c.events[0].args, json::object());
    // Unreadable argument text runs the tool as an empty argument string would.
    EXPECT_EQ(c.events[1].result, vq::executeTool(c.tools, "list_nets", ""));
    EXPECT_EQ(c.history[2].content, "Looking at the nets.");
    EXPECT_EQ(c.events[2].toolName, "list_sheets");
    // A call without a function object gives an empty tool name in its event.
    EXPECT_EQ(c.events[4].toolName, "");
    EXPECT_TRUE(c.events[5].result.contains("error")) << "an unnamed tool is an error result, not a run failure";
    // A call without an id still gets a tool message, with an empty tool_call_id.
    EXPECT_EQ(c.history[5].toolCallId, "");
    EXPECT_EQ(c.events[6].text, "All done.");
    // The stored text beside the calls is sent back in the assistant message of the next request.
    EXPECT_EQ(c.body(1)["messages"][2]["content"], "Looking at the nets.");
}

TEST(ChatLoop, TextModeCallsThroughTheSystemMessage) {
    Chat c;
    c.ai.tools_mode = "text";
    // Free text comes before the fenced block in the same reply; the reader accepts it and the
    // whole text is stored.
    const std::string callText =
        "I will look.\n```tool_call\n{\"name\": \"get_net\", \"arguments\": {\"name\": \"GND\"}}\n```";
    c.server.push(answer(callText));
    c.server.push(answer("GND ties the 555 to ground."));
    const vq::ChatResult r = c.ask("Where does GND go?");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(c.kinds(), "tool_call tool_result text done");
    EXPECT_EQ(c.events[0].toolName, "get_net");
    EXPECT_EQ(c.events[0].args, json({{"name", "GND"}}));
    const json result = vq::executeTool(c.tools, "get_net", "{\"name\":\"GND\"}");
    EXPECT_EQ(c.events[1].result, result);
    // In text mode a result goes back as a user message, so the history has no tool role.
    EXPECT_EQ(c.roles(), "system user assistant user assistant");
    EXPECT_EQ(c.history[0].content, vq::buildSystemPrompt(c.tools)) << "the addendum is never stored";
    EXPECT_EQ(c.history[2].content, callText);
    EXPECT_EQ(c.history[3].content, vq::textToolResultMessage(result));

    for (size_t i = 0; i < 2; ++i) {
        const json body = c.body(i);
        EXPECT_FALSE(body.contains("tools")) << i;
        EXPECT_FALSE(body.contains("tool_choice")) << i;
        // Each request's system message is the stored prompt plus the addendum appended at send
        // time, while the history keeps the prompt alone.
        EXPECT_EQ(body["messages"][0]["content"], c.history[0].content + vq::textModeAddendum()) << i;
    }
    EXPECT_EQ(c.body(1)["messages"][3], json({{"role", "user"}, {"content", vq::textToolResultMessage(result)}}));
}

TEST(ChatLoop, ModeSelection) {
    // In text mode this block is a call; in every other row it is just the text of the answer.
    const std::string block = "```tool_call\n{\"name\":\"get_bom\"}\n```";
    struct Row {
        const char* mode;
        bool enabled;
        bool toolsSent;
        bool addendum;
        const char* why;
    };
    const Row rows[] = {
        {"auto", true, true, false, "auto is native"},
        {"native", true, true, false, "native"},
        {"Text", true, true, false, "only the exact word selects text mode"},
        {"text", true, false, true, "text mode"},
        {"native", false, false, false, "tools off: nothing is offered"},
        {"text", false, false, false, "tools off: no addendum either"},
    };
    // Two replies are queued per row, but only text mode uses the second one.
    for (const Row& row : rows) {
        Chat c;
        c.ai.tools_mode = row.mode;
        c.ai.tools_enabled = row.enabled;
        c.server.push(answer(block));
        c.server.push(answer("The BOM has 9 lines."));
        const vq::ChatResult r = c.ask("BOM?");
        ASSERT_TRUE(r.ok) << row.why << ": " << r.error;
        // The expectation depends on the mode string only, so tools_enabled has no part in whether
        // native tools are used.
        EXPECT_EQ(vq::usesNativeTools(vq::ChatRequest{&c.ai, &c.tools}), std::string(row.mode) != "text") << row.why;
        const json body = c.body(0);
        EXPECT_EQ(body.contains("tools"), row.toolsSent) << row.why;
        // The addendum is detected by the sent system content differing from the stored prompt.
        const bool hasAddendum = body["messages"][0]["content"] != c.history[0].content;
        EXPECT_EQ(hasAddendum, row.addendum) << row.why;
        // Only text mode reads the block as a call; otherwise the block is the answer.
        EXPECT_EQ(c.kinds(), row.addendum ? "tool_call tool_result text done" : "text done") << row.why;
        EXPECT_EQ(c.server.requests().size(), row.addendum ? 2u : 1u) << row.why;
    }
}

TEST(ChatLoop, Failures) {
    // The 600-byte body is longer than the 500-byte cut, so the message must carry only its first
    // 500 bytes.
    const std::string longBody = "<html>" + std::string(600, 'z') + "</html>";
    // The expected message uses jsonParseMessage on the same text, so it follows the parser's own
    // wording.
    const std::string notJson = "{\"choices\": [";
    struct Row {
        std::vector<ScriptedReply> replies;
        std::string expected;  // the whole message
        const char* why;
    };
    // In the row with 400 'i', the expected text is 7 bytes of "{\"id\":\"" plus 293 'i', so the
    // body is cut at 300 bytes.
    const Row rows[] = {
        {{{401, "{\"error\":{\"message\":\"Invalid API key\",\"type\":\"auth\"}}"}},
         "Provider returned HTTP 401: {\"message\":\"Invalid API key\",\"type\":\"auth\"}",
         "an error object is shown as compact JSON"},
        {{{401, "{\"error\":\"invalid api key\"}"}}, "Provider returned HTTP 401: invalid api key",
         "an error string is shown without quotes"},
        {{{500, longBody, "text/html"}}, "Provider returned HTTP 500: " + longBody.substr(0, 500),
         "a body that is not JSON: its first 500 bytes"},
        {{{503, "{\"detail\":\"busy\"}"}}, "Provider returned HTTP 503: {\"detail\":\"busy\"}",
         "JSON without an error member: the body"},
        {{{200, notJson}}, "Bad JSON from provider: " + vqtest::jsonParseMessage(notJson), "invalid JSON"},
        {{{200, "{\"choices\":[]}"}}, "Provider response had no choices: {\"choices\":[]}", "empty choices"},
        {{{200, "{\"choices\":{}}"}}, "Provider response had no choices: {\"choices\":{}}", "empty object"},
        {{{200, "{\"choices\":null}"}}, "Provider response had no choices: {\"choices\":null}", "null choices"},
        {{{200, "[1,2]"}}, "Provider response had no choices: [1,2]", "not an object"},
        {{{200, "{\"id\":\"" + std::string(400, 'i') + "\"}"}},
         "Provider response had no choices: {\"id\":\"" + std::string(300 - 7, 'i'), "the first 300 bytes"},
        {{{200, "{\"choices\":\"many\"}"}}, "Unexpected reply from provider: \"choices\" is not an array.",
         "choices of another type"},
        {{{200, "{\"choices\":[7]}"}}, "Unexpected reply from provider: the first choice is not an object.",
         "a choice that is not an object"},
        {{callsReply(json::array({"call"}))}, "Unexpected reply from provider: a tool call is not an object.",
         "a call that is not an object"},
        {{callsReply(json::array({json{{"id", 5}, {"function", {{"name", "get_bom"}}}}}))},
         "Unexpected reply from provider: a tool call's \"id\" is not a string.", "a numeric id"},
        {{callsReply(json::array({json{{"function", "get_bom"}}}))},
         "Unexpected reply from provider: a tool call's \"function\" is not an object.", "function as text"},
        {{callsReply(json::array({json{{"function", {{"name", 3}}}}}))},
         "Unexpected reply from provider: a tool call's \"name\" is not a string.", "a numeric name"},
        {{callsReply(json::array({json{{"function", {{"name", "get_bom"}, {"arguments", json::object()}}}}}))},
         "Unexpected reply from provider: a tool call's \"arguments\" is not a string.", "arguments as an object"},
    };
    for (const Row& row : rows) {
        Chat c;
        for (const auto& reply : row.replies) c.server.push(reply);
        const vq::ChatResult r = c.ask("Hello?");
        EXPECT_FALSE(r.ok) << row.why;
        EXPECT_EQ(r.error, row.expected) << row.why;
        // A failed run returns no messages, whatever was stored in the history.
        EXPECT_TRUE(r.messages.empty()) << row.why;
        EXPECT_EQ(c.kinds(), "error") << row.why;
        // Guards back() against an empty event list, which the kinds check above would already
        // have reported.
        if (!c.events.empty()) {
            EXPECT_EQ(c.events.back().text, row.expected) << row.why;
        }
        // The system prompt and question are stored before the request is sent, so even a failed
        // run keeps the question at index 1; the size check avoids indexing a short history.
        EXPECT_EQ(c.history.size() >= 2 ? c.history[1].content : "", "Hello?") << "the question stays: " << row.why;
    }
}

TEST(ChatLoop, FailureAfterACallKeepsWhatWasDone) {
    Chat c;
    // The second call has a null id, found only after the first call has already run.
    c.server.push(callsReply(json::array({nativeCall("ok", "list_sheets", "{}"), json{{"id", nullptr}}})));
    const vq::ChatResult r = c.ask("Sheets?");
    EXPECT_EQ(r.error, "Unexpected reply from provider: a tool call's \"id\" is not a string.");
    EXPECT_EQ(c.kinds(), "tool_call tool_result error");
    // The assistant message and the first tool message stay; the failing call adds no tool
    // message.
    EXPECT_EQ(c.roles(), "system user assistant tool");
}

TEST(ChatLoop, TransportFailuresAndNoProvider) {
    {
        Chat c;
        // An empty base URL means no provider: the run ends before any request or history entry.
        c.ai.base_url.clear();
        const vq::ChatResult r = c.ask("Hello?");
        EXPECT_EQ(r.error, "No AI provider configured. Open Settings and pick a provider.");
        EXPECT_EQ(c.kinds(), "error");
        EXPECT_TRUE(c.history.empty()) << "nothing is added without a provider";
        EXPECT_TRUE(c.server.requests().empty());
    }
    {
        Chat c;
        // Nothing listens on this port, so the connection fails; the trailing slash is kept in the
        // URL the message quotes.
        c.ai.base_url = "http://127.0.0.1:" + std::to_string(vqtest::unusedPort()) + "/v1/";
        const vq::ChatResult r = c.ask("Hello?");
        // rfind at position 0 tests for a prefix, leaving the transport's detail in parentheses
        // unchecked.
        EXPECT_EQ(r.error.rfind("Request to " + c.ai.base_url + " failed: request failed (", 0), 0u) << r.error;
        EXPECT_EQ(c.kinds(), "error");
    }
    {
        Chat c;
        c.ai.timeout_sec = 1;
        // The reply is held back by the fourth field; the run must fail in under 5 seconds, so the
        // 1-second setting rather than Chat's 5 seconds has to end the request.
        c.server.push({200, "{}", "application/json", 6000});
        const auto t0 = std::chrono::steady_clock::now();
        const vq::ChatResult r = c.ask("Hello?");
        // duration_cast truncates to whole seconds, so 4.9 seconds counts as 4.
        const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(r.error.rfind("Request to " + c.ai.base_url + " failed: request failed (", 0), 0u) << r.error;
        EXPECT_LT(s, 5) << "the time-out of the settings applies";
    }
}

TEST(ChatLoop, NothingFailsAfterTheErrorEvent) {
    // A caller takes "error" as the end of the run and reports a failure that escapes the run as
    // its end too: were the run to fail after that event (memory running out while the result is
    // built), the caller would end the run twice.
    struct Row {
        std::vector<ScriptedReply> replies;
        bool provider;
        const char* why;
    };
    const Row rows[] = {
        {{}, false, "no provider"},
        {{{500, "{\"error\":\"model not loaded\"}"}}, true, "a failure from the server"},
        {{callsReply(json::array({nativeCall("x", "get_bom", "{}")}))}, true, "the round limit"},
    };
    for (const Row& row : rows) {
        Chat c;
        // One round means the single calls reply in the third row reaches the limit, and its error
        // event comes after the tool events.
        c.ai.max_tool_rounds = 1;
        if (!row.provider) c.ai.base_url.clear();
        for (const auto& reply : row.replies) c.server.push(reply);
        // Created inside the callback at the error event, so failing allocations start only once
        // that event has been delivered.
        std::unique_ptr<vqtest::FailingAllocations> outOfMemory;
        bool thrown = false;
        try {
            vq::AiChat::run(vq::ChatRequest{&c.ai, &c.tools}, c.history, "Hello?", [&](const vq::ChatEvent& e) {
                c.events.push_back(e);
                if (e.kind == "error") outOfMemory = std::make_unique<vqtest::FailingAllocations>();
            });
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        // Released before the checks below, which need to allocate.
        outOfMemory.reset();
        EXPECT_FALSE(thrown) << "the run failed after its \"error\" event: " << row.why;
        ASSERT_FALSE(c.events.empty()) << row.why;
        EXPECT_EQ(c.events.back().kind, "error") << row.why;
    }
}

TEST(ChatLoop, RoundLimit) {
    struct Row {
        int setting;
        int requests;
        const char* why;
    };
    // Settings of 0 or below still allow one round; a positive setting is the number of requests
    // sent.
    const Row rows[] = {
        {0, 1, "0 means one round"},
        {-3, 1, "negative means one round"},
        {2, 2, "the setting itself"},
    };
    for (const Row& row : rows) {
        Chat c;
        c.ai.max_tool_rounds = row.setting;
        // Three call replies, more than any row uses, so every round gets a call and the limit,
        // not the queue, ends the run.
        for (int i = 0; i < 3; ++i) c.server.push(callsReply(json::array({nativeCall("x", "get_bom", "{}")})));
        const vq::ChatResult r = c.ask("BOM?");
        EXPECT_EQ(r.error, "Stopped after " + std::to_string(row.requests) + " tool-call rounds without a final answer.")
            << row.why;
        EXPECT_EQ(static_cast<int>(c.server.requests().size()), row.requests) << row.why;
        EXPECT_EQ(c.events.back().kind, "error") << row.why;
        // Each round adds a tool_call and a tool_result, then one error: 2 rounds give 5 events.
        EXPECT_EQ(c.events.size(), static_cast<size_t>(row.requests) * 2 + 1) << row.why;
    }
}

TEST(ChatLoop, FollowUpQuestionsResendTheConversation) {
    Chat c;
    c.server.push(callsReply(json::array({nativeCall("c1", "list_sheets", "")})));
    c.server.push(answer("One sheet."));
    ASSERT_TRUE(c.ask("Sheets?").ok);
    const std::string systemPrompt = c.history[0].content;
    // A freshly built prompt would now say no schematic is open; last[0] shows the stored prompt
    // is sent again instead.
    c.tools.schematic = nullptr;  // a later change of design keeps the prompt the run started with
    // The failed run stores its question but no answer, so the next request carries two user
    // messages in a row.
    c.server.push({500, "down"});
    EXPECT_FALSE(c.ask("And parts?").ok);
    c.server.push(answer("Nine parts."));
    ASSERT_TRUE(c.ask("Parts, again?").ok);

    EXPECT_EQ(c.roles(), "system user assistant tool assistant user user assistant");
    const json last = c.body(3)["messages"];
    // Seven messages: system, "Sheets?", the calls, the tool result, "One sheet.", then both later
    // questions.
    ASSERT_EQ(last.size(), 7u);
    EXPECT_EQ(last[0]["content"], systemPrompt);
    EXPECT_EQ(last[1]["content"], "Sheets?");
    EXPECT_EQ(last[3]["role"], "tool");
    EXPECT_EQ(last[4]["content"], "One sheet.");
    EXPECT_EQ(last[5]["content"], "And parts?") << "the failed question is sent again";
    EXPECT_EQ(last[6]["content"], "Parts, again?");

    // An empty question adds nothing and lets the model go on.
    c.server.push(answer("Anything else?"));
    ASSERT_TRUE(c.ask("").ok);
    // The eight messages of the history are sent with no new user message added.
    EXPECT_EQ(c.body(4)["messages"].size(), 8u);
}

TEST(ChatLoop, QuickAsk) {
    HttpTestServer server;
    vq::AiSettings ai;
    // No "/v1" here, so the target is "/chat/completions" directly under the base URL.
    ai.base_url = server.baseUrl();
    ai.timeout_sec = 5;
    vq::ToolContext tools;
    server.push(answer("Yes."));
    EXPECT_EQ(vq::AiChat::quickAsk(ai, tools, "Be terse.", "Open?"), "Yes.");
    server.push({500, "down"});
    // A server failure gives an empty string rather than an error message.
    EXPECT_EQ(vq::AiChat::quickAsk(ai, tools, "Be terse.", "Open?"), "");
    const auto got = server.requests();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].target, "/chat/completions");
    EXPECT_EQ(got[0].header("Authorization"), "") << "no key, no header";
    const json body = json::parse(got[0].body);
    // The model is left unset in these settings and is sent as "default".
    EXPECT_EQ(body["model"], "default");
    EXPECT_EQ(body["messages"], json::array({{{"role", "system"}, {"content", "Be terse."}},
                                             {{"role", "user"}, {"content", "Open?"}}}));
}

// A tool message sends tool_call_id and no name; non-empty calls send null content; an empty call
// array is dropped and the content sent as it is.
TEST(ChatLoop, WireFormOfMessages) {
    vq::ChatMessage tool{"tool", "{\"n\":1}", "call_9", "get_bom", nullptr};
    vq::ChatMessage withCalls{"assistant", "", "", "", json::array({nativeCall("c", "get_bom", "{}")})};
    vq::ChatMessage emptyCalls{"assistant", "", "", "", json::array()};
    vq::ChatMessage user{"user", "hi", "", "stray", nullptr};
    EXPECT_EQ(vq::messageToJson(tool), json({{"role", "tool"}, {"tool_call_id", "call_9"}, {"content", "{\"n\":1}"}}));
    EXPECT_EQ(vq::messageToJson(withCalls),
              json({{"role", "assistant"}, {"content", nullptr}, {"tool_calls", withCalls.toolCalls}}));
    EXPECT_EQ(vq::messageToJson(emptyCalls), json({{"role", "assistant"}, {"content", ""}}));
    EXPECT_EQ(vq::messageToJson(user), json({{"role", "user"}, {"content", "hi"}})) << "name is never sent";

    vq::AiSettings ai;
    const vq::ChatRequest req{&ai, nullptr};
    // All three trailing slashes are removed before "/chat/completions" is added.
    ai.base_url = "http://h:1/v1///";
    EXPECT_EQ(vq::chatCompletionsUrl(req), "http://h:1/v1/chat/completions");
    // Without a key no header line is produced at all.
    EXPECT_TRUE(vq::authHeaders(req).empty());
    ai.api_key = "k";
    EXPECT_EQ(vq::authHeaders(req), std::vector<std::string>{"Authorization: Bearer k"});
}

}  // namespace

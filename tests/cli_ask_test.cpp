// --ask run as the built program (the Windows one under Wine) against a chat-completions test
// server on 127.0.0.1, with VELLOQUIN_SETTINGS naming a settings file in a temporary folder.
#include "http_test_server.h"
#include "run_process.h"
#include "sample.h"
#include "temp_files.h"
#include "tools.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;
using vqtest::ScriptedReply;

// The program under test, taken from the VQ_CLI_EXE build definition.
const std::string kExe = VQ_CLI_EXE;
// A distinctive key, so that its absence can be checked by searching stdout and stderr.
const char kKey[] = "sk-cli-secret-0815";

// A 200 reply whose one choice is an assistant message with null content and the given tool_calls.
// This drives another round after the tools run.
ScriptedReply callsReply(const json& calls) {
    const json message = {{"role", "assistant"}, {"content", nullptr}, {"tool_calls", calls}};
    return {200, json{{"choices", json::array({json{{"message", message}}})}}.dump()};
}
// A 200 reply with plain content. The test expects this text printed last, after every tool line.
ScriptedReply answer(const std::string& text) {
    const json message = {{"role", "assistant"}, {"content", text}};
    return {200, json{{"choices", json::array({json{{"message", message}}})}}.dump()};
}
// arguments is a raw JSON string that is passed as written. The expected output shows it printed
// compactly, and an empty string printed as {}.
json call(const std::string& id, const std::string& name, const std::string& arguments) {
    return {{"id", id}, {"type", "function"}, {"function", {{"name", name}, {"arguments", arguments}}}};
}

/// A settings file holding `ai` as its "ai" section, named by VELLOQUIN_SETTINGS for the test.
class CliAsk : public ::testing::Test {
protected:
    // Members initialise in declaration order, so tmp exists before settingsFile is derived from
    // it, and env can then name settingsFile.
    vqtest::TempFolder tmp{"ask"};
    const std::string settingsFile = tmp / "settings.json";
    vqtest::ScopedEnv env{"VELLOQUIN_SETTINGS", settingsFile};
    vqtest::HttpTestServer server;

    // An ASSERT in a void helper returns only from the helper, not from the test.
    void writeAi(const json& ai) { ASSERT_TRUE(vqtest::writeBytes(settingsFile, json{{"ai", ai}}.dump(2))); }
    // The trailing "/v1/" must still yield requests at "/v1/chat/completions", with no doubled
    // slash.
    json serverAi() const {
        return {{"base_url", server.baseUrl() + "/v1/"}, {"api_key", kKey}, {"model", "m"}, {"timeout_sec", 5}};
    }
};

/// The view line that --ask prints for highlight_net of `name` on the sample.
std::string highlightLine(const std::string& name) {
    // Builds the expected view line in this process by running the same tool on the built-in
    // sample, so net numbers are not hard-coded; the format here must match what the program
    // prints.
    vq::ToolContext ctx;
    ctx.schematic = vq::loadBuiltInSample();
    std::string line;
    ctx.onView = [&line](const vq::ViewCommand& v) {
        line = "  [view: " + v.action;
        for (int n : v.nets) line += " net#" + std::to_string(n);
        line += "]\n";
    };
    // The tool's return value is ignored; only the onView callback matters.
    vq::executeTool(ctx, "highlight_net", json{{"name", name}}.dump());
    return line;
}

TEST_F(CliAsk, TwoCallsAViewAndTheAnswer) {
    writeAi(serverAi());
    // The space in the first call's arguments checks that the printed form is compacted.
    server.push(callsReply(json::array({call("1", "get_net", "{\"name\": \"GND\"}"),
                                        call("2", "highlight_net", "{\"name\":\"GND\"}")})));
    server.push(answer("GND is the common return of the 555 and the LED."));
    const auto res = vqtest::runProcess(kExe, {"--ask", "sample", "Where does GND go?"});
    EXPECT_EQ(res.exitCode, 0) << res.err;
    const std::string view = highlightLine("GND");
    // Makes sure the sample has a GND net, so the expected line carries at least one net number.
    ASSERT_NE(view.find(" net#"), std::string::npos) << view;
    // get_net prints only its calling line. The view line follows highlight_net's calling line and
    // comes before the answer.
    EXPECT_EQ(res.out,
              "  [calling get_net({\"name\":\"GND\"})]\n"
              "  [calling highlight_net({\"name\":\"GND\"})]\n" +
                  view + "GND is the common return of the 555 and the LED.\n");
    EXPECT_EQ(res.err, "");

    const auto got = server.requests();
    // One request per round: the tool-call round and the answer round.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].target, "/v1/chat/completions");
    EXPECT_EQ(got[0].header("Authorization"), std::string("Bearer ") + kKey);
    const json first = json::parse(got[0].body);
    // messages[0] is the system prompt and messages[1] is the user's question.
    EXPECT_EQ(first["messages"][1]["content"], "Where does GND go?");
    EXPECT_NE(first["messages"][0]["content"].get<std::string>().find("Current schematic:\n"), std::string::npos)
        << "the sample's summary is in the system prompt";
    EXPECT_EQ(res.out.find(kKey), std::string::npos);
    EXPECT_EQ(res.err.find(kKey), std::string::npos);
}

TEST_F(CliAsk, SheetViewsAndAFailedRound) {
    writeAi(serverAi());
    // clear_highlight gets an empty arguments string, which is expected to print as {}.
    server.push(callsReply(json::array({call("1", "goto_sheet", "{\"sheet\":\"0\"}"), call("2", "clear_highlight", "")})));
    // The second round fails, and the body's "error" text is expected in the message.
    server.push({401, "{\"error\":\"invalid api key\"}"});
    const auto res = vqtest::runProcess(kExe, {"--ask", "sample", "Show the root sheet"});
    EXPECT_EQ(res.exitCode, 1);
    // Views from the first round are still printed before the failure ends the run.
    EXPECT_EQ(res.out,
              "  [calling goto_sheet({\"sheet\":\"0\"})]\n"
              "  [view: goto_sheet]\n"
              "  [calling clear_highlight({})]\n"
              "  [view: clear_highlight]\n");
    EXPECT_EQ(res.err, "Error: Provider returned HTTP 401: invalid api key\n");
}

TEST_F(CliAsk, NoProviderNoLoadNoServer) {
    // An empty base_url counts as no provider configured, and nothing goes to stdout.
    writeAi({{"base_url", ""}});
    auto res = vqtest::runProcess(kExe, {"--ask", "sample", "Hello?"});
    EXPECT_EQ(res.exitCode, 1);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "No AI provider configured. Run: " + kExe + " --set ai.provider ollama\n");

    writeAi(serverAi());
    // A path in the temporary folder that is never created.
    const std::string missing = tmp / "missing.kicad_sch";
    res = vqtest::runProcess(kExe, {"--ask", missing, "Hello?"});
    EXPECT_EQ(res.exitCode, 1);
    EXPECT_EQ(res.err, "Error: Cannot read file: " + missing + "\n");

    // A refused connection is a failed run.
    writeAi({{"base_url", "http://127.0.0.1:" + std::to_string(vqtest::unusedPort())}, {"timeout_sec", 5}});
    res = vqtest::runProcess(kExe, {"--ask", "sample", "Hello?"});
    EXPECT_EQ(res.exitCode, 1);
    // Only the prefix of the connection error is fixed.
    EXPECT_EQ(res.err.rfind("Error: Request to http://127.0.0.1:", 0), 0u) << res.err;
    // None of the three runs reaches the test server. The first has no provider, the second fails
    // while loading, and the third targets an unused port.
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace

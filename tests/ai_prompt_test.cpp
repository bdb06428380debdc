/*
 * Checks the system prompt builder, the text-mode addendum and the text-mode tool-call reader
 * against exact expected strings. The prompt tests fix the order of its parts: the fixed intro,
 * then any extra text from the settings, then either a line saying no schematic is open or a
 * summary of the open design. The addendum is checked as a fixed convention text followed by one
 * line per tool definition. The reader is checked three ways: on a table of hand-picked replies,
 * against a regular expression on random short replies, and on replies millions of bytes long.
 */
#include "ai_prompt.h"

#include "json_text.h"
#include "sample.h"
#include "summary.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

namespace {

// Every row compares the whole prompt, so any change of wording in the builder's intro must be
// made here too, byte for byte.
const std::string kIntro =
    "You are the built-in AI assistant inside Velloquin Studio, a schematic viewer. You can see the currently open "
    "schematic through tool calls: list and inspect components, nets, and power rails; trace the electrical path "
    "between two points; run electrical rule checks; search; and highlight nets or components so the user can see "
    "what you're talking about on screen. When you explain where a signal goes, call highlight_net so the user sees "
    "it light up. When you point at a specific part, call highlight_component. Prefer calling a tool over guessing "
    "\xE2\x80\x94 the schematic data is ground truth, your prior knowledge of common circuits is not. Give concise, "
    "concrete answers that cite reference designators, pin numbers, and net names exactly as the schematic has "
    "them.";

TEST(SystemPrompt, PartsInOrder) {
    const auto sample = vq::loadBuiltInSample();
    vq::Settings noSummary;
    noSummary.ai.include_summary = false;
    vq::Settings extra;
    // The two trailing line feeds are kept, so together with the separator before the summary four
    // line feeds come before "Current schematic:".
    extra.ai.extra_system_prompt = "Answer in French.\n\n";
    // Passed on to summaryText, so the expected summary lists 3 items.
    extra.ai.summary_items = 3;
    vq::Settings extraOnly;
    extraOnly.ai.extra_system_prompt = "Be brief.";

    struct Row {
        std::shared_ptr<vq::Schematic> schematic;
        const vq::Settings* settings;
        std::string expected;
        const char* why;
    };
    // A missing settings pointer is treated like a summary that is not wanted, while the "no
    // schematic" line appears whenever nothing is open, with or without settings.
    const Row rows[] = {
        {nullptr, nullptr, kIntro + "\n\nNo schematic is currently open.", "nothing open, no settings"},
        {nullptr, &extraOnly, kIntro + "\n\nBe brief.\n\nNo schematic is currently open.", "the extra text first"},
        {sample, &noSummary, kIntro, "a design but no summary wanted: the fixed text alone"},
        {sample, nullptr, kIntro, "no settings: no summary either"},
        {sample, &extra,
         kIntro + "\n\nAnswer in French.\n\n\n\nCurrent schematic:\n" + vq::summaryText(*sample, 3),
         "the extra text unchanged, its own line feeds kept, then the summary of summary_items"},
    };
    for (const Row& r : rows) {
        // A fresh context per row, so a schematic or settings pointer from one row cannot leak
        // into the next.
        vq::ToolContext ctx;
        ctx.schematic = r.schematic;
        ctx.settings = r.settings;
        EXPECT_EQ(vq::buildSystemPrompt(ctx), r.expected) << r.why;
    }
}

TEST(SystemPrompt, TextModeAddendumListsEveryToolWithItsSchema) {
    const std::string addendum = vq::textModeAddendum();
    const std::string convention =
        "\n\nYou do not have native function calling. Instead, when you need to call a tool, output ONLY a fenced "
        "block exactly like:\n```tool_call\n{\"name\": \"tool_name\", \"arguments\": {...}}\n```\nNothing else in "
        "that message \xE2\x80\x94 no other text before or after the block. Wait for the result (given back to you "
        "as a user message starting with TOOL_RESULT:) before continuing. When you have enough information, answer "
        "normally in plain text with no tool_call block.\n\nAvailable tools:\n";
    // The convention ends with "Available tools:\n", so everything after it must be the tool lines
    // and nothing else.
    ASSERT_EQ(addendum.substr(0, convention.size()), convention);

    std::string expectedLines;
    // Each line has the form "- name: description Parameters (JSON schema): " plus the compact
    // schema, in the order toolDefinitions returns them.
    for (const vq::ToolDef& d : vq::toolDefinitions())
        expectedLines += "- " + d.name + ": " + d.description + " Parameters (JSON schema): " + vq::jsonText(d.parameters) +
                         "\n";
    EXPECT_EQ(addendum.substr(convention.size()), expectedLines);
    // The schema keys appear sorted (properties, required, type), as jsonText writes them.
    EXPECT_NE(addendum.find("- get_bom: Get the bill of materials: components grouped by value+footprint with their "
                            "reference designators and quantities. Parameters (JSON schema): "
                            "{\"properties\":{},\"required\":[],\"type\":\"object\"}\n"),
              std::string::npos);
    EXPECT_NE(addendum.find("(default false \xE2\x80\x94 most questions mean passives only)"), std::string::npos)
        << "non-ASCII text stays UTF-8, not \\u escapes";
}

TEST(TextToolCall, ReadingAReply) {
    struct Row {
        std::string content;
        bool isCall;
        std::string name;
        std::string args;
        const char* why;
    };
    const Row rows[] = {
        {"```tool_call\n{\"name\": \"get_net\", \"arguments\": {\"name\": \"GND\", \"detail\": \"minimal\"}}\n```", true,
         "get_net", "{\"detail\":\"minimal\",\"name\":\"GND\"}", "the convention itself; arguments come out compact"},
        {"Let me check.\n```tool_call\n{\"name\":\"list_nets\"}\n```\nOne moment.", true, "list_nets", "{}",
         "text before and after is allowed; no arguments gives {}"},
        {"```tool_call\n{\"name\":\"get_net\",\"arguments\":\"{\\\"name\\\":\\\"GND\\\"}\"}\n```", true, "get_net",
         "\"{\\\"name\\\":\\\"GND\\\"}\"", "arguments given as a JSON string stay a JSON string"},
        {"```tool_call\n{\"name\":\"search\",\"arguments\":{\"query\":\"\xCE\xA9\"}}```", true, "search",
         "{\"query\":\"\xCE\xA9\"}", "non-ASCII arguments stay UTF-8; the closing fence may follow directly"},
        {"```tool_call \t\r\n\n  {\"name\":\"get_bom\",\"arguments\":[1]}\n```", true, "get_bom", "[1]",
         "white space and a blank line after the fence line; arguments of any type"},
        {"```tool_call {\"name\":\"get_bom\"}```", false, "", "", "no line feed after the fence"},
        {"```tool_call\n{\"arguments\":{}}\n```", false, "", "", "no name"},
        {"```tool_call\n{\"name\":7}\n```", false, "", "", "a name that is not a string"},
        {"```tool_call\n[\"get_bom\"]\n```", false, "", "", "not an object"},
        {"```tool_call\n{\"name\":\"get_bom\" // the BOM\n}\n```", false, "", "", "strict JSON: no comments"},
        {"```tool_call\n{\"name\":\"get_bom\"}\n", false, "", "", "no closing fence"},
        {"```tool_call\n{broken}\n```\n```tool_call\n{\"name\":\"get_bom\"}\n```", false, "", "",
         "only the first block counts, even when it is broken"},
        {"```tool_call\n{\"name\":\"list_sheets\"}\n```\n```tool_call\n{\"name\":\"get_bom\"}\n```", true,
         "list_sheets", "{}", "a second block is never run"},
        {"```tool_call```tool_call\n{\"name\":\"get_bom\"}\n```", true, "get_bom", "{}",
         "a fence without its line feed is passed over for the next"},
        {"```python\nprint(1)\n```", false, "", "", "another fenced block"},
        {"", false, "", "", "empty reply"},
    };
    for (const Row& r : rows) {
        // Both fields start as "untouched", so the check below can prove that a failed read leaves
        // the output as it was.
        vq::TextToolCall call{"untouched", "untouched"};
        EXPECT_EQ(vq::readTextToolCall(r.content, call), r.isCall) << r.why;
        if (r.isCall) {
            EXPECT_EQ(call.name, r.name) << r.why;
            EXPECT_EQ(call.argumentText, r.args) << r.why;
        } else {
            EXPECT_EQ(call.name, "untouched") << r.why;
        }
    }
    // The result is prefixed with "TOOL_RESULT: " and written as compact JSON with sorted keys.
    EXPECT_EQ(vq::textToolResultMessage({{"count", 2}, {"name", "GND"}}), "TOOL_RESULT: {\"count\":2,\"name\":\"GND\"}");
}

// The reader does by hand what the pattern ```tool_call\s*\n([\s\S]*?)``` does (a regex engine
// overflows its stack on long replies). On short random replies the pattern is the reference.
TEST(TextToolCall, AgreesWithThePatternOnRandomReplies) {
    // The lazy group captures from just after the fence line's line feed up to the first closing
    // fence, which is why only the first block counts.
    const std::regex pattern("```tool_call\\s*\\n([\\s\\S]*?)```");
    // The pieces mix whole and partial fences, white space, valid and broken JSON, so random joins
    // reach fences without line feeds, unclosed blocks and stray backticks.
    const std::vector<std::string> pieces = {"```tool_call", "```", "`", "\n", " ", "\t", "\r",
                                             "{\"name\":\"a\"}", "{\"name\":\"b\",\"arguments\":1}", "x", "{"};
    // A fixed seed makes the 20000 replies the same on every run, so a failure can be reproduced.
    std::mt19937 rng(20261214);
    for (int i = 0; i < 20000; ++i) {
        std::string content;
        // Each reply joins 0 to 11 pieces; zero pieces gives the empty reply.
        const int n = static_cast<int>(rng() % 12);
        for (int k = 0; k < n; ++k) content += pieces[rng() % pieces.size()];
        vq::TextToolCall expected, got;
        bool expectCall = false;
        std::smatch m;
        if (std::regex_search(content, m, pattern)) {
            // Parsing with exceptions turned off yields a discarded value on bad JSON, which is
            // not an object and so gives no call.
            const nlohmann::json v = nlohmann::json::parse(m[1].str(), nullptr, false);
            if (v.is_object() && v.contains("name") && v["name"].is_string()) {
                expectCall = true;
                expected.name = v["name"].get<std::string>();
                // With no arguments member the reference uses "{}", as the reader does.
                expected.argumentText = v.contains("arguments") ? vq::jsonText(v["arguments"]) : "{}";
            }
        }
        // PrintToString shows the reply with its control characters escaped, so a failing case can
        // be read in the log.
        ASSERT_EQ(vq::readTextToolCall(content, got), expectCall) << testing::PrintToString(content);
        EXPECT_EQ(got.name, expected.name) << testing::PrintToString(content);
        EXPECT_EQ(got.argumentText, expected.argumentText) << testing::PrintToString(content);
    }
}

TEST(TextToolCall, LongRepliesDoNotOverflowTheStack) {
    const std::string filler(3000000, 'x');
    vq::TextToolCall call;
    // An unclosed block followed by three million bytes must come back false without the deep
    // recursion a regex engine would need.
    EXPECT_FALSE(vq::readTextToolCall("```tool_call\n" + filler, call)) << "an unclosed block";
    // The 100000 spaces end up inside the captured text before the closing fence; the JSON parse
    // skips them as white space, so the call is still read.
    EXPECT_TRUE(vq::readTextToolCall(filler + "```tool_call\n{\"name\":\"get_bom\"}" + std::string(100000, ' ') + "```",
                                     call));
    EXPECT_EQ(call.name, "get_bom");
}

}  // namespace

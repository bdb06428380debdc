// The chat panel without windows: chat events and view commands as UI messages,
// a whole question run by the worker against a local chat-completions server and
// handed to the main window's message handling, and changes made while a question
// runs reaching the assistant only after it has ended.
#include "gui/chat_panel.h"

#include "../failing_allocations.h"
#include "../http_test_server.h"
#include "gui/main_window.h"
#include "gui/win_ui.h"
#include "loader.h"
#include "sample.h"

#include <gtest/gtest.h>

#include <thread>

namespace vq {
namespace {

using nlohmann::json;
using vqtest::HttpTestServer;
using vqtest::ScriptedReply;

// A 200 reply in chat-completions form: one choice, at index 0, carrying the given message.
ScriptedReply messageReply(const json& message) {
    return {200, json{{"id", "r"}, {"choices", json::array({json{{"index", 0}, {"message", message}}})}}.dump()};
}
// A final answer: assistant text and no tool calls.
ScriptedReply answer(const std::string& text) { return messageReply({{"role", "assistant"}, {"content", text}}); }
// A request to call one function, with id "c1". Its arguments are a JSON text, not an object, and
// content is null as when a model only calls tools.
ScriptedReply callReply(const std::string& name, const std::string& arguments) {
    const json call = {{"id", "c1"}, {"type", "function"}, {"function", {{"name", name}, {"arguments", arguments}}}};
    return messageReply({{"role", "assistant"}, {"content", nullptr}, {"tool_calls", json::array({call})}});
}

TEST(ChatPanel, EventsBecomeUiMessages) {
    struct Row {
        ChatEvent ev;
        const char* kind;  // nullptr: nothing is posted
        std::string text;
        const char* why;
    };
    // The text of a tool call is "calling name(arguments)", with the arguments dumped compact.
    // nlohmann::json keeps object keys sorted, which puts "detail" before "name"; null arguments
    // print as null.
    const Row rows[] = {
        {{"text", "R1 sets the rate.", "", nullptr, nullptr}, "text", "R1 sets the rate.", "the answer"},
        {{"error", "Request failed", "", nullptr, nullptr}, "error", "Request failed", "a failed run"},
        {{"tool_call", "", "get_net", json{{"name", "VCC"}, {"detail", "verbose"}}, nullptr}, "tool",
         "calling get_net({\"detail\":\"verbose\",\"name\":\"VCC\"})", "compact JSON, keys sorted"},
        {{"tool_call", "", "search", json{{"query", "10k\u03a9"}}, nullptr}, "tool",
         "calling search({\"query\":\"10k\u03a9\"})", "non-ASCII kept as UTF-8, not escaped"},
        {{"tool_call", "", "list_sheets", nullptr, nullptr}, "tool", "calling list_sheets(null)",
         "arguments as the loop gave them"},
        {{"done", "", "", nullptr, nullptr}, "done", "", "the run ended"},
        {{"tool_result", "", "get_net", nullptr, json{{"name", "VCC"}}}, nullptr, "", "results do not show"},
        {{"progress", "x", "", nullptr, nullptr}, nullptr, "", "unknown kinds post nothing"},
    };
    for (const Row& r : rows) {
        // Empties what earlier tests left, so got holds only this event's posts.
        takeUiQueue();
        // 7 stands for the question number and must travel with each message.
        onChatEvent(r.ev, 7);
        const std::deque<UiMsg> got = takeUiQueue();
        if (!r.kind) {
            EXPECT_TRUE(got.empty()) << r.why;
            continue;
        }
        ASSERT_EQ(got.size(), 1u) << r.why;
        EXPECT_EQ(got[0].kind, r.kind) << r.why;
        EXPECT_EQ(got[0].text, r.text) << r.why;
        // Chat events carry only kind, text and question: no view action, nets, components or
        // sheet.
        EXPECT_TRUE(got[0].action.empty() && got[0].nets.empty() && got[0].components.empty()) << r.why;
        EXPECT_EQ(got[0].sheet, -1) << r.why;
        EXPECT_EQ(got[0].question, 7u) << r.why << ": the question's number goes with it";
    }

    ViewCommand cmd;
    cmd.action = "goto_sheet";
    cmd.sheet = 2;
    cmd.nets = {4};
    // A view command becomes one "view" message carrying its action, sheet and nets, with no text.
    onViewCommand(cmd);
    const std::deque<UiMsg> view = takeUiQueue();
    ASSERT_EQ(view.size(), 1u);
    EXPECT_EQ(view[0].kind, "view");
    EXPECT_EQ(view[0].action, "goto_sheet");
    EXPECT_EQ(view[0].sheet, 2);
    EXPECT_EQ(view[0].nets, std::vector<int>{4});
    EXPECT_TRUE(view[0].text.empty());
}

/// An App without windows over the built-in sample, idle.
struct SampleApp {
    App app;
    SampleApp() {
        // The tools read the App's own settings, and this must be set before the load below hands
        // them a schematic.
        app.tools.settings = &app.settings;
        setupAiViewCallback(app);
        // Loaded while idle, so both the viewer and the tools get the sample at once.
        onSchematicLoaded(app, loadBuiltInSample(), kSamplePath);
    }
    /// Runs one question on a worker thread as Send does, then handles what it posted.
    std::deque<UiMsg> ask(const std::string& question) {
        // Busy is set before the worker starts, as Send does; only the worker's "done" or "error"
        // clears it.
        app.busy = true;
        // The question counter is bumped first, so every message of this run carries the new
        // number.
        std::thread worker(chatWorker, &app, question, ++app.question);
        // Joining before taking the queue makes the run synchronous: all of its posts are there.
        worker.join();
        std::deque<UiMsg> got = takeUiQueue();
        // Handled as the main window would, which applies view commands and ends the question.
        for (const UiMsg& m : got) handleUiMsg(app, m);
        return got;
    }
};

std::vector<std::string> kindsOf(const std::deque<UiMsg>& msgs) {
    std::vector<std::string> kinds;
    for (const UiMsg& m : msgs) kinds.push_back(m.kind);
    return kinds;
}

TEST(ChatPanel, WorkerAnswersAndHighlightsThroughTheQueue) {
    takeUiQueue();
    HttpTestServer server;
    ASSERT_NE(server.port(), 0);
    SampleApp a;
    // Points the assistant at the local server, which answers with the pushed replies in order.
    a.app.settings.ai.base_url = server.baseUrl();
    // The first question takes two requests: one returning the tool call, one returning the answer
    // after the tool's result.
    server.push(callReply("highlight_net", "{\"name\":\"GND\"}"));
    server.push(answer("GND is highlighted."));

    const std::deque<UiMsg> first = a.ask("Where is GND?");
    // Order of posts: the tool call, its view command, the answer, then the end.
    EXPECT_EQ(kindsOf(first), (std::vector<std::string>{"tool", "view", "text", "done"}));
    EXPECT_EQ(first[0].text, "calling highlight_net({\"name\":\"GND\"})");
    EXPECT_EQ(first[1].action, "highlight_net");
    EXPECT_EQ(first[2].text, "GND is highlighted.");
    ASSERT_EQ(a.app.highlight.nets.size(), 1u) << "the view message reached the highlight";
    EXPECT_EQ(a.app.schematic->nets[static_cast<size_t>(*a.app.highlight.nets.begin())].name, "GND");
    EXPECT_FALSE(a.app.busy) << "\"done\" ends the question";
    EXPECT_EQ(first.back().question, a.app.question);

    // The second question continues the conversation; a failure ends it too.
    server.push({500, "{\"error\":{\"message\":\"model not loaded\"}}"});
    const std::deque<UiMsg> second = a.ask("And VCC?");
    EXPECT_EQ(kindsOf(second), (std::vector<std::string>{"error"}));
    EXPECT_NE(second[0].text.find("model not loaded"), std::string::npos) << second[0].text;
    EXPECT_FALSE(a.app.busy) << "\"error\" ends the question";
    const std::vector<vqtest::ReceivedRequest> requests = server.requests();
    // Two requests from the first question and one from the second, whose 500 ends it at once.
    ASSERT_EQ(requests.size(), 3u);
    // The third request's body holds the earlier answer and the new question: the conversation is
    // kept between questions.
    EXPECT_NE(requests[2].body.find("GND is highlighted."), std::string::npos) << "the model sees the first answer";
    EXPECT_NE(requests[2].body.find("And VCC?"), std::string::npos);
}

TEST(ChatPanel, ChangesWhileAQuestionRunsWaitForItsEnd) {
    takeUiQueue();
    SampleApp a;
    const std::shared_ptr<Schematic> first = a.app.schematic;
    // Marked busy with no worker, which is enough for loads and settings to be held back.
    a.app.busy = true;  // a question is running

    const std::shared_ptr<Schematic> second = loadBuiltInSample();
    onSchematicLoaded(a.app, second, "other.kicad_sch");
    EXPECT_EQ(a.app.schematic, second) << "the viewer shows the new design at once";
    EXPECT_EQ(a.app.tools.schematic, first) << "the running question keeps its design";

    Settings changed = a.app.settings;
    changed.theme = "paper";
    changed.ai.model = "other-model";
    // While busy, applySettings returns false and keeps the new settings as pending.
    EXPECT_FALSE(applySettings(a.app, changed));
    EXPECT_EQ(a.app.settings.theme, "dark");
    // latestSettings returns the pending settings when there are any.
    EXPECT_EQ(latestSettings(a.app).ai.model, "other-model") << "the dialog shows what it saved";
    // Recording the load in the recent list goes into the pending settings, not the applied ones.
    onSchematicLoaded(a.app, second, "third.kicad_sch");
    EXPECT_EQ(latestSettings(a.app).recent.front(), "third.kicad_sch") << "a load meanwhile is not lost";

    UiMsg error;
    error.kind = "error";
    error.text = "timed out";
    // Any end of the running question, here an "error", applies the held design and settings and
    // drops the pending copy.
    handleUiMsg(a.app, error);
    EXPECT_FALSE(a.app.busy);
    EXPECT_EQ(a.app.tools.schematic, second);
    EXPECT_EQ(a.app.settings.theme, "paper");
    EXPECT_EQ(a.app.settings.ai.model, "other-model");
    EXPECT_EQ(a.app.settings.recent.front(), "third.kicad_sch");
    EXPECT_FALSE(a.app.pendingSettings);

    // Idle, the settings apply at once and return true; a default Settings has theme "dark".
    EXPECT_TRUE(applySettings(a.app, Settings())) << "idle: taken at once";
    EXPECT_EQ(a.app.settings.theme, "dark");
}

/// The assistant page's windows, message-only (no display needed), given to an App.
struct PanelWindows {
    App& app;
    explicit PanelWindows(App& a) : app(a) {
        app.transcript = make(L"EDIT", ES_MULTILINE);
        app.input = make(L"EDIT", 0);
        app.sendButton = make(L"BUTTON", BS_PUSHBUTTON);
    }
    ~PanelWindows() {
        // Handles are nulled as well as destroyed, so the App never keeps a destroyed window.
        for (HWND* w : {&app.transcript, &app.input, &app.sendButton}) {
            if (*w) DestroyWindow(*w);
            *w = nullptr;
        }
    }
    static HWND make(const wchar_t* cls, DWORD style) {
        return CreateWindowExW(0, cls, L"", WS_CHILD | style, 0, 0, 100, 20, HWND_MESSAGE, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    }
};

TEST(ChatPanel, OnlyTheRunningQuestionsEndEndsIt) {
    takeUiQueue();
    SampleApp a;
    App& app = a.app;
    PanelWindows windows(app);
    ASSERT_TRUE(app.transcript && app.input && app.sendButton);
    const std::shared_ptr<Schematic> first = app.tools.schematic;
    // Question 1 has ended; question 2 runs, with Send and the input line disabled.
    app.question = 2;
    app.busy = true;
    EnableWindow(app.sendButton, FALSE);
    EnableWindow(app.input, FALSE);
    const std::shared_ptr<Schematic> second = loadBuiltInSample();
    onSchematicLoaded(app, second, "other.kicad_sch");
    Settings changed = app.settings;
    changed.ai.model = "other-model";
    EXPECT_FALSE(applySettings(app, changed));
    const std::string transcript = getWindowTextUtf8(app.transcript);

    // Each message tagged with question 1 must change nothing: not busy, the controls, the held
    // changes or the transcript.
    for (const char* kind : {"done", "error"}) {
        UiMsg stale;
        stale.kind = kind;
        stale.text = kOutOfMemory;
        stale.question = 1;
        handleUiMsg(app, stale);
        EXPECT_TRUE(app.busy) << "a \"" << kind << "\" of the earlier question leaves the running one alone";
        EXPECT_FALSE(IsWindowEnabled(app.sendButton)) << kind;
        EXPECT_FALSE(IsWindowEnabled(app.input)) << kind;
        EXPECT_TRUE(app.tools.schematic == first) << kind << ": the running question keeps its design";
        EXPECT_NE(app.settings.ai.model, "other-model") << kind << ": and its settings";
        EXPECT_EQ(getWindowTextUtf8(app.transcript), transcript) << kind << ": an ended question says no more";
    }
    UiMsg done;
    done.kind = "done";
    done.question = 2;
    // Only a "done" tagged with the running number 2 ends it, enables the controls and applies
    // what was held.
    handleUiMsg(app, done);
    EXPECT_FALSE(app.busy);
    EXPECT_TRUE(IsWindowEnabled(app.sendButton));
    EXPECT_TRUE(IsWindowEnabled(app.input));
    EXPECT_TRUE(app.tools.schematic == second);
    EXPECT_EQ(app.settings.ai.model, "other-model");
}

TEST(ChatPanel, AWorkerOutOfMemoryEndsItsQuestionEvenWithoutAMessage) {
    // Not even the worker's "error" could be queued: the window message names the question.
    takeUiQueue();
    SampleApp a;
    App& app = a.app;
    PanelWindows windows(app);
    app.question = 3;
    app.busy = true;
    EnableWindow(app.sendButton, FALSE);
    const std::string transcript = getWindowTextUtf8(app.transcript);
    // mainWndProc reaches the App only through g_app. It is reset below, so no later test sees a
    // pointer to this local App.
    g_app = &app;
    // The lParam of kMsgUiQueue names a question. 0 and 2 are not the running 3, so nothing must
    // change.
    for (LPARAM other : {0, 2}) {
        mainWndProc(nullptr, kMsgUiQueue, 0, other);
        EXPECT_TRUE(app.busy) << other;
        EXPECT_EQ(getWindowTextUtf8(app.transcript), transcript) << other;
    }
    // Naming the running question with no message queued ends it as if by an out-of-memory error;
    // the transcript gets "Error: ", the text and a blank line.
    mainWndProc(nullptr, kMsgUiQueue, 0, 3);
    g_app = nullptr;
    EXPECT_FALSE(app.busy);
    EXPECT_TRUE(IsWindowEnabled(app.sendButton));
    EXPECT_EQ(getWindowTextUtf8(app.transcript), transcript + "Error: " + kOutOfMemory + "\r\n\r\n");
}

TEST(ChatPanel, SendIsBusyOnlyWhileAWorkerRunsTheQuestion) {
    // Memory runs out at each allocation of Send in turn. Afterwards the panel may be busy only
    // when a worker runs the question (its end will clear it); otherwise nothing ever would.
    takeUiQueue();
    SampleApp a;
    App& app = a.app;
    PanelWindows windows(app);
    ASSERT_TRUE(app.transcript && app.input && app.sendButton);
    // Port 1 is refused at once, so each worker run ends quickly with an "error".
    app.settings.ai.base_url = "http://127.0.0.1:1/v1";  // refused at once: the run fails quickly
    bool completed = false;
    // Each try lets n allocations succeed and fails the next. The loop stops at the first try in
    // which nothing failed, which means Send ran whole; the cap only bounds the loop.
    for (long n = 0; n < 100000 && !completed; ++n) {
        // Set again each try, since a Send that got far enough may have emptied the input.
        setWindowTextUtf8(app.input, "which nets?");
        {
            // Only this thread fails, so a worker that Send started allocates normally.
            vqtest::FailingAllocations outOfMemory(n);
            try {
                sendChat(app);
            } catch (const std::bad_alloc&) {
            } catch (const std::length_error&) {
            }
            completed = !outOfMemory.failed();
        }
        // A joinable worker means Send started a run, so busy must be on until its queued end is
        // handled.
        if (app.worker.joinable()) {
            EXPECT_TRUE(app.busy) << "allocation " << n;
            app.worker.join();
            for (const UiMsg& m : takeUiQueue()) handleUiMsg(app, m);
        }
        EXPECT_FALSE(app.busy) << "allocation " << n << " failed: no worker is left to end the question";
        EXPECT_TRUE(IsWindowEnabled(app.sendButton)) << "allocation " << n;
        EXPECT_TRUE(IsWindowEnabled(app.input)) << "allocation " << n;
        // Reset by hand, so a failure in one try does not carry into the next.
        app.busy = false;
        EnableWindow(app.sendButton, TRUE);
        EnableWindow(app.input, TRUE);
    }
    EXPECT_TRUE(completed) << "Send went through at last";
}

TEST(ChatPanel, TheQuestionsEndSurvivesMemoryRunningOutWhileTheQueueIsTaken) {
    // Memory runs out at each allocation of the queue's handling in turn: whatever fails, the
    // running question's "error" still ends it.
    takeUiQueue();
    SampleApp a;
    App& app = a.app;
    PanelWindows windows(app);
    ASSERT_TRUE(app.transcript && app.input && app.sendButton);
    // The main window only receives the queue's posts here.
    app.mainWindow = PanelWindows::make(L"STATIC", 0);
    ASSERT_TRUE(app.mainWindow);
    // Removes and counts kMsgUiQueue posts waiting for the main window.
    auto takePosts = [&] {
        int n = 0;
        MSG msg;
        while (PeekMessageW(&msg, app.mainWindow, kMsgUiQueue, kMsgUiQueue, PM_REMOVE)) ++n;
        return n;
    };
    g_app = &app;
    bool completed = false;
    for (long n = 0; n < 100000 && !completed; ++n) {
        // Each try starts with question 5 running and its controls disabled.
        app.question = 5;
        app.busy = true;
        EnableWindow(app.sendButton, FALSE);
        EnableWindow(app.input, FALSE);
        // The last of the three, the "error", is what must end question 5.
        for (const char* kind : {"text", "tool", "error"}) {
            UiMsg m;
            m.kind = kind;
            m.text = "Provider returned HTTP 500: model not loaded";
            m.question = 5;
            postUi(std::move(m));
        }
        {
            vqtest::FailingAllocations outOfMemory(n);
            // Drops the posts postUi made, so a post seen later can only be a request to take the
            // queue again.
            takePosts();
            // lParam 0 names no question, so only the queued "error" can end question 5.
            mainWndProc(nullptr, kMsgUiQueue, 0, 0);
            completed = !outOfMemory.failed();
        }
        size_t waiting = 0;
        {
            // g_uiQueue is shared with posting threads, so its size is read under g_uiMutex.
            std::lock_guard<std::mutex> lock(g_uiMutex);
            waiting = g_uiQueue.size();
        }
        // A non-empty queue means it was not taken at all. All three messages must still wait,
        // with exactly one new post; handling that post with allocations working ends the
        // question.
        if (waiting != 0) {
            // The queue could not be taken at all: it waits whole, and the main window is asked
            // again; that post takes it.
            EXPECT_EQ(waiting, 3u) << "allocation " << n;
            EXPECT_EQ(takePosts(), 1) << "allocation " << n << ": the queue is asked for again";
            mainWndProc(nullptr, kMsgUiQueue, 0, 0);
        }
        EXPECT_FALSE(app.busy) << "allocation " << n << " failed: the question never ended";
        EXPECT_TRUE(IsWindowEnabled(app.sendButton)) << "allocation " << n;
        EXPECT_TRUE(IsWindowEnabled(app.input)) << "allocation " << n;
        // Clears anything left, so the next try starts with just its own three messages.
        takeUiQueue();
    }
    g_app = nullptr;
    DestroyWindow(app.mainWindow);
    app.mainWindow = nullptr;
    EXPECT_TRUE(completed) << "the queue was handled at last";
}

TEST(MainWindow, RuleCheckRowShowsItsSheetAndFinding) {
    SampleApp a;
    App& app = a.app;
    // Parallel per-row lists: -1 means that row has no net or part. Row 2 names sheet 7, which the
    // sample lacks.
    app.rowNets = {-1, 1, -1};
    app.rowComponents = {-1, -1, 2};
    app.rowSheets = {0, 0, 7};
    struct Row {
        int row;
        int sheetBefore;
        std::set<int> nets, components;
        int sheetAfter;
        const char* why;
    };
    const Row rows[] = {
        {0, 0, {}, {}, 0, "the clean row only clears the highlight"},
        {1, 0, {1}, {}, 0, "a net finding"},
        {2, 0, {}, {2}, 0, "a part finding on a sheet the design does not have: the sheet stays"},
    };
    for (const Row& r : rows) {
        // A stale highlight before each row, so clearing it is checked too.
        app.highlight.nets = {5};
        app.view.sheet = r.sheetBefore;
        activateErcRow(app, r.row);
        EXPECT_EQ(app.highlight.nets, r.nets) << r.why;
        EXPECT_EQ(app.highlight.components, r.components) << r.why;
        EXPECT_EQ(app.view.sheet, r.sheetAfter) << r.why;
        // Activating a row takes the dim flag from the settings' dim_others.
        EXPECT_EQ(app.highlight.dim, app.settings.dim_others) << r.why;
    }
    // Rows -1 and 3 fall outside the three rows, so the highlight stays as it was.
    for (int row : {-1, 3}) {
        app.highlight.nets = {5};
        activateErcRow(app, row);
        EXPECT_EQ(app.highlight.nets, std::set<int>{5}) << "row " << row << " is no row: nothing changes";
    }
}

TEST(WinUi, LineBreaksForEditControls) {
    // Lone "\n" becomes "\r\n", while an existing "\r\n" is kept as it is.
    EXPECT_EQ(withCrLf("a\nb\r\nc\n"), "a\r\nb\r\nc\r\n") << "a CR LF pair is not doubled";
    EXPECT_EQ(withCrLf("\n"), "\r\n");
    EXPECT_EQ(withCrLf(""), "");
}

}  // namespace
}  // namespace vq

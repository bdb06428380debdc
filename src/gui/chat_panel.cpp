#include "chat_panel.h"

#include "loader.h"

#include "main_window.h"
#include "win_ui.h"

#include <new>
#include <stdexcept>
#include <system_error>

namespace vq {

namespace {

UiMsg plainMsg(const char* kind, std::string text, unsigned question) {
    UiMsg m;
    m.kind = kind;
    m.text = std::move(text);
    m.question = question;
    return m;
}

void enableInput(App& app, bool on) {
    if (app.sendButton) EnableWindow(app.sendButton, on ? TRUE : FALSE);
    if (app.input) EnableWindow(app.input, on ? TRUE : FALSE);
}

/// The settings take effect for the viewer: the dim flag of the highlight, the inspector, the canvas.
void settingsTookEffect(App& app) {
    app.highlight.dim = app.settings.dim_others;
    updateInspector(app);
    repaintCanvas(app);
}

}  // namespace

std::string toolCallLine(const ChatEvent& ev) {
    // Compact, with non-ASCII characters kept as UTF-8; invalid UTF-8 is replaced, never thrown.
    return "calling " + ev.toolName + "(" + ev.args.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
           ")";
}

void onChatEvent(const ChatEvent& ev, unsigned question) {
    if (ev.kind == "text") {
        postUi(plainMsg("text", ev.text, question));
    } else if (ev.kind == "error") {
        postUi(plainMsg("error", ev.text, question));
    } else if (ev.kind == "tool_call") {
        postUi(plainMsg("tool", toolCallLine(ev), question));
    } else if (ev.kind == "done") {
        postUi(plainMsg("done", std::string(), question));
    }
}

void onViewCommand(const ViewCommand& cmd) {
    UiMsg m;
    m.kind = "view";
    m.action = cmd.action;
    m.nets = cmd.nets;
    m.components = cmd.components;
    m.sheet = cmd.sheet;
    postUi(std::move(m));
}

void setupAiViewCallback(App& app) { app.tools.onView = onViewCommand; }

UiMsg outOfMemoryEnd(unsigned question) { return plainMsg("error", kOutOfMemory, question); }

namespace {

// Memory ran out on the worker before the question's end was queued: it ends with an error line
// instead of the process. Should even that message not fit, the main window is told the question's
// number alone, through its window message.
void reportWorkerOutOfMemory(App* app, unsigned question) noexcept {
    try {
        postUi(outOfMemoryEnd(question));
        return;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    if (app->mainWindow) PostMessageW(app->mainWindow, kMsgUiQueue, 0, static_cast<LPARAM>(question));
}

}  // namespace

void chatWorker(App* app, std::string text, unsigned question) {
    bool ended = false;  // the run's "done" or "error" has been queued
    try {
        const ChatRequest request{&app->settings.ai, &app->tools};
        // The events carry everything; the result is not used.
        AiChat::run(request, app->history, text, [question, &ended](const ChatEvent& ev) {
            onChatEvent(ev, question);
            if (ev.kind == "done" || ev.kind == "error") ended = true;
        });
        return;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {  // a text or list that cannot grow any further
    }
    if (!ended) reportWorkerOutOfMemory(app, question);  // else the question has its one end already
}

void sendChat(App& app) {
    if (app.busy) return;
    const std::string text = getWindowTextUtf8(app.input);
    if (text.empty()) return;
    setWindowTextUtf8(app.input, "");
    appendTranscript(app, "You", text);
    if (app.settings.ai.base_url.empty()) {
        appendTranscript(app, "Error",
                         "No AI provider configured. Open Settings \u2192 AI to pick one (Ollama works fully "
                         "offline).");
        return;
    }
    app.busy = true;
    enableInput(app, false);
    if (app.worker.joinable()) app.worker.join();
    const unsigned question = ++app.question;
    try {
        app.worker = std::thread(chatWorker, &app, text, question);
    } catch (const std::system_error&) {
        // No worker runs, so no end would ever come: the question ends here.
        finishQuestion(app);
        appendTranscript(app, "Error", "The assistant could not be started: no thread could be made.");
    } catch (...) {
        finishQuestion(app);
        throw;  // memory ran out: the caller's guard reports it
    }
}

void appendTranscript(App& app, const char* who, const std::string& text) {
    if (!app.transcript) return;
    const std::string all = getWindowTextUtf8(app.transcript) + who + ": " + withCrLf(text) + "\r\n\r\n";
    const std::wstring wide = toWide(all);
    SetWindowTextW(app.transcript, wide.c_str());
    const LPARAM end = static_cast<LPARAM>(wide.size());
    SendMessageW(app.transcript, EM_SETSEL, static_cast<WPARAM>(end), end);
    SendMessageW(app.transcript, EM_SCROLLCARET, 0, 0);
}

bool endsRunningQuestion(const App& app, const UiMsg& msg) { return app.busy && msg.question == app.question; }

void finishQuestion(App& app) {
    // What cannot fail comes first: should memory run out below, the question has ended all the
    // same (held-back settings then wait for the next question's end).
    app.busy = false;
    enableInput(app, true);
    if (app.toolsSchematicPending) {
        app.tools.schematic = std::move(app.pendingToolsSchematic);
        app.pendingToolsSchematic.reset();
        app.toolsSchematicPending = false;
    }
    if (app.pendingSettings) {
        app.settings = *app.pendingSettings;
        app.pendingSettings.reset();
        settingsTookEffect(app);
    }
}

const Settings& latestSettings(const App& app) { return app.pendingSettings ? *app.pendingSettings : app.settings; }

bool applySettings(App& app, const Settings& s) {
    if (app.busy) {
        app.pendingSettings = std::make_unique<Settings>(s);
        return false;
    }
    app.settings = s;
    app.pendingSettings.reset();
    settingsTookEffect(app);
    return true;
}

}  // namespace vq

// The windowed viewer's application state, its entry and the one channel from
// worker threads to the UI thread.
//
// There is one App, on guiMain's stack, reached through g_app from the window
// procedures; everything in it belongs to the UI thread, except that while
// `busy` is set a worker thread reads the AI settings, `tools` and the chat
// history, which the UI thread then leaves unchanged: a design loaded or
// settings saved meanwhile are held in the App's pending members and take over
// for the assistant when the question has ended.
//
// Worker → UI: postUi appends a UiMsg to g_uiQueue under g_uiMutex and posts
// WM_APP + 1 to the main window; the UI thread takes the whole queue with
// takeUiQueue (swap under the lock) and handles the messages after unlocking.
// g_uiMutex guards the queue and nothing else.
#pragma once

#include "ai_chat.h"
#include "erc.h"
#include "memory_reserve.h"
#include "painter.h"
#include "settings.h"
#include "sheet_view.h"
#include "tools.h"

#include <windows.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vq {

/// Window ids of the children and command ids of the menu bar.
enum : int {
    kIdCanvas = 1001,
    kIdTabs = 1002,
    kIdInspector = 1003,
    kIdErcList = 1004,
    kIdTranscript = 1005,
    kIdInput = 1006,
    kIdSend = 1007,
    kIdStatus = 1008,
    kCmdOpen = 2001,
    kCmdOpenDemo = 2002,
    kCmdExportSvg = 2003,
    kCmdQuit = 2004,
    kCmdFit = 2005,
    kCmdClearHighlight = 2006,
    kCmdRunErc = 2007,
    kCmdSettings = 2008,
};

/// Posted to the main window once per postUi; the UI thread then takes the queue. lParam is 0,
/// or the number of a question whose worker ran out of memory before it could queue its end.
constexpr UINT kMsgUiQueue = WM_APP + 1;

/// Path given to onSchematicLoaded for the built-in sample (never added to the recent files).
extern const char* const kSamplePath;

/// One message from a worker thread to the UI thread.
struct UiMsg {
    std::string kind;             ///< "text", "error", "tool", "done" or "view"
    std::string text;             ///< answer, error or tool line; empty for "done" and "view"
    std::string action;           ///< "view" only: the view command's action
    std::vector<int> nets;        ///< "view" only
    std::vector<int> components;  ///< "view" only
    int sheet = -1;               ///< "view" only; -1 when none
    unsigned question = 0;        ///< the number (App::question) of the question whose event it reports; 0 for "view"
};

/// The whole state of the windowed viewer. Not copyable; must not be destroyed while
/// `worker` is joinable.
struct App {
    HWND mainWindow = nullptr;
    HWND canvas = nullptr;
    HWND tabs = nullptr;
    HWND inspector = nullptr;
    HWND ercList = nullptr;
    HWND transcript = nullptr;
    HWND input = nullptr;
    HWND sendButton = nullptr;
    HWND status = nullptr;
    HMENU menu = nullptr;

    Settings settings;
    std::shared_ptr<Schematic> schematic;  ///< null until the first load
    View view;                             ///< origin (0, 0), 4 px/mm, sheet 0
    HighlightState highlight = freshHighlight(true);
    ToolContext tools;                     ///< shares `schematic`; points at `settings`
    std::vector<ChatMessage> history;      ///< the assistant conversation since start-up
    std::unique_ptr<RenderContext> render;  ///< settings and palette of the canvas

    bool dragging = false;
    int dragStartX = 0;
    int dragStartY = 0;
    double dragOriginX = 0;
    double dragOriginY = 0;
    HitResult hover = noHover();  ///< what the mouse is over

    std::atomic<bool> busy{false};  ///< a question to the assistant is running
    std::thread worker;             ///< the latest question's thread
    unsigned question = 0;          ///< the number of the latest question; the first is 1

    int tab = 0;  ///< 0 inspector, 1 rule check, 2 assistant
    std::vector<ErcIssue> ercIssues;
    std::vector<int> rowNets;
    std::vector<int> rowComponents;
    std::vector<int> rowSheets;
    std::string currentPath;  ///< as passed to onSchematicLoaded

    // Changes made while a question runs, held back until it has ended (finishQuestion):
    // the worker must see the same design and settings for the whole run.
    bool toolsSchematicPending = false;
    std::shared_ptr<Schematic> pendingToolsSchematic;  ///< the design loaded meanwhile
    std::unique_ptr<Settings> pendingSettings;         ///< the settings saved meanwhile

    App() = default;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    /// An empty highlight (no nets, components, pins or label) with the given dim flag.
    static HighlightState freshHighlight(bool dim) {
        HighlightState h;
        h.dim = dim;
        return h;
    }
    /// The hover of a canvas the mouse has not been over: empty kind, indices -1, (0, 0).
    static HitResult noHover() {
        HitResult h;
        h.kind.clear();
        return h;
    }
};

/// The App while guiMain runs; null before and after.
extern App* g_app;
/// The worker → UI queue and the lock that guards it (and nothing else).
extern std::deque<UiMsg> g_uiQueue;
extern std::mutex g_uiMutex;

/// The windowed interface's entry: returns WM_QUIT's parameter, or 1 (with a message on
/// standard error) when no window can be made, for example without a display.
int guiMain(int argc, char** argv);

/// Any thread: appends `msg` to the queue, then posts kMsgUiQueue to the main window when
/// there is one.
void postUi(UiMsg msg);
/// UI thread: takes every queued message at once, oldest first, leaving the queue empty.
std::deque<UiMsg> takeUiQueue();

/// Sets the status line; nothing when there is no App or no status window.
void setStatus(const std::string& text);

/// What the windowed interface says when memory runs out.
constexpr const char* kOutOfMemoryMessage = "Error: out of memory";

/// Memory ran out while the UI thread handled a message: frees the canvas's kept back buffer,
/// shows kOutOfMemoryMessage on the status line and, when `box`, in an error box owned by the
/// main window, and takes the reserve again. The open design is left as it is. Never throws.
void reportOutOfMemory(App& app, bool box) noexcept;

/// Runs `handle` (one message's work on the UI thread) and returns its result. When memory runs
/// out inside it (std::bad_alloc, or std::length_error from a container that cannot grow), the
/// failure goes no further than here: reportOutOfMemory(app, box), and `fallback` is returned.
/// Nothing is caught without an App. A window procedure must not let an exception out: it would
/// have to unwind through the system's frames, which ends the process.
template <typename Result, typename Handle>
Result guardUi(App* app, bool box, Result fallback, Handle handle) {
    if (!app) return handle();
    try {
        return handle();
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    reportOutOfMemory(*app, box);
    return fallback;
}

}  // namespace vq

/*
 * Runs the windowed viewer. guiMain sets up common controls and a GDI+ session, registers the two
 * window classes, builds the App on its stack and publishes it through g_app. It then creates the
 * menu and child windows, opens the start-up argument and pumps messages until WM_QUIT. Worker
 * threads reach the UI thread only through postUi, which queues a UiMsg under g_uiMutex and posts
 * kMsgUiQueue; takeUiQueue swaps the whole queue out under the same lock. The worker is joined and
 * g_app cleared before the App leaves scope, and GDI+ is shut down only after that.
 */
#include "app.h"

#include "canvas.h"
#include "chat_panel.h"
#include "gdiplus_session.h"
#include "loader.h"
#include "main_window.h"
#include "sample.h"
#include "win_ui.h"

#include <commctrl.h>
#include <gdiplus.h>

#include <cstdio>

namespace vq {

// The mutex is defined first, so it is constructed before the queue and destroyed after it.
std::mutex g_uiMutex;
std::deque<UiMsg> g_uiQueue;
// Window procedures read this to find the App; it is set and cleared inside guiMain's inner block
// only.
App* g_app = nullptr;

// Passed to openDesign as the path when the built-in sample is loaded from the start-up argument.
const char* const kSamplePath = "<built-in sample>";

namespace {

const wchar_t* const kMainClass = L"VelloquinMain";
const wchar_t* const kCanvasClass = L"VelloquinCanvas";

// RegisterClassW results are not checked here; a class that failed to register makes
// CreateWindowExW fail later in createWindows. The canvas gets no background brush because it
// answers WM_ERASEBKGND itself and paints every pixel from its own buffer.
void registerClasses(HINSTANCE inst) {
    WNDCLASSW main{};
    main.lpfnWndProc = mainWndProc;
    main.hInstance = inst;
    main.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Win32 takes a system colour index plus one in place of a brush handle.
    main.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    main.lpszClassName = kMainClass;
    RegisterClassW(&main);

    WNDCLASSW canvas{};
    canvas.lpfnWndProc = canvasWndProc;
    canvas.hInstance = inst;
    canvas.hCursor = LoadCursorW(nullptr, IDC_CROSS);
    canvas.hbrBackground = nullptr;
    canvas.lpszClassName = kCanvasClass;
    RegisterClassW(&canvas);
}

// The popups appended to the bar belong to it and go with it, so destroying the bar (as
// createWindows does on failure) frees them all.
HMENU buildMenu() {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, kCmdOpen, L"&Open Schematic\u2026");
    AppendMenuW(file, MF_STRING, kCmdOpenDemo, L"Open &Demo Schematic");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, kCmdExportSvg, L"&Export SVG\u2026");
    AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(file, MF_STRING, kCmdQuit, L"&Quit");
    HMENU view = CreatePopupMenu();
    AppendMenuW(view, MF_STRING, kCmdFit, L"&Fit to Window");
    AppendMenuW(view, MF_STRING, kCmdClearHighlight, L"&Clear Highlight");
    HMENU tools = CreatePopupMenu();
    AppendMenuW(tools, MF_STRING, kCmdRunErc, L"Run &ERC");
    AppendMenuW(tools, MF_STRING, kCmdSettings, L"&Settings\u2026");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"&View");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(tools), L"&Tools");
    return bar;
}

// Every child starts at (0, 0) with size 10 x 10; layoutChildren places them. The id travels in
// the HMENU parameter, which for a WS_CHILD window is its control id.
HWND child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, DWORD exStyle, int id,
           HINSTANCE inst) {
    return CreateWindowExW(exStyle, cls, text, WS_CHILD | style, 0, 0, 10, 10, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), inst, nullptr);
}

/// The children of the table, in its order. Returns false when the main window could not be made.
bool createWindows(App& app, HINSTANCE inst) {
    // Built first because the main window takes the bar at creation.
    app.menu = buildMenu();
    app.mainWindow = CreateWindowExW(0, kMainClass, L"Velloquin Studio", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                     CW_USEDEFAULT, 1400, 900, nullptr, app.menu, inst, nullptr);
    if (!app.mainWindow) {
        // The bar is not yet owned by any window, so nothing else would free it.
        DestroyMenu(app.menu);
        app.menu = nullptr;
        return false;
    }
    HWND main = app.mainWindow;
    app.canvas = child(main, kCanvasClass, L"", WS_VISIBLE, WS_EX_CLIENTEDGE, kIdCanvas, inst);
    // WS_CLIPSIBLINGS keeps the tab control from painting over its siblings.
    app.tabs = child(main, WC_TABCONTROLW, L"", WS_VISIBLE | WS_CLIPSIBLINGS, 0, kIdTabs, inst);
    const wchar_t* tabNames[] = {L"Inspector", L"ERC", L"AI Assistant"};
    for (int i = 0; i < 3; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(tabNames[i]);
        SendMessageW(app.tabs, TCM_INSERTITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    // Only the inspector starts visible, matching tab 0; the rule-check list and the chat controls
    // stay hidden until their tab is chosen.
    app.inspector = child(app.tabs, L"EDIT", L"", WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0,
                          kIdInspector, inst);
    app.ercList = child(app.tabs, L"LISTBOX", L"", WS_VSCROLL | LBS_NOTIFY, 0, kIdErcList, inst);
    app.transcript = child(app.tabs, L"EDIT", L"", WS_VSCROLL | ES_MULTILINE | ES_READONLY, 0, kIdTranscript, inst);
    app.input = child(app.tabs, L"EDIT", L"", ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, kIdInput, inst);
    app.sendButton = child(app.tabs, L"BUTTON", L"Send", BS_PUSHBUTTON, 0, kIdSend, inst);
    app.status = child(main, L"STATIC", L"Open a schematic to begin.", WS_VISIBLE, 0, kIdStatus, inst);

    // A negative height asks for a 14-pixel character height rather than a 14-pixel cell height.
    // The handle is not stored and is only applied to the inspector.
    HFONT mono = CreateFontW(-14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, L"Consolas");
    if (app.inspector && mono) SendMessageW(app.inspector, WM_SETFONT, reinterpret_cast<WPARAM>(mono), TRUE);
    if (app.transcript) {
        setWindowTextUtf8(app.transcript,
                          "Ask about the schematic: nets, components, \"what's between R1 and U1\", "
                          "\"check for errors\"...\r\n\r\n");
    }
    return true;
}

/// The start-up argument: only argv[1] is looked at.
void openStartupArgument(App& app, int argc, char** argv) {
    if (argc < 2 || !argv[1]) return;
    const std::string arg = argv[1];
    // Any other argument beginning with '-' is ignored here, so a flag such as --help opens
    // nothing.
    if (arg == "--sample" || arg == "sample") {
        std::string err;
        if (!openDesign(app, kSamplePath, loadSampleDesign, &err)) setStatus(err);
    } else if (arg.empty() || arg[0] != '-') {
        std::string err;
        if (!openDesign(app, arg, loadSchematicFile, &err)) {
            setStatus("Could not open " + arg + ": " + err);
        }
    }
}

}  // namespace

// The lock is released before posting, so the UI thread, which takes the same lock in takeUiQueue,
// is never held up by the post. Without a main window the message stays queued. Each post wakes
// one queue handler, but since that handler takes everything, later posts may find the queue
// empty.
void postUi(UiMsg msg) {
    {
        std::lock_guard<std::mutex> lock(g_uiMutex);
        g_uiQueue.push_back(std::move(msg));
    }
    if (g_app && g_app->mainWindow) PostMessageW(g_app->mainWindow, kMsgUiQueue, 0, 0);
}

std::deque<UiMsg> takeUiQueue() {
    std::deque<UiMsg> taken;
    {
        std::lock_guard<std::mutex> lock(g_uiMutex);
        // Swapping leaves the shared queue empty and hands over every message oldest first. The
        // caller handles them after the lock is gone, so a handler may call postUi without
        // deadlocking.
        taken.swap(g_uiQueue);
    }
    return taken;
}

void setStatus(const std::string& text) {
    if (g_app && g_app->status) setWindowTextUtf8(g_app->status, text);
}

void reportOutOfMemory(App& app, bool box) noexcept {
    // The kept canvas buffer is freed first, to give the calls below room to work; the reserve is
    // taken again only at the end.
    releaseCanvasBuffer();
    // Wide literals only: nothing here allocates on our side.
    if (app.status) SetWindowTextW(app.status, L"Error: out of memory");
    if (box && app.mainWindow) MessageBoxW(app.mainWindow, L"Error: out of memory", L"Error", MB_OK | MB_ICONERROR);
    armMemoryReserve();
}

int guiMain(int argc, char** argv) {
    INITCOMMONCONTROLSEX icc{};
    icc.dwSize = sizeof icc;
    icc.dwICC = ICC_TAB_CLASSES | ICC_STANDARD_CLASSES;
    // Needed before a WC_TABCONTROLW window can be created.
    InitCommonControlsEx(&icc);

    // Shut down on every road out of here, and only after our kept GDI+ objects are freed.
    GdiPlusSession gdiplus;

    HINSTANCE inst = GetModuleHandleW(nullptr);
    registerClasses(inst);

    int code = 0;
    {
        // The App lives in this inner block, so it is destroyed before gdiplus.shutdown runs.
        App app;
        g_app = &app;
        app.settings.load(nullptr);  // a missing or broken file keeps the defaults
        app.render = std::make_unique<RenderContext>();
        // The render context and tools hold pointers to app.settings, which lives as long as the
        // App.
        app.render->settings = &app.settings;
        app.render->theme = &themeByName("dark");
        app.tools.settings = &app.settings;
        setupAiViewCallback(app);
        armMemoryReserve();

        if (!createWindows(app, inst)) {
            // No window can be made (typically: no display). Say so instead of waiting.
            std::fputs("Error: cannot open the windowed viewer (no display?); use the headless options, see --help.\n",
                       stderr);
            code = 1;
        } else {
            // The window is shown and laid out, then tab 0 is selected and app.tab is set to match
            // before laying out again.
            ShowWindow(app.mainWindow, SW_SHOWNORMAL);
            UpdateWindow(app.mainWindow);
            layoutChildren(app);
            if (app.tabs) SendMessageW(app.tabs, TCM_SETCURSEL, 0, 0);
            app.tab = 0;
            layoutChildren(app);
            openStartupArgument(app, argc, argv);

            MSG msg;
            BOOL got;
            // GetMessageW returns 0 on WM_QUIT and -1 on failure; the failure ends the loop with
            // code 1.
            while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
                if (got == -1) break;
                // IsDialogMessageW gives Tab-key movement between the child controls; a message it
                // handles is not dispatched again.
                if (IsDialogMessageW(app.mainWindow, &msg)) continue;
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            code = got == -1 ? 1 : static_cast<int>(msg.wParam);
        }
        // A joinable std::thread would end the process when the App destroys it, and the worker
        // reads App members.
        if (app.worker.joinable()) app.worker.join();
        g_app = nullptr;
    }
    gdiplus.shutdown();
    return code;
}

}  // namespace vq

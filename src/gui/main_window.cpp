#include "main_window.h"

#include "canvas.h"
#include "details.h"
#include "erc.h"
#include "sample.h"
#include "summary.h"
#include "win_ui.h"

#include <commctrl.h>

namespace vq {

namespace {

int countOf(size_t n) { return static_cast<int>(n); }

/// Every "\n" as "\r\n", for the multi-line edit controls.
std::string withCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void clearHighlight(App& app) { app.highlight = App::freshHighlight(app.settings.dim_others); }

void onCommand(App& app, int id, int code) {
    switch (id) {
    case kCmdOpenDemo:
        onSchematicLoaded(app, loadBuiltInSample(), kSamplePath);
        return;
    case kCmdQuit:
        PostQuitMessage(0);
        return;
    case kCmdFit:
        fitToWindow(app);
        repaintCanvas(app);
        return;
    case kCmdClearHighlight:
        clearHighlight(app);
        updateInspector(app);
        repaintCanvas(app);
        return;
    case kCmdRunErc:
        refreshErcPage(app);
        app.tab = 1;
        if (app.tabs) SendMessageW(app.tabs, TCM_SETCURSEL, 1, 0);
        layoutChildren(app);
        return;
    default:
        // Open, Export SVG, Settings, Send and the rule-check row action belong to the
        // full main window; until they are wired here their commands do nothing.
        (void)code;
        return;
    }
}

}  // namespace

std::string loadedStatusText(const Schematic& s) {
    std::string text = s.title + "  \u2014  " + std::to_string(s.components.size()) + " components, " +
                       std::to_string(s.nets.size()) + " nets";
    if (!s.warnings.empty()) {
        const size_t n = s.warnings.size();
        text += "  (" + std::to_string(n) + " load warning" + (n == 1 ? "" : "s") + ")";
    }
    return text;
}

void onSchematicLoaded(App& app, std::shared_ptr<Schematic> s, const std::string& path) {
    app.schematic = s;
    app.currentPath = path;
    app.tools.schematic = s;
    clearHighlight(app);
    app.view.sheet = 0;
    if (!path.empty() && path != kSamplePath) app.settings.addRecent(path);
    fitToWindow(app);
    updateInspector(app);
    refreshErcPage(app);
    if (app.status && app.schematic) setStatus(loadedStatusText(*app.schematic));
    repaintCanvas(app);
}

void updateInspector(App& app) {
    if (!app.inspector) return;
    std::string text;
    if (!app.schematic) {
        text = "Open a schematic to see details here.\r\n";
    } else if (!app.highlight.components.empty()) {
        text = componentDetails(*app.schematic, *app.highlight.components.begin(), app.settings.detail_level);
    } else if (!app.highlight.nets.empty()) {
        text = netDetails(*app.schematic, *app.highlight.nets.begin(), app.settings.detail_level);
    } else {
        text = summaryText(*app.schematic, app.settings.ai.summary_items);
    }
    setWindowTextUtf8(app.inspector, withCrLf(text));
}

void refreshErcPage(App& app) {
    if (!app.ercList) return;
    SendMessageW(app.ercList, LB_RESETCONTENT, 0, 0);
    app.ercIssues.clear();
    app.rowNets.clear();
    app.rowComponents.clear();
    app.rowSheets.clear();
    if (!app.schematic) return;
    app.ercIssues = runErc(*app.schematic, app.settings.erc);
    auto addRow = [&app](const std::string& text, int net, int component, int sheet) {
        SendMessageW(app.ercList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(toWide(text).c_str()));
        app.rowNets.push_back(net);
        app.rowComponents.push_back(component);
        app.rowSheets.push_back(sheet);
    };
    if (app.ercIssues.empty()) {
        addRow("\u2705 No issues found.", -1, -1, 0);
        return;
    }
    for (const ErcIssue& issue : app.ercIssues) {
        const char* mark = issue.severity == "error" ? "\u26d4 " : issue.severity == "warning" ? "\u26a0 " : "\u2139 ";
        addRow(mark + issue.message, issue.net, issue.component, issue.sheet);
    }
}

void layoutChildren(App& app) {
    if (!app.mainWindow) return;
    RECT rc{0, 0, 0, 0};
    GetClientRect(app.mainWindow, &rc);
    const int W = rc.right - rc.left, H = rc.bottom - rc.top;
    if (app.status) MoveWindow(app.status, 0, H - 24, W, 24, TRUE);
    if (app.canvas) MoveWindow(app.canvas, 0, 0, W - 380, H - 24, TRUE);
    if (!app.tabs) return;
    MoveWindow(app.tabs, W - 380, 0, 380, H - 24, TRUE);
    RECT area{0, 0, 380, H - 24};
    SendMessageW(app.tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    const int l = area.left, t = area.top, r = area.right, b = area.bottom;
    auto place = [](HWND w, int x, int y, int cx, int cy, bool visible) {
        if (!w) return;
        MoveWindow(w, x, y, cx, cy, TRUE);
        ShowWindow(w, visible ? SW_SHOW : SW_HIDE);
    };
    place(app.inspector, l, t, r - l, b - t, app.tab == 0);
    place(app.ercList, l, t, r - l, b - t, app.tab == 1);
    place(app.transcript, l, t, r - l, b - t - 38, app.tab == 2);
    place(app.input, l + 4, b - 30, r - l - 78, 26, app.tab == 2);
    place(app.sendButton, r - 74, b - 30, 66, 26, app.tab == 2);
}

void repaintCanvas(App& app) {
    if (app.canvas) InvalidateRect(app.canvas, nullptr, FALSE);
}

void handleUiMsg(App& app, const UiMsg& msg) {
    if (msg.kind == "view") {
        const int nets = app.schematic ? countOf(app.schematic->nets.size()) : 0;
        const int components = app.schematic ? countOf(app.schematic->components.size()) : 0;
        const int sheets = app.schematic ? countOf(app.schematic->sheets.size()) : 0;
        if (msg.action == "highlight_net") {
            clearHighlight(app);
            for (int n : msg.nets) {
                if (n >= 0 && n < nets) app.highlight.nets.insert(n);
            }
            updateInspector(app);
        } else if (msg.action == "highlight_component") {
            app.highlight = App::freshHighlight(false);
            for (int c : msg.components) {
                if (c >= 0 && c < components) app.highlight.components.insert(c);
            }
            updateInspector(app);
        } else if (msg.action == "clear_highlight") {
            clearHighlight(app);
            updateInspector(app);
        } else if (msg.action == "goto_sheet" && msg.sheet >= 0 && msg.sheet < sheets) {
            app.view.sheet = msg.sheet;
            fitToWindow(app);
        }
        repaintCanvas(app);
    } else if (msg.kind == "done" || msg.kind == "error") {
        // The transcript lines ("text", "tool", "error") belong to the chat panel.
        app.busy = false;
        if (app.sendButton) EnableWindow(app.sendButton, TRUE);
        if (app.input) EnableWindow(app.input, TRUE);
    }
}

LRESULT CALLBACK mainWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    App* app = g_app;
    switch (msg) {
    case WM_CREATE:
        return 0;
    case WM_SIZE:
        if (app) layoutChildren(*app);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_NOTIFY: {
        const NMHDR* hdr = reinterpret_cast<const NMHDR*>(lp);
        if (app && hdr && hdr->hwndFrom == app->tabs && hdr->code == TCN_SELCHANGE) {
            app->tab = static_cast<int>(SendMessageW(app->tabs, TCM_GETCURSEL, 0, 0));
            layoutChildren(*app);
        }
        return 0;
    }
    case WM_COMMAND:
        if (app) onCommand(*app, LOWORD(wp), HIWORD(wp));
        return 0;
    case kMsgUiQueue:
        if (app) {
            for (const UiMsg& m : takeUiQueue()) handleUiMsg(*app, m);
        }
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace vq

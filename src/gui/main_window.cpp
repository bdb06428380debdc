/*
 * Runs the main window: its menu commands, the layout of canvas, status bar and side tabs, and the
 * messages the assistant's worker queues for the UI thread. Opening goes through openDesign, which
 * loads and then hands the schematic to onSchematicLoaded; that resets the highlight and sheet,
 * fits the view and refreshes the inspector, the ERC page, the status and the canvas in turn. An
 * out-of-memory failure while showing a design closes it rather than leave pages that disagree.
 * While a question runs (app.busy) the assistant's schematic is not swapped; the new one waits in
 * pendingToolsSchematic.
 */
#include "main_window.h"

#include "canvas.h"
#include "chat_panel.h"
#include "details.h"
#include "erc.h"
#include "loader.h"
#include "sample.h"
#include "settings_dialog.h"
#include "summary.h"
#include "svg.h"
#include "win_ui.h"

#include <commctrl.h>
#include <commdlg.h>

#include <cstdio>
#include <new>
#include <stdexcept>

namespace vq {

namespace {

// Narrows a container size to int for comparing against the int sheet, net, component and row
// indices.
int countOf(size_t n) { return static_cast<int>(n); }

// A fresh highlight takes the dim-others setting, so clearing keeps that preference.
void clearHighlight(App& app) { app.highlight = App::freshHighlight(app.settings.dim_others); }

constexpr DWORD kPathChars = 260;

/// A file dialog's request owned by the main window, choosing into `path` (kPathChars long).
OPENFILENAMEW fileDialog(const App& app, wchar_t* path, const wchar_t* filter, const wchar_t* title, DWORD flags) {
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = app.mainWindow;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = path;
    // nMaxFile counts wide characters, so the path buffer must hold kPathChars of them.
    ofn.nMaxFile = kPathChars;
    ofn.lpstrTitle = title;
    ofn.Flags = flags;
    return ofn;
}

/// File → Open: the chosen file is loaded; a failure is shown in a message box and changes nothing.
void openSchematicDialog(App& app) {
    wchar_t path[kPathChars] = L"";
    // The filter is pairs of display name and pattern, each ended by a NUL; the literal's own
    // terminator supplies the second NUL that ends the list.
    OPENFILENAMEW ofn = fileDialog(app, path, L"Schematic Files\0*.kicad_sch;*.sch\0All Files\0*.*\0",
                                   L"Open Schematic", OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
    if (!GetOpenFileNameW(&ofn)) return;
    const std::string file = toUtf8(path);
    std::string err;
    // On failure err holds the loader's message or the out-of-memory text set by openDesign.
    if (!openDesign(app, file, loadSchematicFile, &err)) {
        MessageBoxW(app.mainWindow, toWide("Could not open file:\n" + err).c_str(), L"Error", MB_OK | MB_ICONERROR);
    }
}

/// File → Export SVG: the current sheet, with the highlight when a net or part is selected.
void exportSvgDialog(App& app) {
    if (!app.schematic) return;
    wchar_t path[kPathChars] = L"";
    const int sheet = app.view.sheet;
    if (sheet >= 0 && sheet < countOf(app.schematic->sheets.size())) {
        // Proposes the sheet's name with ".svg", e.g. a sheet named Power gives Power.svg.
        const std::wstring proposed = toWide(app.schematic->sheets[static_cast<size_t>(sheet)].name + ".svg");
        // copy writes no terminator; the buffer starts zeroed and at most kPathChars - 1
        // characters go in, so the last stays NUL and a longer name is cut short.
        proposed.copy(path, kPathChars - 1);
    }
    OPENFILENAMEW ofn = fileDialog(app, path, L"SVG Files\0*.svg\0", L"Export SVG", OFN_OVERWRITEPROMPT);
    // The dialog adds ".svg" when the chosen name has no extension.
    ofn.lpstrDefExt = L"svg";
    if (!GetSaveFileNameW(&ofn)) return;
    // The highlight is passed to the export only when a net or component is selected; otherwise
    // the sheet is drawn plain.
    const bool lit = !app.highlight.nets.empty() || !app.highlight.components.empty();
    const std::string text = exportSvg(*app.schematic, sheet, app.settings, lit ? &app.highlight : nullptr, 2000);
    FILE* f = _wfopen(path, L"wb");
    if (!f) return;  // an unwritable file is skipped without a message
    // Both the write and the close must succeed, since buffered data can still fail to reach the
    // file when it is closed.
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    const bool closed = std::fclose(f) == 0;
    if (written && closed) {
        setStatus("Exported " + toUtf8(path));
    } else {
        setStatus("Could not write " + toUtf8(path));
    }
}

void onCommand(App& app, int id, int code) {
    switch (id) {
    case kCmdOpen:
        openSchematicDialog(app);
        return;
    case kCmdExportSvg:
        exportSvgDialog(app);
        return;
    case kCmdSettings:
        runSettingsDialog(app);
        return;
    case kIdSend:
        if (code == BN_CLICKED) sendChat(app);
        return;
    case kIdErcList:
        if (code == LBN_DBLCLK && app.ercList) {
            // LB_GETCURSEL gives -1 when nothing is selected, which activateErcRow rejects by its
            // range check.
            activateErcRow(app, static_cast<int>(SendMessageW(app.ercList, LB_GETCURSEL, 0, 0)));
        }
        return;
    case kCmdOpenDemo: {
        std::string err;
        // The demo goes through openDesign like a file; its path, kSamplePath, keeps it out of the
        // recent files.
        if (!openDesign(app, kSamplePath, loadSampleDesign, &err)) {
            MessageBoxW(app.mainWindow, toWide("Could not open the demo:\n" + err).c_str(), L"Error",
                        MB_OK | MB_ICONERROR);
        }
        return;
    }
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
        // Switches to the ERC tab (index 1) in both app.tab and the tab control, then lays out so
        // the ERC list is the page shown.
        app.tab = 1;
        if (app.tabs) SendMessageW(app.tabs, TCM_SETCURSEL, 1, 0);
        layoutChildren(app);
        return;
    default:
        return;
    }
}

}  // namespace

// Matches the DesignLoader signature so the built-in sample can be opened through openDesign; the
// path and error are not used.
std::shared_ptr<Schematic> loadSampleDesign(const std::string&, std::string*) { return loadBuiltInSample(); }

bool openDesign(App& app, const std::string& path, DesignLoader load, std::string* err) {
    std::shared_ptr<Schematic> s;
    try {
        // Only allocation failures are caught while loading, and they leave the open design as it
        // was; any other exception leaves this function.
        s = load(path, err);
    } catch (const std::bad_alloc&) {
        *err = kOutOfMemory;
        return false;
    } catch (const std::length_error&) {
        *err = kOutOfMemory;
        return false;
    }
    // A null result without an exception is a load failure the loader has described in err.
    if (!s) return false;
    try {
        onSchematicLoaded(app, std::move(s), path);
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Half shown: the pages may disagree with each other. Close the design; whatever it held is
    // released first, which gives the closing room.
    *err = kOutOfMemory;
    // Closing may itself run out of memory; reportOutOfMemory is then the last resort.
    try {
        closeDesign(app);
        setStatus(kOutOfMemoryMessage);
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(app, false);
    } catch (const std::length_error&) {
        reportOutOfMemory(app, false);
    }
    return false;
}

void closeDesign(App& app) {
    app.schematic.reset();
    app.currentPath.clear();
    // As in onSchematicLoaded, a running question keeps its design, and an empty one is queued to
    // replace it when the question ends.
    if (app.busy) {
        app.pendingToolsSchematic.reset();
        app.toolsSchematicPending = true;
    } else {
        app.tools.schematic.reset();
    }
    clearHighlight(app);
    app.hover = App::noHover();
    releaseCanvasBuffer();
    updateInspector(app);
    refreshErcPage(app);
    repaintCanvas(app);
}

std::string loadedStatusText(const Schematic& s) {
    // E.g. a design titled Amp with 12 components, 30 nets and one warning gives "Amp  —  12
    // components, 30 nets  (1 load warning)".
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
    if (app.busy) {
        // The running question keeps the design it started with; the assistant gets this
        // one when the question has ended (finishQuestion).
        app.pendingToolsSchematic = s;
        app.toolsSchematicPending = true;
    } else {
        app.tools.schematic = s;
    }
    clearHighlight(app);
    // Each new design starts on its first sheet, before fitToWindow sizes the view to it.
    app.view.sheet = 0;
    // An empty path and the built-in sample are never added to the recent files.
    if (!path.empty() && path != kSamplePath) {
        app.settings.addRecent(path);  // the running question never reads the recent files
        // The settings copy waiting to be applied gets the path too, so it also lists the file.
        if (app.pendingSettings) app.pendingSettings->addRecent(path);
    }
    fitToWindow(app);
    updateInspector(app);
    refreshErcPage(app);
    if (app.status && app.schematic) setStatus(loadedStatusText(*app.schematic));
    repaintCanvas(app);
}

void updateInspector(App& app) {
    if (!app.inspector) return;
    std::string text;
    // Picks the text by priority: no design, then the first selected component, then the first
    // selected net, otherwise the design summary.
    if (!app.schematic) {
        text = "Open a schematic to see details here.\r\n";
    } else if (!app.highlight.components.empty()) {
        text = componentDetails(*app.schematic, *app.highlight.components.begin(), app.settings.detail_level);
    } else if (!app.highlight.nets.empty()) {
        text = netDetails(*app.schematic, *app.highlight.nets.begin(), app.settings.detail_level);
    } else {
        text = summaryText(*app.schematic, app.settings.ai.summary_items);
    }
    // Windows edit controls break lines only at CR LF, hence withCrLf.
    setWindowTextUtf8(app.inspector, withCrLf(text));
}

void refreshErcPage(App& app) {
    if (!app.ercList) return;
    // The list box and the three row vectors are cleared and filled together, so list row i
    // matches index i of rowNets, rowComponents and rowSheets.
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
        // The no-issues row has no net or component (-1) and points at sheet 0.
        addRow("\u2705 No issues found.", -1, -1, 0);
        return;
    }
    for (const ErcIssue& issue : app.ercIssues) {
        // Severities "error" and "warning" get their own marks; any other severity gets the
        // information mark.
        const char* mark = issue.severity == "error" ? "\u26d4 " : issue.severity == "warning" ? "\u26a0 " : "\u2139 ";
        addRow(mark + issue.message, issue.net, issue.component, issue.sheet);
    }
}

void activateErcRow(App& app, int row) {
    // Rejects -1 (no selection), rows past the lists, and any row while no design is open.
    if (row < 0 || row >= countOf(app.rowNets.size()) || !app.schematic) return;
    const size_t r = static_cast<size_t>(row);
    const int net = app.rowNets[r], component = app.rowComponents[r], sheet = app.rowSheets[r];
    // An out-of-range sheet leaves the view's sheet as it was, but the net and component are still
    // highlighted.
    if (sheet >= 0 && sheet < countOf(app.schematic->sheets.size())) app.view.sheet = sheet;
    clearHighlight(app);
    if (net >= 0) app.highlight.nets.insert(net);
    if (component >= 0) app.highlight.components.insert(component);
    updateInspector(app);
    repaintCanvas(app);
}

void layoutChildren(App& app) {
    if (!app.mainWindow) return;
    RECT rc{0, 0, 0, 0};
    GetClientRect(app.mainWindow, &rc);
    // Fixed layout: a 24-pixel status bar along the bottom, the canvas on the left, and a
    // 380-pixel tab panel on the right above the status bar.
    const int W = rc.right - rc.left, H = rc.bottom - rc.top;
    if (app.status) MoveWindow(app.status, 0, H - 24, W, 24, TRUE);
    if (app.canvas) MoveWindow(app.canvas, 0, 0, W - 380, H - 24, TRUE);
    if (!app.tabs) return;
    MoveWindow(app.tabs, W - 380, 0, 380, H - 24, TRUE);
    RECT area{0, 0, 380, H - 24};
    // TCM_ADJUSTRECT with FALSE shrinks the rectangle to the tab control's display area, where the
    // pages go.
    SendMessageW(app.tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    const int l = area.left, t = area.top, r = area.right, b = area.bottom;
    auto place = [](HWND w, int x, int y, int cx, int cy, bool visible) {
        if (!w) return;
        MoveWindow(w, x, y, cx, cy, TRUE);
        ShowWindow(w, visible ? SW_SHOW : SW_HIDE);
    };
    // All pages share the display area; only the page of the current tab is shown, the others
    // hidden.
    place(app.inspector, l, t, r - l, b - t, app.tab == 0);
    place(app.ercList, l, t, r - l, b - t, app.tab == 1);
    // The chat page leaves 38 pixels at the bottom for the input box and the 66-pixel Send button
    // beside it.
    place(app.transcript, l, t, r - l, b - t - 38, app.tab == 2);
    place(app.input, l + 4, b - 30, r - l - 78, 26, app.tab == 2);
    place(app.sendButton, r - 74, b - 30, 66, 26, app.tab == 2);
}

void repaintCanvas(App& app) {
    // FALSE: the background is not erased first; the canvas paints the whole area itself.
    if (app.canvas) InvalidateRect(app.canvas, nullptr, FALSE);
}

void handleUiMsg(App& app, const UiMsg& msg) {
    if (msg.kind == "view") {
        // Indices from the worker are checked against the current design and those out of range
        // dropped; with no design open every one is.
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
            // Unlike clearHighlight, a component highlight from the worker never dims the other
            // parts.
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
    } else if (msg.kind == "text") {
        appendTranscript(app, "AI", msg.text);
    } else if (msg.kind == "tool") {
        appendTranscript(app, "\U0001F527", msg.text);
    } else if (msg.kind == "error") {
        // An error for a question that is no longer running is dropped without a transcript line.
        if (!endsRunningQuestion(app, msg)) return;
        finishQuestion(app);  // first: the line below may run out of memory
        appendTranscript(app, "Error", msg.text);
    } else if (msg.kind == "done") {
        if (endsRunningQuestion(app, msg)) finishQuestion(app);
    }
}

namespace {

LRESULT handleMainMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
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
        // Only selection changes of the tab control are handled; the new selection becomes app.tab
        // and the pages are laid out again.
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
            // Each message on its own: one that runs out of memory must not cost the others (a
            // question's end among them).
            auto takeOrAskAgain = [app] {
                try {
                    return takeUiQueue();
                } catch (...) {
                    // Not taken (making the list to take it into ran out of memory): the messages
                    // wait in the queue, and this asks for them again, or a question's end among
                    // them could wait for a post that never comes.
                    if (app->mainWindow) PostMessageW(app->mainWindow, kMsgUiQueue, 0, 0);
                    // Rethrown after the repost, so the failure still reaches the guard around
                    // this handler in mainWndProc.
                    throw;
                }
            };
            for (const UiMsg& m : takeOrAskAgain()) {
                guardUi(app, false, 0, [&] {
                    handleUiMsg(*app, m);
                    return 0;
                });
            }
            // A question whose worker ran out of memory before it could queue its end: ended
            // before anything that may run out of memory here too.
            if (lp != 0 && app->busy && app->question == static_cast<unsigned>(lp)) {
                finishQuestion(*app);
                appendTranscript(*app, "Error", kOutOfMemory);
            }
        }
        return 0;
    default:
        // Unhandled messages get the default behaviour, in which WM_CLOSE destroys the window and
        // so reaches the WM_DESTROY case above.
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace

LRESULT CALLBACK mainWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return guardUi(g_app, true, LRESULT{0}, [&] { return handleMainMessage(hwnd, msg, wp, lp); });
}

}  // namespace vq

// The main window of class "VelloquinMain": runs the menu commands, lays out
// the children, follows the tab control, takes the UI queue on WM_APP + 1 and
// ends the program; plus the routines several handlers share. Everything works
// on the App through g_app, on the UI thread, and tolerates child windows that
// do not exist (each routine then does nothing for them).
#pragma once

#include "app.h"

#include <windows.h>

#include <memory>
#include <string>

namespace vq {

LRESULT CALLBACK mainWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

/// Everything that follows a successful load: the design replaces the shown one and the
/// assistant's, the highlight is cleared, sheet 0 is fitted, the pages and the status line
/// ("<title>  —  <n> components, <m> nets[  (<k> load warning[s])]") are refreshed.
void onSchematicLoaded(App& app, std::shared_ptr<Schematic> s, const std::string& path);
/// A loader as openDesign takes it: loadSchematicFile, loadSampleDesign, or a test's own.
using DesignLoader = std::shared_ptr<Schematic> (*)(const std::string& path, std::string* err);
/// The built-in sample as a DesignLoader (the path is not read).
std::shared_ptr<Schematic> loadSampleDesign(const std::string& path, std::string* err);
/// Loads `path` with `load` and shows it (onSchematicLoaded). Returns true when it is shown.
/// Otherwise *err (not null) gets the message for the user: the loader's own when it failed,
/// which changes nothing, and "out of memory" (kOutOfMemory) when memory ran out while loading
/// (nothing changes either) or while showing the design: that design is then closed
/// (closeDesign) rather than left half shown, and the status line reads "Error: out of memory".
bool openDesign(App& app, const std::string& path, DesignLoader load, std::string* err);
/// Back to the state before any design was opened: no design (the assistant's too, once a
/// running question has ended), a fresh highlight, the hover gone, the pages refreshed.
void closeDesign(App& app);
/// The status line's text after loading `s`.
std::string loadedStatusText(const Schematic& s);

/// The inspector page: the selected component's or highlighted net's details, else the summary.
void updateInspector(App& app);
/// The rule-check page: one row per finding of the settings' rules, or "✅ No issues found.".
void refreshErcPage(App& app);
/// The rule-check row action (a double-click): shows the row's sheet (without refitting) and
/// highlights its net and part; nothing for a row out of range or without a design.
void activateErcRow(App& app, int row);
/// Places the status line, canvas, tab control and pages for the main window's client size,
/// showing the pages of tab `app.tab`.
void layoutChildren(App& app);
/// Invalidates the canvas without erasing; the paint follows.
void repaintCanvas(App& app);

/// Handles one message taken from the UI queue; a "done" or "error" that does not belong to the
/// question that runs (endsRunningQuestion) is dropped.
void handleUiMsg(App& app, const UiMsg& msg);

}  // namespace vq

// Tools → Settings: a modal dialog over the display and assistant settings,
// built from an in-memory template; its procedure makes every control itself.
//
// Close (or Enter) reads every control back into a copy of the settings, saves
// the copy to the settings file and makes it the App's settings (held back
// until the running question has ended, when one runs). Cancel (Escape) and
// the title bar's close button read nothing back and save nothing.
#pragma once

#include "app.h"

#include <windows.h>

namespace vq {

/// Runs the dialog owned by the main window; returns 1 after Close, 2 after a cancel, or
/// 0 / -1 when the dialog could not be made.
INT_PTR runSettingsDialog(App& app);
/// The dialog procedure.
INT_PTR CALLBACK settingsDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp);

/// The theme list's item for a theme name: "dark" 0, "light" 1, "blueprint" 2, else 3.
int themeItem(const std::string& theme);
/// The tool-calling list's item for ai.tools_mode: "native" 1, "text" 2, else 0.
int toolsModeItem(const std::string& mode);
/// The provider list's item for ai.provider: the preset with exactly that id, else 0.
int providerItem(const std::string& provider);

}  // namespace vq

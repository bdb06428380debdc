/*
 * Builds the Settings dialog at run time from a template with no controls, creating each control
 * in WM_INITDIALOG and keeping the handles it reads back in a file-wide array indexed by Ctl.
 * createControls fills the controls from the App's latest settings. Close runs readBack over a
 * copy of those settings, saves it, hands it to applySettings, and reports a failed save or a
 * held-back apply on the status line. Every ending goes through endDialog, which frees the handle
 * array first. The item helpers map stored strings to list positions and are exported.
 */
#include "settings_dialog.h"

#include "chat_panel.h"
#include "providers.h"
#include "win_ui.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace vq {

namespace {

/// The controls read back on Close, by their place in the handle array.
enum Ctl : int {
    kTheme,
    kDetail,
    kPinNumbers,
    kPinNames,
    kHiddenPins,
    kGrid,
    kDim,
    kTooltips,
    kProvider,
    kDescription,
    kBaseUrl,
    kApiKey,
    kModel,
    kToolsEnabled,
    kToolsMode,
    kExtraPrompt,
    kClose,
    kCtlCount,
};

// Eighteen slots against the 17 Ctl values counted by kCtlCount; the static_assert stops a build
// whose enum outgrows the array.
constexpr size_t kHandleCount = 18;  // room for every control read back
static_assert(kCtlCount <= static_cast<int>(kHandleCount), "handle array too small");

/// One dialog at a time: its control handles, from WM_INITDIALOG until it ends.
std::unique_ptr<std::array<HWND, kHandleCount>> g_controls;

// Valid only while g_controls is set, from WM_INITDIALOG until endDialog; it returns a reference
// so createControls can store each new handle in its slot.
HWND& ctl(Ctl c) { return (*g_controls)[static_cast<size_t>(c)]; }

// Every control is a visible child. The id becomes its control id, which only the Close button
// needs (IDOK); the others pass 0 because they are found by handle, not by id.
HWND makeControl(HWND parent, const wchar_t* cls, const std::string& text, DWORD style, DWORD exStyle, int x, int y,
                 int w, int h, int id) {
    HWND hwnd = CreateWindowExW(exStyle, cls, toWide(text).c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    // The dialog's own font ("Segoe UI", 9 points) rather than the system font.
    if (hwnd) SendMessageW(hwnd, WM_SETFONT, static_cast<WPARAM>(SendMessageW(parent, WM_GETFONT, 0, 0)), FALSE);
    return hwnd;
}

HWND makeLabel(HWND parent, const std::string& text, int x, int y, int w, int h) {
    return makeControl(parent, L"STATIC", text, 0, 0, x, y, w, h, 0);
}

// The 200 height is the extent of the dropped-down list, not of the closed box, as with any
// drop-down combo.
HWND makeCombo(HWND parent, int x, int y, int w, int id) {
    return makeControl(parent, L"COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, x, y, w, 200, id);
}

HWND makeEdit(HWND parent, const std::string& text, int x, int y, int w, int h, DWORD extraStyle) {
    return makeControl(parent, L"EDIT", text, WS_TABSTOP | extraStyle, WS_EX_CLIENTEDGE, x, y, w, h, 0);
}

HWND makeCheck(HWND parent, const std::string& text, int x, int y, int w, bool on) {
    HWND hwnd = makeControl(parent, L"BUTTON", text, BS_AUTOCHECKBOX | WS_TABSTOP, 0, x, y, w, 22, 0);
    if (hwnd) SendMessageW(hwnd, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    return hwnd;
}

// Items are added in order, so an item's position is the index that the item helpers and readBack
// rely on.
void addItems(HWND combo, const std::vector<std::string>& items, int selected) {
    if (!combo) return;
    for (const std::string& item : items) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(toWide(item).c_str()));
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// Gives -1 both for a control that was never made and for a list with nothing selected (CB_ERR);
// readBack maps that to its defaults.
int selection(Ctl c) { return ctl(c) ? static_cast<int>(SendMessageW(ctl(c), CB_GETCURSEL, 0, 0)) : -1; }
bool ticked(Ctl c) { return ctl(c) && SendMessageW(ctl(c), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void createControls(HWND dlg, const Settings& s) {
    const std::vector<ProviderPreset>& presets = providerPresets();
    const int provider = providerItem(s.ai.provider);

    makeLabel(dlg, "Theme", 16, 16, 90, 20);
    ctl(kTheme) = makeCombo(dlg, 120, 13, 180, 0);
    addItems(ctl(kTheme), {"dark", "light", "blueprint", "paper"}, themeItem(s.theme));
    makeLabel(dlg, "Information density", 16, 44, 100, 20);
    ctl(kDetail) = makeCombo(dlg, 120, 41, 180, 0);
    // Any value other than "minimal" or "standard" lands on "verbose" (2).
    const int detail = s.detail_level == "minimal" ? 0 : s.detail_level == "standard" ? 1 : 2;
    addItems(ctl(kDetail), {"minimal", "standard", "verbose"}, detail);
    ctl(kPinNumbers) = makeCheck(dlg, "Show pin numbers", 16, 76, 260, s.show_pin_numbers);
    ctl(kPinNames) = makeCheck(dlg, "Show pin names", 16, 100, 260, s.show_pin_names);
    ctl(kHiddenPins) = makeCheck(dlg, "Show hidden pins (power pins etc.)", 16, 124, 300, s.show_hidden_pins);
    ctl(kGrid) = makeCheck(dlg, "Show grid", 16, 148, 260, s.show_grid);
    ctl(kDim) = makeCheck(dlg, "Dim everything except the highlighted trace", 16, 172, 320, s.dim_others);
    ctl(kTooltips) = makeCheck(dlg, "Show tooltips on hover", 16, 196, 260, s.tooltips);

    makeLabel(dlg, "\u2014\u2014\u2014 AI \u2014\u2014\u2014", 16, 228, 300, 20);
    makeLabel(dlg, "Provider", 16, 254, 90, 20);
    ctl(kProvider) = makeCombo(dlg, 120, 251, 220, 0);
    std::vector<std::string> labels;
    for (const ProviderPreset& p : presets) labels.push_back(p.label);
    addItems(ctl(kProvider), labels, provider);
    // providerItem falls back to 0, so with no presets the index is not below the size and the
    // label stays empty.
    const std::string description =
        provider < static_cast<int>(presets.size()) ? presets[static_cast<size_t>(provider)].description : "";
    ctl(kDescription) = makeLabel(dlg, description, 16, 282, 420, 36);
    makeLabel(dlg, "Base URL", 16, 324, 90, 20);
    ctl(kBaseUrl) = makeEdit(dlg, s.ai.base_url, 120, 321, 300, 22, ES_AUTOHSCROLL);
    makeLabel(dlg, "API key", 16, 352, 90, 20);
    ctl(kApiKey) = makeEdit(dlg, s.ai.api_key, 120, 349, 300, 22, ES_AUTOHSCROLL | ES_PASSWORD);
    makeLabel(dlg, "Model", 16, 380, 90, 20);
    ctl(kModel) = makeEdit(dlg, s.ai.model, 120, 377, 300, 22, ES_AUTOHSCROLL);
    ctl(kToolsEnabled) =
        makeCheck(dlg, "Give the AI tools to inspect and highlight the schematic", 16, 412, 420, s.ai.tools_enabled);
    makeLabel(dlg, "Tool-calling mode", 16, 440, 110, 20);
    ctl(kToolsMode) = makeCombo(dlg, 140, 437, 280, 0);
    addItems(ctl(kToolsMode),
             {"auto (native, falls back to text)", "native tool calling",
              "text-based (for models without tool support)"},
             toolsModeItem(s.ai.tools_mode));
    makeLabel(dlg, "Extra instructions", 16, 472, 420, 18);
    // The stored prompt uses "\n". withCrLf turns "a\nb" into "a\r\nb" so the multi-line edit
    // shows the break, and readBack undoes it.
    ctl(kExtraPrompt) = makeEdit(dlg, withCrLf(s.ai.extra_system_prompt), 16, 492, 420, 50,
                                 ES_MULTILINE | WS_VSCROLL | ES_AUTOVSCROLL);
    // Giving Close the IDOK id makes both it and Enter arrive as WM_COMMAND IDOK, which is the
    // path that saves.
    ctl(kClose) = makeControl(dlg, L"BUTTON", "Close", BS_PUSHBUTTON | WS_TABSTOP, 0, 360, 552, 80, 26, IDOK);
}

/// Close: the controls' state on top of the settings shown.
Settings readBack(const Settings& shown) {
    // Starting from the shown settings keeps every field that has no control in the dialog.
    Settings s = shown;
    static const char* const themes[] = {"dark", "light", "blueprint", "paper"};
    const int theme = selection(kTheme);
    // An unselected or missing list (-1) gives "dark"; the detail list likewise falls back to
    // "standard".
    s.theme = theme >= 0 && theme <= 3 ? themes[theme] : "dark";
    static const char* const details[] = {"minimal", "standard", "verbose"};
    const int detail = selection(kDetail);
    s.detail_level = detail >= 0 && detail <= 2 ? details[detail] : "standard";
    s.show_pin_numbers = ticked(kPinNumbers);
    s.show_pin_names = ticked(kPinNames);
    s.show_hidden_pins = ticked(kHiddenPins);
    s.show_grid = ticked(kGrid);
    s.dim_others = ticked(kDim);
    s.tooltips = ticked(kTooltips);
    const std::vector<ProviderPreset>& presets = providerPresets();
    const int provider = selection(kProvider);
    if (provider >= 0 && provider < static_cast<int>(presets.size())) {
        s.ai.provider = presets[static_cast<size_t>(provider)].id;  // the base URL is the field's
    }
    s.ai.base_url = getWindowTextUtf8(ctl(kBaseUrl));
    s.ai.api_key = getWindowTextUtf8(ctl(kApiKey));
    s.ai.model = getWindowTextUtf8(ctl(kModel));
    s.ai.tools_enabled = ticked(kToolsEnabled);
    const int mode = selection(kToolsMode);
    // Positions 1 and 2 follow toolsModeItem's order; -1 and 0 both give "auto".
    s.ai.tools_mode = mode == 1 ? "native" : mode == 2 ? "text" : "auto";
    // The edit control shows line breaks as CR LF; the setting keeps them as "\n".
    std::string prompt = getWindowTextUtf8(ctl(kExtraPrompt));
    std::string plain;
    // Only a '\r' directly followed by '\n' is dropped: "a\r\nb" becomes "a\nb", while "a\rb"
    // keeps its '\r'.
    for (size_t i = 0; i < prompt.size(); ++i) {
        if (!(prompt[i] == '\r' && i + 1 < prompt.size() && prompt[i + 1] == '\n')) plain += prompt[i];
    }
    s.ai.extra_system_prompt = plain;
    return s;
}

void endDialog(HWND dlg, INT_PTR result) {
    // With the handles freed before EndDialog, any later IDOK fails the g_controls check, so
    // readBack never runs on the ended dialog.
    g_controls.reset();
    EndDialog(dlg, result);
}

/// The in-memory template: no controls, "Segoe UI" 9 pt, 460 × 480 dialog units, "Settings".
std::vector<WORD> dialogTemplate() {
    // The template is sized in WORDs from the start, so the header and the strings after it stay
    // WORD-aligned, as the template format needs.
    std::vector<WORD> t(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    DLGTEMPLATE* d = reinterpret_cast<DLGTEMPLATE*>(t.data());
    // DS_SETFONT is what makes the point size and face name after the title part of the template;
    // makeControl then copies that font to each control.
    d->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    d->dwExtendedStyle = 0;
    d->cdit = 0;
    d->x = 0;
    d->y = 0;
    d->cx = 460;
    d->cy = 480;
    t.push_back(0);  // no menu
    t.push_back(0);  // the standard dialog class
    // The title is a null-terminated UTF-16 string, written one WORD per character.
    for (const wchar_t* p = L"Settings"; *p; ++p) t.push_back(static_cast<WORD>(*p));
    t.push_back(0);
    t.push_back(9);  // point size
    for (const wchar_t* p = L"Segoe UI"; *p; ++p) t.push_back(static_cast<WORD>(*p));
    t.push_back(0);
    return t;
}

}  // namespace

int themeItem(const std::string& theme) {
    if (theme == "dark") return 0;
    if (theme == "light") return 1;
    if (theme == "blueprint") return 2;
    // Any unknown name gives 3, the same as "paper".
    return 3;
}

int toolsModeItem(const std::string& mode) {
    if (mode == "native") return 1;
    if (mode == "text") return 2;
    return 0;
}

int providerItem(const std::string& provider) {
    const std::vector<ProviderPreset>& presets = providerPresets();
    for (size_t i = 0; i < presets.size(); ++i) {
        // The first preset whose id matches exactly wins; no match gives 0, the first preset.
        if (presets[i].id == provider) return static_cast<int>(i);
    }
    return 0;
}

namespace {

INT_PTR handleSettingsMessage(HWND dlg, UINT msg, WPARAM wp) {
    App* app = g_app;
    switch (msg) {
    case WM_INITDIALOG: {
        // A fresh all-null array each time, so a control that failed to be made reads as missing
        // rather than as a stale handle. Without an App, no controls are made at all.
        g_controls = std::make_unique<std::array<HWND, kHandleCount>>();
        g_controls->fill(nullptr);
        if (app) createControls(dlg, latestSettings(*app));
        // The template's 460 × 480 are dialog units. The window is instead resized to a 460 × 598
        // pixel client area, which fits the Close button ending at 552 + 26 = 578.
        // AdjustWindowRect adds the caption and frame for the dialog's style, with no menu.
        RECT rc{0, 0, 460, 598};
        AdjustWindowRect(&rc, static_cast<DWORD>(GetWindowLongW(dlg, GWL_STYLE)), FALSE);
        SetWindowPos(dlg, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top, SWP_NOMOVE | SWP_NOZORDER);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK) {
            if (app && g_controls) {
                // Saving comes before applying, and both run even when the save fails, so a failed
                // save still hands the new settings to applySettings.
                const Settings s = readBack(latestSettings(*app));
                std::string err;
                const bool saved = s.save(&err);
                const bool now = applySettings(*app, s);
                // A failed save is reported ahead of a held-back apply; a save that succeeds and
                // applies at once leaves the status line unchanged.
                if (!saved) {
                    setStatus("Could not save the settings: " + err);
                } else if (!now) {
                    setStatus("Settings saved; they take effect once the assistant has answered.");
                }
            }
            // Ends with 1 even when there was no App or no controls to read.
            endDialog(dlg, 1);
            return TRUE;
        }
        if (LOWORD(wp) == IDCANCEL) {
            endDialog(dlg, 2);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        endDialog(dlg, 2);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

INT_PTR CALLBACK settingsDlgProc(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    const INT_PTR closed = -1;
    // guardUi is given -1 as the `closed` value; when that comes back, the dialog is ended with 2,
    // as after Cancel.
    const INT_PTR r = guardUi(g_app, true, closed, [&] { return handleSettingsMessage(dlg, msg, wp); });
    if (r == closed) {
        endDialog(dlg, 2);  // memory ran out: the dialog closes as if cancelled
        return TRUE;
    }
    return r;
}

INT_PTR runSettingsDialog(App& app) {
    // The template vector lives for the whole modal call, which reads it when it creates the
    // dialog.
    const std::vector<WORD> t = dialogTemplate();
    return DialogBoxIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(t.data()),
                                   app.mainWindow, settingsDlgProc, 0);
}

}  // namespace vq

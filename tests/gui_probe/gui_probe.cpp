// A helper of the GUI test: run under Wine beside the viewer, it reads and drives
// the viewer's windows from outside, through window messages only.
//
//   gui_probe dump              one JSON object: each child control by id (class, text,
//                               enabled, visible), the rule-check rows, whether the
//                               settings dialog is open, the tab control's screen rectangle
//   gui_probe command ID        posts WM_COMMAND ID to the main window (a menu command, or
//                               BN_CLICKED for the Send button's id)
//   gui_probe settext ID TEXT   sets a control's text (WM_SETTEXT)
//   gui_probe dblclick-row N    selects rule-check row N and posts its double-click
//
// Exits 1 with a message when the viewer's main window is not there.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string>

namespace {

std::string utf8(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string textOf(HWND w) {
    const LRESULT n = SendMessageW(w, WM_GETTEXTLENGTH, 0, 0);
    std::wstring buf(static_cast<size_t>(n) + 1, L'\0');
    const LRESULT got = SendMessageW(w, WM_GETTEXT, static_cast<WPARAM>(n) + 1, reinterpret_cast<LPARAM>(&buf[0]));
    buf.resize(static_cast<size_t>(got > 0 ? got : 0));
    return utf8(buf);
}

std::string classOf(HWND w) {
    wchar_t buf[64] = L"";
    GetClassNameW(w, buf, 64);
    return utf8(buf);
}

struct Dump {
    std::string controls;
};

BOOL CALLBACK eachChild(HWND w, LPARAM lp) {
    Dump& d = *reinterpret_cast<Dump*>(lp);
    const int id = GetDlgCtrlID(w);
    if (id < 1001 || id > 1008) return TRUE;
    if (!d.controls.empty()) d.controls += ",";
    d.controls += "\"" + std::to_string(id) + "\":{\"class\":" + quoted(classOf(w)) + ",\"text\":" +
                  quoted(textOf(w)) + ",\"enabled\":" + (IsWindowEnabled(w) ? "true" : "false") +
                  ",\"visible\":" + (IsWindowVisible(w) ? "true" : "false") + "}";
    return TRUE;
}

HWND findChild(HWND main, int id) {
    struct Find {
        int id;
        HWND found;
    } f{id, nullptr};
    EnumChildWindows(
        main,
        [](HWND w, LPARAM lp) -> BOOL {
            Find& find = *reinterpret_cast<Find*>(lp);
            if (GetDlgCtrlID(w) != find.id) return TRUE;
            find.found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&f));
    return f.found;
}

std::string rows(HWND list) {
    std::string out;
    if (!list) return out;
    const LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const LRESULT n = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring buf(static_cast<size_t>(n > 0 ? n : 0) + 1, L'\0');
        const LRESULT got = SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&buf[0]));
        buf.resize(static_cast<size_t>(got > 0 ? got : 0));
        if (!out.empty()) out += ",";
        out += quoted(utf8(buf));
    }
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    if (argc < 2) {
        std::fputs("usage: gui_probe dump | command ID | settext ID TEXT | dblclick-row N\n", stderr);
        return 2;
    }
    HWND main = FindWindowW(L"VelloquinMain", nullptr);
    if (!main) {
        std::fputs("gui_probe: no VelloquinMain window\n", stderr);
        return 1;
    }
    const std::wstring cmd = argv[1];
    if (cmd == L"dump") {
        Dump d;
        EnumChildWindows(main, eachChild, reinterpret_cast<LPARAM>(&d));
        RECT tabs{0, 0, 0, 0};
        if (HWND t = findChild(main, 1002)) GetWindowRect(t, &tabs);
        const bool dialog = FindWindowW(L"#32770", L"Settings") != nullptr;
        std::printf("{\"controls\":{%s},\"rows\":[%s],\"settingsDialog\":%s,\"tabsRect\":[%ld,%ld,%ld,%ld]}\n",
                    d.controls.c_str(), rows(findChild(main, 1004)).c_str(), dialog ? "true" : "false", tabs.left,
                    tabs.top, tabs.right, tabs.bottom);
        return 0;
    }
    if (cmd == L"command" && argc == 3) {
        const int id = _wtoi(argv[2]);
        HWND from = findChild(main, id);  // a control's id: its click notification
        PostMessageW(main, WM_COMMAND, MAKEWPARAM(id, from ? BN_CLICKED : 0), reinterpret_cast<LPARAM>(from));
        return 0;
    }
    if (cmd == L"settext" && argc == 4) {
        HWND w = findChild(main, _wtoi(argv[2]));
        if (!w) return 1;
        SendMessageW(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]));
        return 0;
    }
    if (cmd == L"dblclick-row" && argc == 3) {
        HWND list = findChild(main, 1004);
        if (!list) return 1;
        SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(_wtoi(argv[2])), 0);
        PostMessageW(main, WM_COMMAND, MAKEWPARAM(1004, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
        return 0;
    }
    std::fputs("gui_probe: unknown command\n", stderr);
    return 2;
}

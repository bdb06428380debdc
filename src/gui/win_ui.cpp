/*
 * UTF-8 and UTF-16 conversions using the Win32 two-call pattern, window texts read and written in
 * UTF-8, and the LF to CR LF widening that multi-line edits need.
 */
#include "win_ui.h"

#include <vector>

namespace vq {

std::string toUtf8(const std::wstring& w) {
    if (w.empty()) return std::string();
    const int inLen = static_cast<int>(w.size());
    // The first call has no buffer and only measures; passing an explicit length keeps any
    // terminator out of both the count and the result.
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), inLen, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), inLen, &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring toWide(const std::string& s) {
    if (s.empty()) return std::wstring();
    const int inLen = static_cast<int>(s.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), inLen, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), inLen, &out[0], n);
    return out;
}

std::string getWindowTextUtf8(HWND hwnd) {
    if (!hwnd) return std::string();
    const int len = GetWindowTextLengthW(hwnd);
    if (len <= 0) return std::string();
    // One slot beyond the length holds the terminator that GetWindowTextW writes; only the count
    // it reports as copied is kept.
    std::vector<wchar_t> buf(static_cast<size_t>(len) + 1, L'\0');
    const int got = GetWindowTextW(hwnd, buf.data(), len + 1);
    return toUtf8(std::wstring(buf.data(), got > 0 ? static_cast<size_t>(got) : 0));
}

void setWindowTextUtf8(HWND hwnd, const std::string& text) {
    SetWindowTextW(hwnd, toWide(text).c_str());
}

std::string withCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        // For example, "a\nb" gives "a\r\nb", "a\r\nb" stays as it is, and a leading "\n" gains a
        // '\r'.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
        out += text[i];
    }
    return out;
}

}  // namespace vq

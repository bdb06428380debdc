// Small services of the Windows user interface that every window of the
// windowed viewer uses: UTF-8 / UTF-16 conversion and window texts in UTF-8.
//
// Conversions use code page 65001 without flags, so bytes that are not valid
// UTF-8 (or unpaired surrogates) become U+FFFD rather than failing; an empty
// input gives an empty result without a conversion call. None of these throw.
#pragma once

#include <windows.h>

#include <string>

namespace vq {

/// UTF-16 → UTF-8; an empty or unconvertible text gives "".
std::string toUtf8(const std::wstring& w);
/// UTF-8 → UTF-16; an empty or unconvertible text gives L"".
std::wstring toWide(const std::string& s);

/// The window's whole text as UTF-8; "" for a null window or an empty text.
std::string getWindowTextUtf8(HWND hwnd);
/// The text with each line break as "\r\n", as multi-line edit controls need: a "\n" not
/// already preceded by "\r" gains one.
std::string withCrLf(const std::string& text);

/// Sets the window's text from UTF-8.
void setWindowTextUtf8(HWND hwnd, const std::string& text);

}  // namespace vq

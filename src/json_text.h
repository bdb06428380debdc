// The one way the program writes a JSON value as text. Design texts need not be
// valid UTF-8 (a file may hold Latin-1 or broken bytes), and the JSON library
// throws on such strings by default; this writer never does.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vq {

/// `value` as JSON text: compact when `indent` is negative, else pretty-printed with `indent`
/// blanks per level; non-ASCII characters stay UTF-8 (not \u-escaped), and every byte that is
/// not part of valid UTF-8 is written as U+FFFD. No trailing line break. Never throws on text
/// contents, so the result is always valid UTF-8 JSON.
std::string jsonText(const nlohmann::json& value, int indent = -1);

}  // namespace vq

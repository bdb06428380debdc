// The flat listing and the setting of one key. Both work on toJson(), so the
// keys, their names and their types come from the one mapping in settings.cpp:
// a new member appears here without any change.
#include "settings.h"

#include "json_text.h"
#include "providers.h"
#include "string_util.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <exception>
#include <functional>
#include <stdexcept>

namespace vq {

namespace {

using nlohmann::json;

void setErr(std::string* err, const std::string& message) {
    if (err) *err = message;
}

// The pieces of a dotted key: "/" counts as ".", empty pieces are dropped.
std::vector<std::string> keyPieces(std::string key) {
    for (char& c : key)
        if (c == '/') c = '.';
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= key.size()) {
        size_t dot = key.find('.', start);
        if (dot == std::string::npos) dot = key.size();
        if (dot > start) pieces.push_back(key.substr(start, dot - start));
        start = dot + 1;
    }
    return pieces;
}

// The new JSON value for `value` typed as text, chosen by the type of the present value.
// Throws a standard exception when the text does not convert.
json convertLike(const json& present, const std::string& value) {
    if (present.is_boolean()) {
        const std::string v = toLower(value);
        return v == "1" || v == "true" || v == "yes" || v == "on";
    }
    if (present.is_number_integer()) return std::stoi(value);  // signed and unsigned both
    if (present.is_number_float()) {
        // JSON has no NaN or infinity: such a value would be saved as null and lost.
        const double d = std::stod(value);
        if (!std::isfinite(d)) throw std::out_of_range("stod");
        return d;
    }
    if (present.is_array()) {
        if (value.empty() || value[0] != '[') {
            json list = json::array();
            size_t start = 0;
            while (start <= value.size()) {
                size_t comma = value.find(',', start);
                if (comma == std::string::npos) comma = value.size();
                const std::string piece = trim(value.substr(start, comma - start));
                if (!piece.empty()) list.push_back(piece);
                start = comma + 1;
            }
            return list;
        }
        return json::parse(value);
    }
    return value;
}

}  // namespace

std::string normalizeSettingKey(const std::string& key) {
    std::string joined;
    for (const std::string& piece : keyPieces(key)) joined += (joined.empty() ? "" : ".") + piece;
    return joined;
}

std::vector<std::pair<std::string, std::string>> Settings::flat() const {
    std::vector<std::pair<std::string, std::string>> out;
    std::function<void(const json&, const std::string&)> walk = [&](const json& j, const std::string& name) {
        if (j.is_object()) {
            for (auto it = j.begin(); it != j.end(); ++it)
                walk(it.value(), name.empty() ? it.key() : name + "." + it.key());
        } else if (j.is_string()) {
            out.emplace_back(name, j.get<std::string>());
        } else {
            out.emplace_back(name, jsonText(j));  // never throws on invalid UTF-8 in a list
        }
    };
    walk(toJson(), "");
    return out;
}

bool Settings::set(const std::string& key, const std::string& value, std::string* err) {
    json j = toJson();
    const std::vector<std::string> pieces = keyPieces(key);
    if (pieces.empty()) {
        setErr(err, "empty key");
        return false;
    }
    json* current = &j;
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        auto it = current->find(pieces[i]);
        if (it == current->end() || !it->is_object()) {
            setErr(err, "unknown setting section '" + pieces[i] + "'");
            return false;
        }
        current = &*it;
    }
    auto member = current->find(pieces.back());
    if (member == current->end()) {
        setErr(err, "unknown setting '" + key + "' (run --settings to list them)");
        return false;
    }
    try {
        *member = convertLike(*member, value);
    } catch (const std::exception& e) {
        // The standard conversions name themselves; say so the same way on every library.
        std::string what = e.what();
        if (member->is_number_integer()) what = "stoi";
        else if (member->is_number_float()) what = "stod";
        setErr(err, "bad value: " + what);
        return false;
    }
    fromJson(j);
    if (pieces.back() == "provider") applyProviderPreset(*this, value);
    return true;
}

}  // namespace vq

// The settings file: where it is, reading it into a record, writing a record
// back, and the list of recent files.
//
// The file is the record's toJson() pretty-printed (two blanks per level, keys
// in byte order, UTF-8 unescaped, one final line break; CR LF on Windows
// through the runtime's text mode). Only ai.api_key differs: a non-empty key
// is stored in the protected form of key_store.h ("dpapi:…" on Windows,
// "secretbox:…" on Linux, whose key file lies in appDataDir()); an empty key
// is stored as "". Reading accepts both a protected key and a plain one
// written by hand.
//
// Saving never loses the previous file: the whole text is produced first
// (invalid UTF-8 or a key that cannot be protected fail before anything is
// opened), then written beside the file and renamed over it. A settings file that is a link
// (kept with other dotfiles elsewhere) stays one: the file it leads to is replaced.
#include "settings.h"

#include "key_store.h"
#include "platform_files.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <exception>

namespace vq {

namespace {

using nlohmann::json;

void setErr(std::string* err, const std::string& message) {
    if (err) *err = message;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len = 0;
        unsigned long cp = 0;
        unsigned long lowest = 0;  // below it the form is overlong
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2, cp = c & 0x1F, lowest = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3, cp = c & 0x0F, lowest = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4, cp = c & 0x07, lowest = 0x10000;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < lowest || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

// The dotted key of the first string in `j` (in key order) that is not valid UTF-8, or "".
std::string firstInvalidUtf8(const json& j, const std::string& name) {
    if (j.is_string()) return isValidUtf8(j.get_ref<const std::string&>()) ? "" : name;
    if (j.is_array()) {
        for (const json& e : j)
            if (!firstInvalidUtf8(e, name).empty()) return name;
    }
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            std::string bad = firstInvalidUtf8(it.value(), name.empty() ? it.key() : name + "." + it.key());
            if (!bad.empty()) return bad;
        }
    }
    return "";
}

// The whole text of the settings file for `s`, or false with one message.
bool fileText(const Settings& s, std::string* text, std::string* err) {
    json j = s.toJson();
    j["ai"]["api_key"] = "";  // stored protected below, whatever bytes it holds
    const std::string bad = firstInvalidUtf8(j, "");
    if (!bad.empty()) {
        setErr(err, "the value of " + bad + " is not valid UTF-8 text; the settings were not saved");
        return false;
    }
    if (!s.ai.api_key.empty()) {
        std::string stored, why;
        if (!protectSecret(s.ai.api_key, appDataDir(), &stored, &why)) {
            setErr(err, "the API key could not be protected, so the settings were not saved: " + why);
            return false;
        }
        j["ai"]["api_key"] = stored;
    }
    try {
        *text = j.dump(2) + "\n";
    } catch (const std::exception& e) {  // not expected after the check above
        setErr(err, std::string("the settings could not be written as JSON: ") + e.what());
        return false;
    }
    return true;
}

// Replaces a protected ai.api_key of a parsed file by the clear key, or removes it when it
// cannot be turned back, so that fromJson keeps the record's key. A plain key stays as it is.
void revealApiKey(json& j) {
    if (!j.is_object()) return;
    auto ai = j.find("ai");
    if (ai == j.end() || !ai->is_object()) return;
    auto key = ai->find("api_key");
    if (key == ai->end() || !key->is_string()) return;
    const std::string& stored = key->get_ref<const std::string&>();
    if (!isProtectedSecret(stored)) return;
    std::string plain;
    if (unprotectSecret(stored, appDataDir(), &plain, nullptr)) *key = plain;
    else ai->erase(key);
}

}  // namespace

std::string appDataDir() {
    std::string base;
#ifdef _WIN32
    if (!readEnv("APPDATA", &base)) base = ".";
    return base + "\\Velloquin";
#else
    if (readEnv("APPDATA", &base)) return base + "/Velloquin";
    if (readEnv("XDG_CONFIG_HOME", &base) && !base.empty()) return base + "/Velloquin";
    if (readEnv("HOME", &base) && !base.empty()) return base + "/.config/Velloquin";
    return "./Velloquin";
#endif
}

std::string settingsPath() {
    std::string path;
    if (readEnv("VELLOQUIN_SETTINGS", &path) && !path.empty()) return path;
    return appDataDir() + pathSeparator() + "settings.json";
}

bool Settings::load(std::string* err) {
    std::string text;
    if (!readWholeFile(settingsPath(), true, &text)) {
        setErr(err, "no settings file yet");
        return false;
    }
    json j;
    try {
        j = json::parse(text);
    } catch (const std::exception& e) {
        setErr(err, std::string("settings.json is not valid JSON: ") + e.what());
        return false;
    }
    revealApiKey(j);
    fromJson(j);
    return true;
}

bool Settings::save(std::string* err) const {
    makeFolder(appDataDir());  // may exist already; a real failure shows when writing
    std::string text;
    if (!fileText(*this, &text, err)) return false;
    const std::string path = settingsPath();
    if (!replaceFileContent(path, text, true)) {
        setErr(err, "cannot write " + path);
        return false;
    }
    return true;
}

void Settings::addRecent(const std::string& path) {
    recent.erase(std::remove(recent.begin(), recent.end(), path), recent.end());
    recent.insert(recent.begin(), path);
    if (max_recent >= 0 && recent.size() > static_cast<size_t>(max_recent))
        recent.resize(static_cast<size_t>(max_recent));
}

}  // namespace vq

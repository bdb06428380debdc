// The settings file with real files: every test gets its own temporary folder
// and points APPDATA (and VELLOQUIN_SETTINGS where it matters) into it. The
// Windows build runs the same tests under Wine, where DPAPI protects the key
// and the file has CR LF line ends.
#include "key_store.h"
#include "settings.h"
#include "settings_fixture.h"
#include "temp_files.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using nlohmann::json;
using vqtest::everythingChanged;
using vqtest::expectSame;
using vqtest::sep;

#ifdef _WIN32
// Every protected key in the file starts with this prefix: "dpapi:" on Windows and "secretbox:"
// elsewhere. Tests check stored values against it and use the other platform's prefix as input
// that cannot be read.
const char kMarker[] = "dpapi:";
#else
const char kMarker[] = "secretbox:";
#endif

/// `text` with the line ends the platform's text mode writes.
std::string platformLines(const std::string& text) {
#ifdef _WIN32
    // A CR goes before every LF, so "a\nb\n" becomes "a\r\nb\r\n". This matches what the text-mode
    // save writes on Windows.
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
#else
    return text;
#endif
}

using SettingsFile = vqtest::SettingsFolderTest;

// Each row sets or unsets the four variables (nullptr means unset) and checks both the folder and
// the file path. The rows show that the settings variable replaces only the file path, while the
// folder still follows the other rules.
TEST(SettingsLocation, EachRule) {
    struct Row {
        const char* appdata;  ///< nullptr: not set
        const char* xdg;
        const char* home;
        const char* settings;  ///< VELLOQUIN_SETTINGS
        std::string dir;
        std::string path;
        const char* why;
    };
#ifdef _WIN32
    const Row rows[] = {
        {"C:\\Users\\a\\AppData\\Roaming", nullptr, nullptr, nullptr, "C:\\Users\\a\\AppData\\Roaming\\Velloquin",
         "C:\\Users\\a\\AppData\\Roaming\\Velloquin\\settings.json", "APPDATA"},
        {nullptr, nullptr, nullptr, nullptr, ".\\Velloquin", ".\\Velloquin\\settings.json",
         "no APPDATA: below the current folder"},
        {"C:\\A", nullptr, nullptr, "D:\\x\\my.cfg", "C:\\A\\Velloquin", "D:\\x\\my.cfg",
         "VELLOQUIN_SETTINGS is a whole file name, used unchanged"},
        {"C:\\A", nullptr, nullptr, "", "C:\\A\\Velloquin", "C:\\A\\Velloquin\\settings.json",
         "an empty VELLOQUIN_SETTINGS is ignored"},
        {"C:\\A", "C:\\X", "C:\\H", nullptr, "C:\\A\\Velloquin", "C:\\A\\Velloquin\\settings.json",
         "XDG_CONFIG_HOME and HOME mean nothing on Windows"},
    };
#else
    // The lookup order outside Windows is APPDATA even when it is empty, then a non-empty
    // XDG_CONFIG_HOME, then HOME plus ".config", then the current folder. For example, APPDATA ""
    // gives "/Velloquin".
    const Row rows[] = {
        {"/a", "/x", "/h", nullptr, "/a/Velloquin", "/a/Velloquin/settings.json", "APPDATA first"},
        {"", "/x", "/h", nullptr, "/Velloquin", "/Velloquin/settings.json",
         "a set but empty APPDATA still counts, as on Windows"},
        {nullptr, "/x", "/h", nullptr, "/x/Velloquin", "/x/Velloquin/settings.json", "then XDG_CONFIG_HOME"},
        {nullptr, "", "/h", nullptr, "/h/.config/Velloquin", "/h/.config/Velloquin/settings.json",
         "an empty XDG_CONFIG_HOME is not set; then HOME"},
        {nullptr, nullptr, "", nullptr, "./Velloquin", "./Velloquin/settings.json", "an empty HOME neither"},
        {nullptr, nullptr, nullptr, nullptr, "./Velloquin", "./Velloquin/settings.json",
         "nothing set: below the current folder"},
        {"/a", nullptr, nullptr, "/s/other.json", "/a/Velloquin", "/s/other.json",
         "VELLOQUIN_SETTINGS is a whole file name, used unchanged"},
        {"/a", nullptr, nullptr, "", "/a/Velloquin", "/a/Velloquin/settings.json",
         "an empty VELLOQUIN_SETTINGS is ignored"},
    };
#endif
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        vqtest::ScopedEnv a("APPDATA", r.appdata), x("XDG_CONFIG_HOME", r.xdg), h("HOME", r.home),
            s("VELLOQUIN_SETTINGS", r.settings);
        EXPECT_EQ(vq::appDataDir(), r.dir);
        EXPECT_EQ(vq::settingsPath(), r.path);
    }
}

TEST(SettingsLocation, NothingSetMeansVelloquinBelowTheCurrentFolder) {
    vqtest::TempFolder tmp("cwd");
    vqtest::ScopedEnv a("APPDATA", nullptr), x("XDG_CONFIG_HOME", nullptr), h("HOME", nullptr),
        s("VELLOQUIN_SETTINGS", nullptr);
    const auto before = std::filesystem::current_path();
    // With nothing set, the file lands below the current folder, so the test moves into a
    // temporary folder first. It moves back before the first ASSERT, so a failure cannot leave the
    // process in the wrong folder.
    std::filesystem::current_path(std::filesystem::u8path(tmp.path()));
    vq::Settings saved;
    saved.theme = "light";
    std::string err;
    const bool ok = saved.save(&err);
    vq::Settings loaded;
    const bool loadedOk = loaded.load(&err);
    std::filesystem::current_path(before);
    ASSERT_TRUE(ok) << err;
    EXPECT_TRUE(loadedOk) << err;
    EXPECT_EQ(loaded.theme, "light");
    EXPECT_TRUE(vqtest::exists(tmp / "Velloquin" + sep() + "settings.json"));
}

TEST_F(SettingsFile, MissingFileLeavesTheRecord) {
    // A failed load keeps the caller's values. Starting from everythingChanged() shows that no
    // member was reset.
    vq::Settings s = everythingChanged();
    std::string err;
    EXPECT_FALSE(s.load(&err));
    EXPECT_EQ(err, "no settings file yet");
    expectSame(s, everythingChanged());
    // Passing nullptr for the message is allowed, and the result is still false.
    EXPECT_FALSE(s.load(nullptr));  // no message wanted: still fine
}

TEST_F(SettingsFile, AFolderInPlaceOfTheFileIsUnreadable) {
    vqtest::makeDir(dir());
    // A folder standing at the file's path is reported exactly like a missing file, not as a read
    // error.
    vqtest::makeDir(file());
    vq::Settings s;
    std::string err;
    EXPECT_FALSE(s.load(&err));
    EXPECT_EQ(err, "no settings file yet");
}

TEST_F(SettingsFile, TextThatIsNotJsonIsRefusedWithTheParserMessage) {
    struct Row {
        const char* text;
        const char* why;
    };
    const Row rows[] = {
        {"", "an empty file"},
        {"{\"theme\": \"light\"", "cut short"},
        {"{\"theme\": \"light\"} x", "something after the value"},
        {"// note\n{\"theme\": \"light\"}", "comments are not JSON"},
        {"{\"theme\": \"caf\xE9\"}", "Latin-1 text is not UTF-8"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        writeSettings(r.text);
        vq::Settings s = everythingChanged();
        std::string err;
        EXPECT_FALSE(s.load(&err));
        // The expected message is a fixed prefix followed by the parser's own message for the same
        // text. That parser message must name a line.
        EXPECT_EQ(err, "settings.json is not valid JSON: " + vqtest::jsonParseMessage(r.text));
        EXPECT_NE(err.find("line "), std::string::npos) << err;
        expectSame(s, everythingChanged());
    }
}

TEST_F(SettingsFile, TheMessageSaysSettingsJsonWhateverTheFileIsCalled) {
    const std::string other = tmp / "other.cfg";
    // The file name here is other.cfg, yet the message below still says settings.json.
    vqtest::ScopedEnv env("VELLOQUIN_SETTINGS", other);
    ASSERT_TRUE(vqtest::writeBytes(other, "{,}"));
    vq::Settings s;
    std::string err;
    EXPECT_FALSE(s.load(&err));
    EXPECT_EQ(err.rfind("settings.json is not valid JSON: [json.exception.parse_error", 0), 0u) << err;
}

TEST_F(SettingsFile, JsonThatIsNoObjectLoadsAndChangesNothing) {
    // These texts are valid JSON but not objects. Load accepts them and returns true, leaves err
    // as it was and keeps every member.
    for (const char* text : {"[]", "42", "  null\n"}) {
        writeSettings(text);
        vq::Settings s = everythingChanged();
        std::string err = "untouched";
        EXPECT_TRUE(s.load(&err)) << text;
        EXPECT_EQ(err, "untouched");
        expectSame(s, everythingChanged());
    }
}

TEST_F(SettingsFile, OneKnownKeyChangesOnlyThatMember) {
    // Keys missing from the file keep their current values. Load merges into the record instead of
    // resetting it to defaults.
    writeSettings("{\"glow\": 2.5}");
    vq::Settings s = everythingChanged();
    ASSERT_TRUE(s.load(nullptr));
    vq::Settings expected = everythingChanged();
    expected.glow = 2.5;
    expectSame(s, expected);
}

TEST_F(SettingsFile, CrLfAndAByteOrderMarkAreRead) {
    // The text starts with a UTF-8 byte order mark and uses CR LF line ends. Both must be
    // accepted.
    writeSettings("\xEF\xBB\xBF{\r\n  \"theme\": \"light\",\r\n  \"max_recent\": 3\r\n}\r\n");
    vq::Settings s;
    std::string err;
    ASSERT_TRUE(s.load(&err)) << err;
    EXPECT_EQ(s.theme, "light");
    EXPECT_EQ(s.max_recent, 3);
}

TEST_F(SettingsFile, SaveWritesTheFormatExactly) {
    vq::Settings defaults;
    std::string err;
    // A default record fixes the exact layout: the file must equal toJson().dump(2) plus one line
    // break, with the platform's line ends.
    ASSERT_TRUE(defaults.save(&err)) << err;
    // Two blanks per level, keys in byte order, one final line break; an empty key stays "".
    EXPECT_EQ(vqtest::readBytes(file()), platformLines(defaults.toJson().dump(2) + "\n"));

    vq::Settings s;
    // The path holds backslashes and non-ASCII UTF-8 bytes. The check below expects the
    // backslashes doubled and the other bytes written as they are.
    s.recent = {"C:\\d\\caf\xC3\xA9.kicad_sch"};
    s.analysis.passthrough_prefixes.clear();
    ASSERT_TRUE(s.save(&err)) << err;
    const std::string text = vqtest::readBytes(file());
    EXPECT_NE(text.find(platformLines("  \"recent\": [\n    \"C:\\\\d\\\\caf\xC3\xA9.kicad_sch\"\n  ],")),
              std::string::npos)
        << text;  // UTF-8 as it is, backslashes escaped
    EXPECT_NE(text.find("\"passthrough_prefixes\": [],"), std::string::npos) << text;
    // Glow and temperature keep their default values here. Glow shows that a double with no
    // fraction is still written with ".0".
    EXPECT_NE(text.find("\"glow\": 7.0,"), std::string::npos) << text;
    EXPECT_NE(text.find("\"temperature\": 0.2,"), std::string::npos) << text;
#ifndef _WIN32
    // Outside Windows, no CR may appear anywhere in the file.
    EXPECT_EQ(text.find('\r'), std::string::npos);
#endif
}

TEST_F(SettingsFile, SaveThenLoadGivesBackEveryMemberAndTheKeyIsNeverInClear) {
    const vq::Settings saved = everythingChanged();
    std::string err;
    ASSERT_TRUE(saved.save(&err)) << err;
    vq::Settings loaded;
    ASSERT_TRUE(loaded.load(&err)) << err;
    expectSame(loaded, saved);

    const std::string text = vqtest::readBytes(file());
    // The key must not appear in clear anywhere in the text. It must be stored under the
    // platform's prefix.
    EXPECT_EQ(text.find(saved.ai.api_key), std::string::npos) << text;
    const json j = json::parse(text);
    const std::string stored = j["ai"]["api_key"];
    EXPECT_EQ(stored.rfind(kMarker, 0), 0u) << stored;
    // Every other member is the record's own value.
    json expected = saved.toJson();
    // Only the key is replaced with its stored form, so any other difference between the file and
    // toJson() fails the test.
    expected["ai"]["api_key"] = stored;
    EXPECT_EQ(j, expected);
    EXPECT_EQ(text, platformLines(expected.dump(2) + "\n"));

    // Each save protects the key anew (a fresh nonce or blob), and it still reads back.
    ASSERT_TRUE(saved.save(&err)) << err;
    // A second save of the same record gives a different stored string. It must still read back as
    // the same key.
    const std::string again = json::parse(vqtest::readBytes(file()))["ai"]["api_key"];
    EXPECT_NE(again, stored);
    vq::Settings second;
    ASSERT_TRUE(second.load(&err)) << err;
    EXPECT_EQ(second.ai.api_key, saved.ai.api_key);
}

TEST_F(SettingsFile, AKeyWithAnyBytesRoundTrips) {
    vq::Settings saved;
    const char raw[] = "k\0\xFF\x01 \"quoted\" \\";  // not even UTF-8
    // sizeof raw - 1 drops only the terminator and keeps the embedded NUL, so the key holds bytes
    // that are not text at all.
    saved.ai.api_key = std::string(raw, sizeof raw - 1);
    std::string err;
    ASSERT_TRUE(saved.save(&err)) << err;
    vq::Settings loaded;
    ASSERT_TRUE(loaded.load(&err)) << err;
    EXPECT_EQ(loaded.ai.api_key, saved.ai.api_key);
}

TEST_F(SettingsFile, APlainKeyWrittenByHandIsReadAndThenSavedProtected) {
    // This key has no prefix. It is taken as it stands, and the next save must protect it.
    writeSettings("{\"ai\": {\"api_key\": \"sk-by-hand\", \"model\": \"m\"}}");
    vq::Settings s;
    std::string err;
    ASSERT_TRUE(s.load(&err)) << err;
    EXPECT_EQ(s.ai.api_key, "sk-by-hand");
    EXPECT_EQ(s.ai.model, "m");
    ASSERT_TRUE(s.save(&err)) << err;
    EXPECT_EQ(vqtest::readBytes(file()).find("sk-by-hand"), std::string::npos);
}

TEST_F(SettingsFile, AProtectedKeyThatCannotBeReadKeepsTheRecordsKey) {
    struct Row {
        std::string stored;
        const char* why;
    };
    // The rows cover a damaged value, a value that is not Base64, and the other platform's prefix.
    // In each case load still succeeds, keeps the record's key and reads the rest of the file.
    const Row rows[] = {
        {std::string(kMarker) + "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "damaged"},
        {std::string(kMarker) + "not base64!", "not Base64"},
#ifdef _WIN32
        {"secretbox:AAAA", "the other platform's form"},
#else
        {"dpapi:AAAA", "the other platform's form"},
#endif
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        writeSettings("{\"ai\": {\"api_key\": \"" + r.stored + "\", \"model\": \"m\"}}");
        vq::Settings s;
        s.ai.api_key = "before";
        std::string err;
        EXPECT_TRUE(s.load(&err)) << err;  // the rest of the file still loads
        EXPECT_EQ(s.ai.api_key, "before");
        EXPECT_EQ(s.ai.model, "m");
    }
}

TEST_F(SettingsFile, AFailedSaveLeavesTheOldFileByteForByte) {
    // A hand-written file must survive every failed save below byte for byte.
    const std::string old = "{\"theme\": \"light\"}\n";  // hand-written, not in our format
    writeSettings(old);

    // The temporary file beside the target cannot be created: a folder stands there.
    ASSERT_TRUE(vqtest::makeDir(file() + ".tmp"));
    std::string err;
    EXPECT_FALSE(everythingChanged().save(&err));
    EXPECT_EQ(err, "cannot write " + file());
    EXPECT_EQ(vqtest::readBytes(file()), old);
    // The blocking folder is removed, so the rows below fail only because of the UTF-8 check.
    vqtest::removeAll(file() + ".tmp");

    // A string member that is not UTF-8: refused before anything is opened.
    struct Row {
        void (*spoil)(vq::Settings&);
        const char* key;
    };
    // Each row spoils one string member with bytes that are not valid UTF-8. Save must refuse,
    // naming the member by its dotted path, before anything is opened.
    const Row rows[] = {
        {[](vq::Settings& s) { s.ai.model = "bad \xFF"; }, "ai.model"},
        {[](vq::Settings& s) { s.recent = {"ok", "caf\xE9"}; }, "recent"},
        {[](vq::Settings& s) { s.theme = "\xC3"; }, "theme"},                   // cut short
        {[](vq::Settings& s) { s.highlight_color = "\xC0\xAF"; }, "highlight_color"},  // overlong
        {[](vq::Settings& s) { s.ai.base_url = "\xED\xA0\x80"; }, "ai.base_url"},      // a surrogate
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.key);
        vq::Settings s;
        r.spoil(s);
        EXPECT_FALSE(s.save(&err));
        EXPECT_EQ(err, std::string("the value of ") + r.key + " is not valid UTF-8 text; the settings were not saved");
        EXPECT_EQ(vqtest::readBytes(file()), old);
        // No .tmp file beside the target shows that the check ran before any file was created.
        EXPECT_FALSE(vqtest::exists(file() + ".tmp"));
    }
}

TEST_F(SettingsFile, SavingIntoAFolderThatDoesNotExistFails) {
    // The parent folder of this path does not exist. Save must fail without creating it.
    const std::string target = tmp / "missing" + sep() + "settings.json";
    vqtest::ScopedEnv env("VELLOQUIN_SETTINGS", target);
    std::string err;
    EXPECT_FALSE(vq::Settings().save(&err));
    EXPECT_EQ(err, "cannot write " + target);
    EXPECT_FALSE(vqtest::exists(tmp / "missing"));
}

TEST_F(SettingsFile, VelloquinSettingsIsReadAndWrittenAndTheFolderIsStillCreated) {
    const std::string other = tmp / "elsewhere.json";
    // With the settings variable set, save writes to that file but still creates the application
    // folder. The default file stays absent, and load reads from the variable's path.
    vqtest::ScopedEnv env("VELLOQUIN_SETTINGS", other);
    vq::Settings s;
    s.theme = "light";
    std::string err;
    ASSERT_TRUE(s.save(&err)) << err;
    EXPECT_TRUE(vqtest::exists(other));
    EXPECT_TRUE(vqtest::exists(dir()));  // the application-data folder, created anyway
    EXPECT_FALSE(vqtest::exists(file()));
    vq::Settings back;
    ASSERT_TRUE(back.load(&err)) << err;
    EXPECT_EQ(back.theme, "light");
}

TEST_F(SettingsFile, PathsOutsideTheCodePageWork) {
    // Greek, Cyrillic and CJK: no single Windows code page holds them all.
    const std::string folder = tmp / "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 \xE6\x97\xA5\xE6\x9C\xAC";
    ASSERT_TRUE(vqtest::makeDir(folder));
    const std::string target = folder + sep() + "\xD0\xBD\xD0\xB0\xD1\x81\xD1\x82\xD1\x80.json";
    const std::string data = tmp / "\xE6\x95\xB0\xE6\x8D\xAE";
    ASSERT_TRUE(vqtest::makeDir(data));
    vqtest::ScopedEnv settings("VELLOQUIN_SETTINGS", target), app("APPDATA", data);
    EXPECT_EQ(vq::settingsPath(), target);
    EXPECT_EQ(vq::appDataDir(), data + sep() + "Velloquin");

    const vq::Settings saved = everythingChanged();
    std::string err;
    ASSERT_TRUE(saved.save(&err)) << err;
    EXPECT_TRUE(vqtest::exists(target));
    EXPECT_TRUE(vqtest::exists(data + sep() + "Velloquin"));
    vq::Settings loaded;
    ASSERT_TRUE(loaded.load(&err)) << err;
    expectSame(loaded, saved);
}

#ifndef _WIN32
TEST_F(SettingsFile, TheLinuxKeyFileIsPrivateAndKept) {
    vq::Settings s;
    s.ai.api_key = "sk-1";
    std::string err;
    ASSERT_TRUE(s.save(&err)) << err;
    const std::string keyFile = dir() + "/settings.key";
    struct stat st;
    ASSERT_EQ(stat(keyFile.c_str(), &st), 0);
    // The key file must be readable only by its owner and hold 32 bytes. It is created on the
    // first save and reused on the next.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    const std::string key = vqtest::readBytes(keyFile);
    ASSERT_TRUE(s.save(&err)) << err;
    EXPECT_EQ(vqtest::readBytes(keyFile), key);  // the same key for every save

    // Without its key file the key cannot come back; the rest of the file still loads.
    ASSERT_EQ(unlink(keyFile.c_str()), 0);
    vq::Settings back;
    ASSERT_TRUE(back.load(&err)) << err;
    EXPECT_EQ(back.ai.api_key, "");

    // A damaged key file stops a save that has a key to protect, before anything is written.
    const std::string before = vqtest::readBytes(file());
    // A key file of only five bytes makes any save with a key fail with the fixed message prefix.
    // The settings file keeps its earlier bytes.
    ASSERT_TRUE(vqtest::writeBytes(keyFile, "short"));
    s.theme = "light";
    EXPECT_FALSE(s.save(&err));
    EXPECT_EQ(err.rfind("the API key could not be protected, so the settings were not saved: ", 0), 0u) << err;
    EXPECT_EQ(vqtest::readBytes(file()), before);
    // A record without a key needs no key file.
    s.ai.api_key.clear();
    EXPECT_TRUE(s.save(&err)) << err;
}

TEST_F(SettingsFile, SaveKeepsTheFilesPermissions) {
    vq::Settings s;
    std::string err;
    ASSERT_TRUE(s.save(&err)) << err;
    // The mode set by hand after the first save must survive the next save, which replaces the
    // file.
    ASSERT_EQ(chmod(file().c_str(), 0640), 0);
    s.theme = "light";
    ASSERT_TRUE(s.save(&err)) << err;
    struct stat st;
    ASSERT_EQ(stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

/// True when `path` itself is a symbolic link (not followed).
bool isLink(const std::string& path) {
    struct stat st;
    // lstat looks at the link itself and does not follow it, so S_ISLNK reports whether path is a
    // link.
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

/// The text of the link `path`, or "" when it is none.
std::string linkText(const std::string& path) {
    char buffer[4096];
    // readlink does not end the buffer with a NUL, so the string is built from the returned length
    // n. An error returns -1, which becomes "".
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? "" : std::string(buffer, static_cast<size_t>(n));
}

// Settings kept elsewhere (a repository of dotfiles) and linked into place: a save changes the
// linked file and the link stays.
TEST_F(SettingsFile, ASaveGoesThroughALinkAndKeepsIt) {
    const std::string repo = tmp / "dotfiles";
    ASSERT_TRUE(vqtest::makeDir(repo));
    ASSERT_TRUE(vqtest::makeDir(dir()));
    const std::string target = repo + "/velloquin.json";
    ASSERT_TRUE(vqtest::writeBytes(target, "{\"theme\": \"light\"}"));
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    const std::string middle = tmp / "middle.json";
    struct Row {
        std::string link;  ///< the text of the link at settings.json
        const char* why;
    };
    const Row rows[] = {
        {target, "one link"},
        {"../../middle.json", "a relative link to a link: read from the link's own folder"},
    };
    // middle.json is itself a link to the target. The second row therefore makes the save follow
    // two links to reach the real file.
    ASSERT_EQ(symlink(target.c_str(), middle.c_str()), 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        // This removes the previous row's link. On the first row there is nothing to remove, and
        // the result is ignored.
        unlink(file().c_str());
        ASSERT_EQ(symlink(r.link.c_str(), file().c_str()), 0);
        vq::Settings s = everythingChanged();
        s.theme = r.why;
        std::string err;
        ASSERT_TRUE(s.save(&err)) << err;
        // After the save, both links must still be links with their text unchanged. The target
        // holds the new theme and keeps mode 0640, and no .tmp file is left beside either the link
        // or the target.
        EXPECT_TRUE(isLink(file()));
        EXPECT_EQ(linkText(file()), r.link);
        EXPECT_TRUE(isLink(middle));
        vq::Settings back;
        ASSERT_TRUE(back.load(&err)) << err;
        expectSame(back, s);
        EXPECT_EQ(json::parse(vqtest::readBytes(target))["theme"], r.why);
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        EXPECT_FALSE(vqtest::exists(file() + ".tmp"));
        EXPECT_FALSE(vqtest::exists(target + ".tmp"));
    }
}

TEST_F(SettingsFile, ADanglingLinkGetsItsTargetMade) {
    ASSERT_TRUE(vqtest::makeDir(dir()));
    const std::string target = tmp / "new.json";
    // The link points to a file that does not exist yet. Save must create that file and leave the
    // link in place.
    ASSERT_EQ(symlink(target.c_str(), file().c_str()), 0);
    vq::Settings s;
    s.theme = "light";
    std::string err;
    ASSERT_TRUE(s.save(&err)) << err;
    EXPECT_TRUE(isLink(file()));
    EXPECT_EQ(json::parse(vqtest::readBytes(target))["theme"], "light");

    // The folder the link points into must exist; it is not made.
    const std::string nowhere = tmp / "nowhere/x.json";
    unlink(file().c_str());
    ASSERT_EQ(symlink(nowhere.c_str(), file().c_str()), 0);
    EXPECT_FALSE(s.save(&err));
    EXPECT_EQ(err, "cannot write " + file());
    EXPECT_TRUE(isLink(file()));
    EXPECT_FALSE(vqtest::exists(tmp / "nowhere"));

    // Nor is a loop of links replaced.
    unlink(file().c_str());
    // A relative link named settings.json that points to itself forms a loop. Save must fail and
    // leave the link text as it was.
    ASSERT_EQ(symlink("settings.json", file().c_str()), 0);
    EXPECT_FALSE(s.save(&err));
    EXPECT_EQ(err, "cannot write " + file());
    EXPECT_EQ(linkText(file()), "settings.json");
}

TEST_F(SettingsFile, AFailedSaveThroughALinkLeavesLinkAndTarget) {
    ASSERT_TRUE(vqtest::makeDir(dir()));
    const std::string target = tmp / "kept.json";
    const std::string old = "{\"theme\": \"light\"}\n";
    ASSERT_TRUE(vqtest::writeBytes(target, old));
    ASSERT_EQ(symlink(target.c_str(), file().c_str()), 0);

    vq::Settings s;
    s.ai.model = "bad \xFF";  // cannot be written as JSON text
    std::string err;
    EXPECT_FALSE(s.save(&err));
    EXPECT_EQ(err, "the value of ai.model is not valid UTF-8 text; the settings were not saved");
    EXPECT_TRUE(isLink(file()));
    EXPECT_EQ(vqtest::readBytes(target), old);

    // The temporary file beside the target cannot be made: a folder stands there.
    ASSERT_TRUE(vqtest::makeDir(target + ".tmp"));
    EXPECT_FALSE(vq::Settings().save(&err));
    EXPECT_EQ(err, "cannot write " + file());
    EXPECT_TRUE(isLink(file()));
    EXPECT_EQ(linkText(file()), target);
    EXPECT_EQ(vqtest::readBytes(target), old);
    EXPECT_FALSE(vqtest::exists(file() + ".tmp"));
}

TEST_F(SettingsFile, AnUnwritableFolderLeavesTheOldFile) {
    // Root can write into a read-only folder, so for root this case cannot fail and is skipped.
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const std::string old = "{\"theme\": \"light\"}";
    writeSettings(old);
    ASSERT_EQ(chmod(dir().c_str(), 0500), 0);
    std::string err;
    const bool ok = vq::Settings().save(&err);
    // The folder's mode is set back before the checks, so the temporary folder can still be
    // removed if an EXPECT fails.
    chmod(dir().c_str(), 0700);
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, "cannot write " + file());
    EXPECT_EQ(vqtest::readBytes(file()), old);
}
#endif

TEST(SettingsRecent, AddRecent) {
    struct Row {
        std::vector<std::string> before;
        int maxRecent;
        const char* path;
        std::vector<std::string> after;
        const char* why;
    };
    // addRecent removes every byte-equal entry, puts the path first, then cuts the list to
    // max_recent when that is not negative. For example, {a,b,c,d} with 3 and "x" becomes
    // {x,a,b,c,d} and is cut to {x,a,b}.
    const Row rows[] = {
        {{"a", "b", "c"}, 10, "b", {"b", "a", "c"}, "moves to the front"},
        {{"a", "b", "c"}, 2, "b", {"b", "a"}, "then cut to max_recent"},
        {{}, 10, "x", {"x"}, "into an empty list"},
        {{"b", "a", "b"}, 10, "b", {"b", "a"}, "every equal entry goes"},
        {{"B", "a"}, 10, "b", {"b", "B", "a"}, "equal means byte for byte"},
        {{"a", "b"}, 0, "c", {}, "max_recent 0 keeps nothing"},
        {{"a", "b", "c"}, -1, "d", {"d", "a", "b", "c"}, "a negative max_recent is no limit"},
        {{"a", "b", "c", "d"}, 3, "x", {"x", "a", "b"}, "an over-long list is cut too"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        vq::Settings s;
        s.recent = r.before;
        s.max_recent = r.maxRecent;
        s.addRecent(r.path);
        EXPECT_EQ(s.recent, r.after);
    }
}

TEST(KeyStore, MarkersAndRefusals) {
    vqtest::TempFolder tmp("keys");
    EXPECT_TRUE(vq::isProtectedSecret("dpapi:AAAA"));
    EXPECT_TRUE(vq::isProtectedSecret("secretbox:AAAA"));
    // The prefix is recognised only at the start of the value. "sk-dpapi:" has it in the middle,
    // so it is not a protected value.
    EXPECT_FALSE(vq::isProtectedSecret("sk-dpapi:"));
    EXPECT_FALSE(vq::isProtectedSecret(""));

    std::string stored, plain, err;
    ASSERT_TRUE(vq::protectSecret("secret", tmp.path(), &stored, &err)) << err;
    EXPECT_EQ(stored.rfind(kMarker, 0), 0u);
    ASSERT_TRUE(vq::unprotectSecret(stored, tmp.path(), &plain, &err)) << err;
    EXPECT_EQ(plain, "secret");
    // One changed character of the protected text is refused, not misread.
    std::string tampered = stored;
    char& c = tampered[tampered.size() / 2];
    // Swapping the middle character between 'A' and 'B' always changes it, whatever it was before.
    c = c == 'A' ? 'B' : 'A';
    plain = "unchanged";
    EXPECT_FALSE(vq::unprotectSecret(tampered, tmp.path(), &plain, &err));
    // A refused value leaves the output untouched and sets a message.
    EXPECT_EQ(plain, "unchanged");
    EXPECT_FALSE(err.empty());
    // A value without a prefix is refused, and nullptr is allowed for the message.
    EXPECT_FALSE(vq::unprotectSecret("sk-plain", tmp.path(), &plain, nullptr));
}

}  // namespace

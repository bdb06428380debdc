// --settings and --set, run as the built program (the Windows one under Wine)
// with APPDATA and VELLOQUIN_SETTINGS pointing into a temporary folder.
#include "providers.h"
#include "run_process.h"
#include "settings.h"
#include "settings_fixture.h"
#include "temp_files.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {


// Runs the built program with args, in the environment the fixture sets up.
vqtest::ProcessResult run(const std::vector<std::string>& args) { return vqtest::runProcess(VQ_CLI_EXE, args); }

/// The settings file in a temporary folder (see SettingsFolderTest).
class CliSettings : public vqtest::SettingsFolderTest {
protected:
    /// The settings of the file, read in this process.
    vq::Settings stored() const {
        vq::Settings s;
        std::string err;
        // EXPECT rather than ASSERT: a failed load is reported, and the test goes on with whatever
        // s holds.
        EXPECT_TRUE(s.load(&err)) << err;
        return s;
    }
};

/// The listing that --settings prints for `s`, the key masked.
std::string listing(const vq::Settings& s, const std::string& path) {
    // Rebuilds the expected output from flat(): one "key = value" line per key in flat's order,
    // then a blank line and the file path. The API key is masked only when it is not empty.
    std::string out;
    for (const auto& [key, value] : s.flat())
        out += key + " = " + (key == "ai.api_key" && !value.empty() ? "********" : value) + "\n";
    return out + "\n(settings file: " + path + ")\n";
}

TEST_F(CliSettings, ListingWithNoFileShowsTheDefaultsAndTheWouldBePath) {
    // Extra arguments after --settings are expected to be ignored.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--settings"}, std::vector<std::string>{"--settings", "more", "args"}}) {
        auto res = run(args);
        EXPECT_EQ(res.exitCode, 0);
        EXPECT_EQ(res.out, listing(vq::Settings(), file()));
        EXPECT_EQ(res.err, "");
    }
    // The folder still not existing shows that listing creates neither the file nor its folder.
    EXPECT_FALSE(vqtest::exists(dir()));  // listing writes nothing
    // Pins the first three lines literally, so the defaults and their order are checked
    // independently of listing().
    EXPECT_EQ(run({"--settings"}).out.rfind("ai.allow_view_changes = true\nai.api_key = \nai.base_url = "
                                            "http://127.0.0.1:11434/v1\n",
                                            0),
              0u);
}

TEST_F(CliSettings, ListingOfAnInvalidFileQuietlyShowsTheDefaults) {
    // An unparseable file still lists the defaults, with exit 0 and nothing on stderr.
    writeSettings("{ not json");
    auto res = run({"--settings"});
    EXPECT_EQ(res.exitCode, 0);
    EXPECT_EQ(res.out, listing(vq::Settings(), file()));
    EXPECT_EQ(res.err, "");
}

TEST_F(CliSettings, SetAProviderSavesItWithItsBaseUrl) {
    auto res = run({"--set", "ai.provider", "custom"});
    EXPECT_EQ(res.exitCode, 0);
    EXPECT_EQ(res.out, "ai.provider = custom\n");
    EXPECT_EQ(res.err, "");
    const vq::Settings s = stored();
    EXPECT_EQ(s.ai.provider, "custom");
    // Choosing "custom" also stores the base URL of the fourth preset in providerPresets().
    EXPECT_EQ(s.ai.base_url, vq::providerPresets()[3].baseUrl);

    // The trailing argument is ignored, and switching to ollama replaces the base URL with its
    // own.
    res = run({"--set", "ai.provider", "ollama", "ignored"});
    EXPECT_EQ(res.exitCode, 0);
    EXPECT_EQ(res.out, "ai.provider = ollama\n");
    EXPECT_EQ(stored().ai.base_url, "http://127.0.0.1:11434/v1");
}

TEST_F(CliSettings, SetKeepsEveryOtherStoredKey) {
    vq::Settings before;
    before.theme = "light";
    before.recent = {"a.kicad_sch"};
    // save accepts a null error pointer.
    ASSERT_TRUE(before.save(nullptr));
    auto res = run({"--set", "glow", "3"});
    EXPECT_EQ(res.exitCode, 0);
    // The echo shows the text as typed, while the stored glow is the number 3.0.
    EXPECT_EQ(res.out, "glow = 3\n");  // the value as typed
    vq::Settings expected = before;
    expected.glow = 3.0;
    // Comparing the whole toJson() shows that theme and recent survived the update.
    EXPECT_EQ(stored().toJson(), expected.toJson());
}

TEST_F(CliSettings, UnknownKeyOrBadValueFailsAndLeavesTheFile) {
    struct Row {
        std::vector<std::string> args;
        std::string err;
    };
    // A slash-spelled key can still be unknown, and a dotted key under a non-section is its own
    // error. The stoi/stod exception text is passed through after "bad value: ".
    const Row rows[] = {
        {{"--set", "nope", "1"}, "Error: unknown setting 'nope' (run --settings to list them)\n"},
        {{"--set", "ai/foo", "1"}, "Error: unknown setting 'ai/foo' (run --settings to list them)\n"},
        {{"--set", "theme.x", "1"}, "Error: unknown setting section 'theme'\n"},
        {{"--set", "max_recent", "abc"}, "Error: bad value: stoi\n"},
        {{"--set", "glow", "nan"}, "Error: bad value: stod\n"},  // JSON has no NaN
    };
    // First with no file (none is made), then with one (it stays byte for byte).
    for (const bool withFile : {false, true}) {
        std::string old;
        if (withFile) {
            old = "{\"theme\": \"light\"}";
            writeSettings(old);
        }
        for (const Row& r : rows) {
            SCOPED_TRACE(r.args[1]);
            auto res = run(r.args);
            EXPECT_EQ(res.exitCode, 1);
            EXPECT_EQ(res.out, "");
            EXPECT_EQ(res.err, r.err);
            // Without a file, a failed --set creates none; with a file, the check below requires
            // it unchanged byte for byte.
            EXPECT_EQ(vqtest::exists(file()), withFile);
            if (withFile) {
                EXPECT_EQ(vqtest::readBytes(file()), old);
            }
        }
    }
}

TEST_F(CliSettings, TheApiKeyIsMaskedAndNeverStoredInClear) {
    auto res = run({"--set", "ai.api_key", "sk-live-123"});
    EXPECT_EQ(res.exitCode, 0);
    EXPECT_EQ(res.out, "ai.api_key = ********\n");
    const std::string text = vqtest::readBytes(file());
    EXPECT_FALSE(text.empty());
    // The plain key never appears in the file's text, yet stored() reads it back, so the file
    // holds it in some other form.
    EXPECT_EQ(text.find("sk-live-123"), std::string::npos) << text;
    EXPECT_EQ(stored().ai.api_key, "sk-live-123");  // the same user reads it back

    auto list = run({"--settings"});
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.out.find("\nai.api_key = ********\n"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("sk-live-123"), std::string::npos);
    vq::Settings expected;
    expected.ai.api_key = "sk-live-123";
    // Apart from the key, the listing is the defaults.
    EXPECT_EQ(list.out, listing(expected, file()));

    // Any spelling of the key is masked; an empty key prints as empty.
    res = run({"--set", "ai//api_key", "sk-2"});
    // "ai//api_key" is taken as the same setting and echoed as typed, masked.
    EXPECT_EQ(res.out, "ai//api_key = ********\n");
    // Setting the key to an empty value clears it, and an empty key prints unmasked.
    res = run({"--set", "ai/api_key", ""});
    EXPECT_EQ(res.exitCode, 0);
    EXPECT_EQ(res.out, "ai/api_key = \n");
    EXPECT_EQ(stored().ai.api_key, "");
}

TEST_F(CliSettings, SetRefusesToReplaceAFileThatIsNotJson) {
    const std::string old = "{\n  \"theme\": \"light\",\n}\n";  // a trailing comma typed by hand
    writeSettings(old);
    // The expected message comes from the JSON parser itself, so the test does not depend on its
    // wording.
    const std::string parser = vqtest::jsonParseMessage(old);
    ASSERT_FALSE(parser.empty());
    auto res = run({"--set", "glow", "3"});
    EXPECT_EQ(res.exitCode, 1);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "Error: " + file() + " is not valid JSON, so it was left unchanged: " + parser + "\n");
    EXPECT_EQ(vqtest::readBytes(file()), old);
}

TEST_F(CliSettings, SetRefusesToReplaceWhatItCannotRead) {
    ASSERT_TRUE(vqtest::makeDir(dir()));
    // A folder at the settings path cannot be read, so --set refuses, and the folder is still
    // there afterwards.
    ASSERT_TRUE(vqtest::makeDir(file()));  // a folder where the file should be
    auto res = run({"--set", "glow", "3"});
    EXPECT_EQ(res.exitCode, 1);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "Error: " + file() + " cannot be read, so it was left unchanged\n");
    EXPECT_TRUE(vqtest::exists(file()));
}

TEST_F(CliSettings, AFailedSaveIsReported) {
    vq::Settings before;
    ASSERT_TRUE(before.save(nullptr));
    const std::string old = vqtest::readBytes(file());
    // A folder named file() + ".tmp" blocks the temporary file, so the save fails and the original
    // is left byte for byte.
    ASSERT_TRUE(vqtest::makeDir(file() + ".tmp"));  // the temporary file cannot be made
    auto res = run({"--set", "theme", "light"});
    EXPECT_EQ(res.exitCode, 1);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "Error saving settings: cannot write " + file() + "\n");
    EXPECT_EQ(vqtest::readBytes(file()), old);
}

#ifndef _WIN32
TEST_F(CliSettings, SetThroughALinkToAFileNotMadeYet) {
    ASSERT_TRUE(vqtest::makeDir(dir()));
    const std::string target = tmp / "dotfiles.json";
    // A dangling link at the settings path. After --set, the path must still be a link, and its
    // target holds the saved settings.
    ASSERT_EQ(symlink(target.c_str(), file().c_str()), 0);
    auto res = run({"--set", "theme", "light"});
    EXPECT_EQ(res.exitCode, 0) << res.err;
    EXPECT_EQ(res.out, "theme = light\n");
    struct stat st;
    ASSERT_EQ(lstat(file().c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    vq::Settings expected;
    expected.theme = "light";
    // Saved form: toJson() dumped with a two-space indent and a final newline.
    EXPECT_EQ(vqtest::readBytes(target), expected.toJson().dump(2) + "\n");
}
#endif

TEST_F(CliSettings, ANonAsciiSettingsPath) {
    // A file name made of non-ASCII UTF-8 bytes.
    const std::string target = tmp / "\xCE\xA9 \xE6\x97\xA5\xE6\x9C\xAC.json";
    // Overrides VELLOQUIN_SETTINGS for this test's scope only.
    vqtest::ScopedEnv env("VELLOQUIN_SETTINGS", target);
    auto res = run({"--set", "theme", "light"});
    EXPECT_EQ(res.exitCode, 0) << res.err;
    EXPECT_TRUE(vqtest::exists(target));
    EXPECT_EQ(stored().theme, "light");
    auto list = run({"--settings"});
    EXPECT_NE(list.out.find("\ntheme = light\n"), std::string::npos);
    // The listing prints the path's bytes unchanged.
    EXPECT_NE(list.out.find("\n(settings file: " + target + ")\n"), std::string::npos) << list.out;
}

}  // namespace

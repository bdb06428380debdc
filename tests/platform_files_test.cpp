// The file-system seam: input files are read only when they are regular files,
// and on Windows a UTF-8 name becomes a wide one only by the strict conversion.
#include "platform_files.h"

#include "temp_files.h"

#include <gtest/gtest.h>

#include <string>

namespace {

#ifdef _WIN32
TEST(PlatformFiles, StrictUtf8ToWide) {
    struct Row {
        std::string utf8;
        bool ok;
        std::wstring wide;
        const char* why;
    };
    const Row rows[] = {
        {"", true, L"", "empty"},
        {"a\xC3\xA9\xF0\x9F\x98\x80", true, L"a\u00E9\U0001F600", "two- and four-byte forms"},
        {"a\xC0\xAF" "b", false, L"", "overlong '/' (C0 AF) must not become a separator"},
        {"\xE0\x80\xAF", false, L"", "three-byte overlong '/'"},
        {"\xED\xA0\x80", false, L"", "an encoded surrogate"},
        {"\xFF", false, L"", "a byte that starts nothing"},
        {"ab\xC3", false, L"", "cut inside a sequence"},
        {std::string("a\0b", 3), false, L"", "a NUL byte would cut the name"},
    };
    for (const Row& r : rows) {
        std::wstring out = L"stale";
        EXPECT_EQ(vq::utf8ToWide(r.utf8, &out), r.ok) << r.why;
        EXPECT_EQ(out, r.wide) << r.why;
    }
    EXPECT_EQ(vq::wideToUtf8(L"a\u00E9"), "a\xC3\xA9");
    const wchar_t lone[] = {L'x', 0xD800, 0};
    EXPECT_EQ(vq::wideToUtf8(lone), "x\xEF\xBF\xBD");  // an unpaired surrogate becomes U+FFFD
}
#endif

TEST(PlatformFiles, InputFilesAreReadOnlyWhenRegular) {
    vqtest::TempFolder dir("input");
    ASSERT_TRUE(vqtest::writeBytes(dir / "a.txt", std::string("x\0y", 3)));
    std::string text = "stale";
    vq::FileIdentity first, second;
    EXPECT_EQ(vq::readInputFile(dir / "a.txt", &text, &first), vq::InputRead::Ok);
    EXPECT_EQ(text, std::string("x\0y", 3));
    // The same file by another name has the same identity; another file has not.
    EXPECT_EQ(vq::readInputFile(dir / ("." + vqtest::sep() + "a.txt"), &text, &second), vq::InputRead::Ok);
    EXPECT_TRUE(first.sameFile(second));
    EXPECT_TRUE(first.sameFile(vq::fileIdentityOf(dir / "a.txt")));
    ASSERT_TRUE(vqtest::writeBytes(dir / "b.txt", ""));
    EXPECT_EQ(vq::readInputFile(dir / "b.txt", &text, &second), vq::InputRead::Ok);
    EXPECT_EQ(text, "");
    EXPECT_FALSE(first.sameFile(second));
    EXPECT_FALSE(vq::FileIdentity().sameFile(vq::FileIdentity()));  // unknown never matches

    text = "kept";
    EXPECT_EQ(vq::readInputFile(dir / "missing.txt", &text, nullptr), vq::InputRead::CannotOpen);
    EXPECT_EQ(vq::readInputFile(dir.path(), &text, nullptr), vq::InputRead::NotRegular);
    EXPECT_EQ(vq::readInputFile(std::string("a\0b", 3), &text, nullptr), vq::InputRead::CannotOpen);
    EXPECT_EQ(text, "kept");  // nothing is stored on failure
}

}  // namespace

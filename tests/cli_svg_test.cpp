// The --svg command run as a separate process: the file it writes, its
// messages and exit codes. The settings file is pointed at a file that does
// not exist, so the drawing uses the default settings.
#include "run_process.h"
#include "sample.h"
#include "svg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;

void useNoSettingsFile(const fs::path& dir) {
    const std::string value = (dir / "no-settings.json").u8string();
#ifdef _WIN32
    _putenv_s("VELLOQUIN_SETTINGS", value.c_str());
#else
    setenv("VELLOQUIN_SETTINGS", value.c_str(), 1);
#endif
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(CliSvg, WritesTheRootSheet) {
    const fs::path dir = fs::temp_directory_path() / ("vq_svg_" + std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    useNoSettingsFile(dir);
    const std::string expected = vq::exportSvg(*vq::loadBuiltInSample(), 0, vq::Settings{}, nullptr, 2000);

    // A name outside ASCII must reach the file system as the same name.
    const fs::path out = dir / fs::u8path("d\xC3\xA9mo.svg");
    std::ofstream(out) << "old contents, longer than nothing";
    auto res = vqtest::runProcess(VQ_CLI_EXE, {"--svg", "sample", out.u8string()});
    EXPECT_EQ(res.exitCode, 0) << res.err;
    EXPECT_EQ(res.out, "Wrote " + out.u8string() + " (" + std::to_string(expected.size()) + " bytes)\n");
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(slurp(out), expected) << "the file is replaced, byte for byte";

    const std::string missing = (dir / "no-such-folder" / "x.svg").u8string();
    res = vqtest::runProcess(VQ_CLI_EXE, {"--svg", "--sample", missing});
    EXPECT_EQ(res.exitCode, 1);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "Cannot write " + missing + "\n");

    const std::string design = std::string(VQ_TEST_DATA_DIR) + "/no_such_design.kicad_sch";
    res = vqtest::runProcess(VQ_CLI_EXE, {"--svg", design, (dir / "y.svg").u8string()});
    EXPECT_EQ(res.exitCode, 1);
    EXPECT_EQ(res.out, "");
    EXPECT_EQ(res.err, "Error: Cannot read file: " + design + "\n");
    EXPECT_FALSE(fs::exists(dir / "y.svg")) << "nothing is written when the design does not load";

    res = vqtest::runProcess(VQ_CLI_EXE, {"--svg", "sample"});
    EXPECT_EQ(res.exitCode, 1) << "too few arguments: the usage text";
    EXPECT_EQ(res.out.rfind("====", 0), 0u);

    fs::remove_all(dir);
}

}  // namespace

// SPDX-License-Identifier: MIT
// The renderer's outputs in a folder of the test's own: a file is seen by no name until it is
// whole, and then by its own name alone; and the hostile cases of links (to nothing, another
// user's in a sticky folder that anyone may write to), each refused with words of one line.
#include "render/render_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

namespace fs = std::filesystem;

// A folder of the test's own, removed with everything in it.
struct Scratch {
    std::string path;
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "kelvarine-output-XXXXXX").string();
        path = mkdtemp(pattern.data()) != nullptr ? pattern : "";
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string contentsOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

TEST(RenderOutput, AFileIsSeenByNoNameUntilItIsWholeThenByItsOwnAlone) {
    const Scratch scratch;
    ASSERT_FALSE(scratch.path.empty());
    const int probe = open(scratch.path.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0) GTEST_SKIP() << "this file system has no unnamed files";
    close(probe);
    writeFile(scratch / "old.png", "old");
    for (const char* name : {"new.png", "old.png"}) {
        SCOPED_TRACE(name);
        const std::set<std::string> before = namesIn(scratch.path);
        Output output;
        ASSERT_EQ(openOutput(scratch / name, false, output), 0);
        ASSERT_EQ(writeOutput(output, "picture", 7), 0);
        EXPECT_EQ(namesIn(scratch.path), before);
        if (before.count(name) != 0) {
            EXPECT_EQ(contentsOf(scratch / name), "old");
        }
        ASSERT_EQ(finishOutput(output), 0);
        EXPECT_EQ(contentsOf(scratch / name), "picture");
        std::set<std::string> after = before;
        after.insert(name);
        EXPECT_EQ(namesIn(scratch.path), after);
    }
    // Given up, it leaves nothing.
    Output output;
    ASSERT_EQ(openOutput(scratch / "given-up.png", false, output), 0);
    ASSERT_EQ(writeOutput(output, "half", 4), 0);
    abandonOutput(output);
    EXPECT_EQ(namesIn(scratch.path), (std::set<std::string>{"new.png", "old.png"}));
}

TEST(RenderOutput, HostileCasesOfLinksAreRefusedInOneLine) {
    const Scratch scratch;
    ASSERT_FALSE(scratch.path.empty());
    writeFile(scratch / "victim.png", "keep me");
    ASSERT_EQ(symlink("nowhere.png", (scratch / "dangling.png").c_str()), 0);
    ASSERT_EQ(symlink("dangling.png", (scratch / "chain.png").c_str()), 0);
    const struct {
        const char* name;
        int error;
    } cases[] = {
        {"dangling.png", outputDanglingLink},
        {"chain.png", outputDanglingLink},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Output output;
        EXPECT_EQ(openOutput(scratch / c.name, false, output), c.error);
        EXPECT_EQ(output.fd, -1);
    }
    EXPECT_EQ(namesIn(scratch.path),
              (std::set<std::string>{"victim.png", "dangling.png", "chain.png"}));

    // Another user's link in a sticky folder that anyone may write to: only root can plant one.
    if (geteuid() == 0) {
        const std::string shared = scratch / "shared";
        ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        const std::string link = shared + "/x.png";
        ASSERT_EQ(symlink((scratch / "victim.png").c_str(), link.c_str()), 0);
        ASSERT_EQ(lchown(link.c_str(), 4321, 4321), 0);
        Output output;
        EXPECT_EQ(openOutput(link, true, output), outputProtectedLink);
        EXPECT_EQ(contentsOf(scratch / "victim.png"), "keep me");
        EXPECT_EQ(namesIn(shared), (std::set<std::string>{"x.png"}));
        // The same link in a folder that is not sticky is followed.
        ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
        ASSERT_EQ(writeWholeOutput(link, false, "picture", 7), 0);
        EXPECT_EQ(contentsOf(scratch / "victim.png"), "picture");
    }

    for (int error : {outputDanglingLink, outputProtectedLink, outputReadOnly, EROFS}) {
        const std::string text = outputErrorText(error);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    }
}

}  // namespace

/*
 * Checks the reading and the checking of a file against a size limit, using real files, a folder,
 * a pipe and a device. Accepted files must come back byte for byte, with the limit itself still
 * allowed. Refusals are compared as whole messages, and the same table runs through both functions
 * so that their wording cannot drift apart.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/FileReading.h"
#include "tests/support/TempDirectory.h"

namespace fs = std::filesystem;

namespace {

// Returns "" when nothing was raised. Exceptions of other types pass through and fail the test.
std::string ReadError(const fs::path& path, std::uintmax_t maxSize, bool checkOnly) {
    try {
        if (checkOnly) CheckRegularFile(path, maxSize);
        else ReadRegularFile(path, maxSize);
    } catch (const EFileReadError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(ReadRegularFile, ReadsFilesUpToTheLimit) {
    TempDirectory folder;
    // The length is given because the text holds a zero byte; without it the string would end
    // after "ab".
    const std::string bytes("ab\0cd\xff", 6);
    std::ofstream(folder / "six.bin", std::ios::binary) << bytes;
    std::ofstream(folder / "empty.bin", std::ios::binary);
    EXPECT_EQ(ReadRegularFile(folder / "six.bin", 6), bytes);
    EXPECT_EQ(CheckRegularFile(folder / "six.bin", 6), 6u);
    EXPECT_EQ(ReadRegularFile(folder / "empty.bin", 0), "");
    const std::string large(300000, 'q');  // more than one read
    std::ofstream(folder / "large.bin", std::ios::binary) << large;
    EXPECT_EQ(ReadRegularFile(folder / "large.bin", large.size()), large);
}

// Each input is refused by both the check and the read, with the file's name
// and the reason; none of them blocks or is read into memory.
TEST(ReadRegularFile, RefusesWhatIsNotASmallRegularFile) {
    TempDirectory folder;
    fs::create_directory(folder / "sub");
    // Nobody writes to this pipe, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::ofstream(folder / "eleven.bin", std::ios::binary) << "01234567890";
    struct Case {
        fs::path path;
        std::string reason;
    };
    const Case cases[] = {
        {folder / "sub", "it is a folder, not a file"},
        {folder / "pipe", "it is a pipe, not a regular file"},
        {"/dev/zero", "it is a device, not a regular file"},
        {folder / "eleven.bin", "it holds 11 bytes, more than the 10 this file can have"},
        {folder / "missing.bin", "No such file or directory"},
    };
    // The limit is 10 here, one byte less than eleven.bin holds.
    for (const Case& c : cases) {
        for (bool checkOnly : {true, false}) {
            EXPECT_EQ(ReadError(c.path, 10, checkOnly), "Cannot read \"" + c.path.string() + "\": " + c.reason)
                << (checkOnly ? "check" : "read");
        }
    }
}

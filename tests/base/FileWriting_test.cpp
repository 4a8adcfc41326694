/*
 * Checks that a file is either replaced whole or left as it was, for single files and for sets
 * that are committed together. The tests compare contents and folder listings before and after, so
 * a forgotten temporary file shows up as an extra name. Failures are provoked with real obstacles:
 * folders, devices, missing paths, and small file systems mounted in a forked child. The path
 * checks made ahead of writing are tested by their exact messages.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/FileWriting.h"
#include "tests/support/TempDirectory.h"

namespace fs = std::filesystem;

namespace {

// A missing file gives "" just like an empty one, so callers that care about the difference also
// look at the listing or the file type.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Names only, without going into subfolders; a folder counts as one name. The set makes the
// comparison independent of directory order.
std::set<std::string> Listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// The message of the EFileWriteError that call raises, or "" if it raises none.
template <typename Call>
std::string WriteError(Call call) {
    // Only EFileWriteError becomes text; anything else travels on to the caller.
    try {
        call();
    } catch (const EFileWriteError& e) {
        return e.what();
    }
    return "";
}

// A file system that is read-only and one that is nearly full, each a small
// tmpfs mounted in a private mount namespace of this (forked) process. Returns
// false where the system allows no such namespace.
bool MountScratchFileSystems(const fs::path& readOnly, const fs::path& full) {
    // Root may make a mount namespace directly. Another user needs a new user namespace along with
    // it, which grants the right to mount inside it.
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNS) != 0) return false;
    } else {
        // The ids are read before unshare, because afterwards they show as unmapped until the maps
        // below are written.
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        // The kernel refuses an unprivileged process's gid_map until setgroups is denied, so this
        // comes first. Each map line reads inside id, outside id, count: for user 1000, "0 1000 1"
        // makes that user root in the namespace.
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    // Making every mount private first keeps the mounts below from spreading to the rest of the
    // system.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    if (mount("tmpfs", readOnly.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
    // The old file has to be written before the remount, after which nothing can be created here.
    std::ofstream(readOnly / "report.json") << "old";
    if (mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) return false;
    if (mount("tmpfs", full.c_str(), "tmpfs", 0, "size=64k") != 0) return false;
    std::ofstream(full / "report.json") << "old";
    return true;
}

// One target that must be refused, with the exact reason expected. The name only labels the
// failure text.
struct Case {
    const char* name;
    fs::path target;
    std::string reason;  // in the message, after the quoted path
};

// Runs every case and returns a description of each failure ("" when all pass).
std::string CheckRefusals(const std::vector<Case>& cases) {
    std::string failures;
    // 1 << 20 is 1048576 bytes, 16 times the 65536 bytes of a 64k tmpfs.
    const std::string bytes(1 << 20, 'x');  // larger than the small file system
    for (const Case& c : cases) {
        // An empty path marks a parent that does not exist; listing it would throw, so the folder
        // comparison is skipped for that case.
        const fs::path folder = fs::is_directory(c.target.parent_path()) ? c.target.parent_path() : fs::path();
        const std::set<std::string> before = folder.empty() ? std::set<std::string>() : Listing(folder);
        const std::string old = fs::is_regular_file(c.target) ? Contents(c.target) : "";
        const std::string message = WriteError([&] { WriteFileAtomically(c.target, bytes); });
        const std::string expected = "Cannot write \"" + c.target.string() + "\": " + c.reason;
        if (message != expected) failures += std::string(c.name) + ": got \"" + message + "\"\n";
        if (!folder.empty() && Listing(folder) != before) failures += std::string(c.name) + ": the folder changed\n";
        // If the old file vanished this condition is false, and the listing comparison above
        // reports it instead.
        if (fs::is_regular_file(c.target) && Contents(c.target) != old)
            failures += std::string(c.name) + ": the old file changed\n";
    }
    return failures;
}

}  // namespace

TEST(WriteFileAtomically, WritesAndReplacesWholeFiles) {
    TempDirectory folder;
    WriteFileAtomically(folder / "a.bin", std::string("first"));
    WriteFileAtomically(folder / "a.bin", std::string("second, longer"));
    WriteFileAtomically(folder / "b.txt", [](std::ostream& out) { out << "streamed " << 42; });
    const std::string large(1 << 20, 'l');
    // The empty piece in the middle must add nothing and must not end the output early.
    const std::string_view pieces[] = {"head ", "", large, " tail"};
    WriteFileAtomically(folder / "c.bin", pieces);
    EXPECT_EQ(Contents(folder / "a.bin"), "second, longer");
    EXPECT_EQ(Contents(folder / "b.txt"), "streamed 42");
    EXPECT_EQ(Contents(folder / "c.bin"), "head " + large + " tail");
    EXPECT_EQ(Listing(folder.path()), (std::set<std::string>{"a.bin", "b.txt", "c.bin"}));
    EXPECT_EQ(fs::status(folder / "a.bin").permissions() & fs::perms::owner_read, fs::perms::owner_read);
    // A link stays a link; the file it names gets the new contents.
    fs::create_symlink("a.bin", folder / "link.bin");
    // The link's target is relative, so it has to be resolved from the link's own folder rather
    // than the working directory.
    WriteFileAtomically(folder / "link.bin", std::string("through the link"));
    EXPECT_TRUE(fs::is_symlink(folder / "link.bin"));
    EXPECT_EQ(Contents(folder / "a.bin"), "through the link");
}

TEST(WriteFileAtomically, AWriterThatThrowsLeavesTheOldFile) {
    TempDirectory folder;
    WriteFileAtomically(folder / "a.bin", std::string("old"));
    EXPECT_THROW(WriteFileAtomically(folder / "a.bin",
                                     [](std::ostream& out) {
                                         // These bytes are already in the stream when the writer
                                         // throws, yet none of them may reach a.bin.
                                         out << "half";
                                         throw std::runtime_error("generator failed");
                                     }),
                 std::runtime_error);
    EXPECT_EQ(Contents(folder / "a.bin"), "old");
    EXPECT_EQ(Listing(folder.path()), std::set<std::string>{"a.bin"});
}

TEST(WriteFileAtomically, RefusesWhatCannotBeWrittenAndLeavesNothing) {
    TempDirectory folder;
    fs::create_directory(folder / "sub");
    std::ofstream(folder / "sub" / "keep.txt") << "keep";
    EXPECT_EQ(CheckRefusals({
                  {"a folder", folder / "sub", "it is a folder"},
                  {"a missing folder", folder / "missing" / "out.png", "No such file or directory"},
                  {"a device", "/dev/null", "it is a device, a pipe or a socket, not a regular file"},
              }),
              "");
}

TEST(WriteFileAtomically, ReadOnlyAndFullFileSystemsLeaveTheOldFile) {
    TempDirectory folder;
    const fs::path readOnly = folder / "ro", full = folder / "full";
    fs::create_directory(readOnly);
    fs::create_directory(full);
    // The mounts live in a child process, so that nothing outlives the test.
    int pipeEnds[2];
    // The child's results come back as text through this pipe, since a failed expectation in the
    // child would not be counted by the parent's test run.
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeEnds[0]);
        // Three outcomes share the pipe: "-" for no namespace, nothing at all for success, and
        // otherwise the list of failures.
        std::string failures = "-";  // the namespace could not be made
        if (MountScratchFileSystems(readOnly, full)) {
            failures = CheckRefusals({
                {"a read-only file system", readOnly / "report.json", "Read-only file system"},
                {"a full file system", full / "report.json", "No space left on device"},
            });
        }
        if (!failures.empty() && write(pipeEnds[1], failures.data(), failures.size()) < 0) _exit(3);
        // _exit skips destructors and exit handlers, so the child neither cleans up objects the
        // parent still uses nor carries on with the remaining tests.
        _exit(0);
    }
    // The parent must close its own copy of the write end, or the read loop would never see the
    // end of the pipe.
    close(pipeEnds[1]);
    std::string failures;
    char buffer[256];
    // Reading to the end before waitpid means the child cannot get stuck on a full pipe while the
    // parent waits for it.
    for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) failures.append(buffer, got);
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checked before the text is judged: a child that crashed may have sent nothing, which would
    // otherwise look like success.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (failures == "-") GTEST_SKIP() << "this system allows no private mount namespace";
    EXPECT_EQ(failures, "");
}

TEST(CheckOutputPaths, RefusesFoldersMissingFoldersAndOneFileTwice) {
    TempDirectory folder;
    const std::string a = (folder / "a.png").string();
    EXPECT_EQ(WriteError([&] { CheckOutputPaths({folder / "a.raw", folder / "a.png"}); }), "");
    EXPECT_EQ(
        WriteError([&] {
            // The "." makes the two spellings differ while both name one file, so comparing the
            // paths as text would miss it. The message quotes the second spelling.
            CheckOutputPaths({folder / "a.png", folder.path() / "." / "a.png"});
        }),
        "Cannot write \"" + (folder.path() / "." / "a.png").string() + "\": the same file is given for two outputs");
    EXPECT_EQ(WriteError([&] { CheckOutputPaths({folder.path()}); }),
              "Cannot write \"" + folder.path().string() + "\": it is a folder");
    EXPECT_EQ(WriteError([&] { CheckOutputPaths({folder / "no" / "a.png"}); }),
              "Cannot write \"" + (folder / "no" / "a.png").string() + "\": the folder \"" + (folder / "no").string() +
                  "\" does not exist");
}

// An output inside a folder that the run makes before it writes (such as a
// light map inside the textures folder) is allowed, however it is spelled.
TEST(CheckOutputPaths, TakesTheFoldersTheRunMakes) {
    TempDirectory folder;
    const fs::path made = folder / "tex";
    EXPECT_EQ(WriteError([&] { CheckOutputPaths({made / "light.png", folder / "a.raw"}, {made}); }), "");
    EXPECT_EQ(WriteError([&] { CheckOutputPaths({folder.path() / "." / "tex" / "light.png"}, {made}); }), "");
    // Only the listed folder itself counts as existing; a folder below it is still missing.
    EXPECT_EQ(WriteError([&] { CheckOutputPaths({made / "deeper" / "light.png"}, {made}); }),
              "Cannot write \"" + (made / "deeper" / "light.png").string() + "\": the folder \"" +
                  (made / "deeper").string() + "\" does not exist");
    EXPECT_EQ(
        WriteError([&] { CheckOutputPaths({made / "light.png"}, {folder / "other"}); }),
        "Cannot write \"" + (made / "light.png").string() + "\": the folder \"" + made.string() + "\" does not exist");
}

TEST(AtomicFileSet, AFailedOutputLeavesNoneOfTheOthers) {
    TempDirectory folder;
    std::ofstream(folder / "a.raw") << "old a";
    {
        // The inner scope ends the set's life without a Commit, so the checks after it see what
        // its destructor leaves behind.
        AtomicFileSet outputs;
        outputs.Write(folder / "a.raw", std::string("new a"));
        outputs.Write(folder / "b.json", std::string("new b"));
        EXPECT_NE(WriteError([&] { outputs.Write(folder / "missing" / "c.png", std::string("c")); }), "");
        // No Commit: the run failed.
    }
    EXPECT_EQ(Contents(folder / "a.raw"), "old a");
    EXPECT_EQ(Listing(folder.path()), std::set<std::string>{"a.raw"});

    AtomicFileSet outputs;
    outputs.Write(folder / "a.raw", std::string("new a"));
    // A refused duplicate does not spoil the set: it goes on taking files, and the commit keeps
    // the first contents given for a.raw.
    EXPECT_EQ(
        WriteError([&] { outputs.Write(folder.path() / "." / "a.raw", std::string("again")); }),
        "Cannot write \"" + (folder.path() / "." / "a.raw").string() + "\": the same file is given for two outputs");
    const std::string_view pieces[] = {"new", " ", "b"};
    outputs.Write(folder / "b.json", pieces);
    outputs.Commit();
    EXPECT_EQ(Contents(folder / "a.raw"), "new a");
    EXPECT_EQ(Contents(folder / "b.json"), "new b");
    EXPECT_EQ(Listing(folder.path()), (std::set<std::string>{"a.raw", "b.json"}));
}

// The obstacle appears after all three writes were accepted, so only Commit can meet it.
// Afterwards a.raw has its old contents again and c.json does not exist.
TEST(AtomicFileSet, AFailedRenamePutsTheEarlierTargetsBack) {
    TempDirectory folder;
    std::ofstream(folder / "a.raw") << "old a";
    AtomicFileSet outputs;
    outputs.Write(folder / "a.raw", std::string("new a"));
    outputs.Write(folder / "b.png", std::string("new b"));
    outputs.Write(folder / "c.json", std::string("new c"));
    // Something else takes b's name before the set is complete.
    fs::create_directory(folder / "b.png");
    std::ofstream(folder / "b.png" / "inside") << "x";
    const std::string message = WriteError([&] { outputs.Commit(); });
    EXPECT_EQ(message, "Cannot write \"" + (folder / "b.png").string() + "\": it is a folder");
    EXPECT_EQ(Contents(folder / "a.raw"), "old a");
    EXPECT_EQ(Listing(folder.path()), (std::set<std::string>{"a.raw", "b.png"}));
}

// Threads writing into one set at once: every file lands once, one name
// given on every thread is taken by one of them, and a write that failed
// leaves its name free for a later one.
TEST(AtomicFileSet, SeveralThreadsWriteIntoOneSet) {
    TempDirectory folder;
    fs::create_directory(folder / "second");
    fs::create_directory(folder / "taken.png");
    AtomicFileSet outputs;
    // This refusal happens before the threads start. The same name is written again after they
    // finish, which works only if the failed attempt did not keep it reserved.
    EXPECT_EQ(WriteError([&] { outputs.Write(folder / "taken.png", std::string("x")); }),
              "Cannot write \"" + (folder / "taken.png").string() + "\": it is a folder");
    fs::remove(folder / "taken.png");

    constexpr int kThreads = 4, kFilesEach = 40;
    std::atomic<int> sharedWritten = 0, sharedRefused = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied because the loop changes it while threads run; the objects captured by
        // reference outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kFilesEach; ++i) {
                const fs::path sub = i % 2 ? folder / "second" : folder.path();
                // Name and contents both identify the writer: thread 2 with i = 7 writes "2007" to
                // second/2_7. As i stays below 40, no two files hold the same number.
                outputs.Write(sub / (std::to_string(t) + "_" + std::to_string(i)), std::to_string(t * 1000 + i));
            }
            // Which thread wins is left open, so only the counts are checked, not the contents of
            // shared.json.
            if (WriteError([&] { outputs.Write(folder / "shared.json", std::to_string(t)); }).empty()) ++sharedWritten;
            else ++sharedRefused;
        });
    }
    // The threads must be done before Commit, so that the set is complete and the counters are
    // final.
    for (std::thread& thread : threads) thread.join();
    outputs.Write(folder / "taken.png", std::string("now a file"));
    outputs.Commit();

    EXPECT_EQ(sharedWritten, 1);
    EXPECT_EQ(sharedRefused, kThreads - 1);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kFilesEach; ++i) {
            const fs::path sub = i % 2 ? folder / "second" : folder.path();
            EXPECT_EQ(Contents(sub / (std::to_string(t) + "_" + std::to_string(i))), std::to_string(t * 1000 + i));
        }
    }
    EXPECT_EQ(Contents(folder / "taken.png"), "now a file");
    // No temporaries are left.
    EXPECT_EQ(Listing(folder.path()).size(), kThreads * kFilesEach / 2 + 3u);
    // Half of the 4 * 40 files, the 80 with odd i, are in here. The outer folder holds the other
    // 80 plus second, taken.png and shared.json, 83 names in all.
    EXPECT_EQ(Listing(folder / "second").size(), kThreads * kFilesEach / 2 + 0u);
}

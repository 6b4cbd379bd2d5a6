// What the program meets where it expects a file or a folder: each odd kind is named with its path,
// and nothing waits on a FIFO's other end or reads a device without end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/files.h"
#include "support/temp_dir.h"

namespace gs::testing {
namespace {

namespace fs = std::filesystem;
using engine::IfMissing;

// One of each kind, in a folder of its own.
struct OddFiles {
    // Must stay the first member: the path initialisers below call it, and members are initialised
    // in declaration order.
    TempDir dir;
    // These are just paths until the constructor runs. "missing" is never created there, so it
    // stands for a path with nothing behind it.
    std::string file = dir.file("file"), fifo = dir.file("fifo"), folder = dir.file("folder"), loop = dir.file("loop"),
                missing = dir.file("missing");
    OddFiles() {
        dir.write("file", "abc");
        EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        fs::create_directory(folder);
        // The target is relative and resolves within the link's own folder, so following it leads
        // back to the link and never reaches a file.
        fs::create_symlink("loop", loop);  // a link to itself
    }
};

// Runs the check and the read on each path, since both must refuse the same kinds. A plain
// blocking open of the FIFO for reading would hang here, as no writer exists.
TEST(Files, EachKindThatIsNoRegularFileIsNamedBeforeAnythingOpensIt) {
    OddFiles f;
    struct Case {
        std::string path;
        std::string error;  // empty: a regular file
    };
    const Case cases[] = {
        {f.file, ""},
        {f.fifo, f.fifo + ": is a FIFO (named pipe), not a scenario file"},
        {"/dev/zero", "/dev/zero: is a device, not a scenario file"},
        {f.folder, f.folder + ": is a directory, not a scenario file"},
        {f.loop, f.loop + ": a loop of symbolic links"},
        {f.missing, f.missing + ": no such file or directory"},
    };
    for (const Case& c : cases) {
        std::string checked, read;
        // The expected result follows from the error text: an empty one means the call must
        // succeed.
        EXPECT_EQ(engine::check_regular_file(c.path, checked, IfMissing::Fail, "scenario file"), c.error.empty())
            << c.path;
        auto text = engine::read_regular_file(c.path, read, 1 << 20, "scenario file");
        EXPECT_EQ(text.has_value(), c.error.empty()) << c.path;
        if (c.error.empty()) {
            EXPECT_EQ(*text, "abc");
        } else {
            // rfind with position 0 can match only at the start, so this is a prefix test: the
            // message must begin with the path and reason, but may go on after them.
            EXPECT_EQ(checked.rfind(c.error, 0), 0u) << checked;
            EXPECT_EQ(read.rfind(c.error, 0), 0u) << read;
        }
    }
}

TEST(Files, OpeningToWriteCreatesWhatIsMissingAndRefusesTheRestWithoutWaiting) {
    OddFiles f;
    struct Case {
        std::string path;
        bool opens;
        std::string error;
    };
    // No description is passed in this test, so the messages say "not a regular file" where the
    // test above got "not a scenario file".
    const Case cases[] = {
        {f.file, true, ""},
        {f.missing, true, ""},  // created
        {f.fifo, false, ": is a FIFO (named pipe), not a regular file"},
        {"/dev/zero", false, ": is a device, not a regular file"},
        {f.folder, false, ": is a directory, not a regular file"},
        {f.loop, false, ": a loop of symbolic links"},
    };
    for (const Case& c : cases) {
        std::string error;
        // O_CREAT is what lets the missing path succeed, and O_APPEND puts the byte written below
        // after the existing "abc" instead of over it.
        int fd = engine::open_regular_file(c.path, O_WRONLY | O_APPEND | O_CREAT, error);
        EXPECT_EQ(fd >= 0, c.opens) << c.path << ": " << error;
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, "x", 1), 1) << "the descriptor is usable";
            // A descriptor left non-blocking would behave differently from an ordinary open for
            // whoever uses it next.
            EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "and blocking again";
            ::close(fd);
            // For the missing path this also proves that the open created a file.
            EXPECT_TRUE(fs::is_regular_file(c.path));
        } else {
            // An exact match, unlike the prefix test used for reading, so nothing may follow the
            // reason.
            EXPECT_EQ(error, c.path + c.error);
        }
    }
    // With a reader at the other end a FIFO opens at once, and is still refused.
    int reader = ::open(f.fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // Opening a FIFO for reading with O_NONBLOCK succeeds without a writer. From here on a write
    // open would succeed too, so the refusal below has to come from looking at the kind of file,
    // not from a failed open.
    ASSERT_GE(reader, 0);
    std::string error;
    EXPECT_LT(engine::open_regular_file(f.fifo, O_WRONLY, error), 0);
    EXPECT_NE(error.find("is a FIFO"), std::string::npos) << error;
    ::close(reader);
}

TEST(Files, AFolderIsCheckedAsAFolder) {
    OddFiles f;
    struct Case {
        std::string path;
        IfMissing missing;
        std::string error;  // empty: passes
    };
    // Allow excuses only a path that doesn't exist: a file, a FIFO or a loop is refused all the
    // same. In the last case the loop is in a parent of the path, and that must not be mistaken
    // for a missing folder.
    const Case cases[] = {
        {f.folder, IfMissing::Fail, ""},
        {f.missing, IfMissing::Allow, ""},
        {f.missing, IfMissing::Fail, ": no such file or directory"},
        {f.file, IfMissing::Allow, ": is a regular file, not a directory (--data-dir)"},
        {f.fifo, IfMissing::Allow, ": is a FIFO (named pipe), not a directory (--data-dir)"},
        {f.loop, IfMissing::Allow, ": a loop of symbolic links"},
        {f.loop + "/inner", IfMissing::Allow, ": a loop of symbolic links"},
    };
    for (const Case& c : cases) {
        std::string error;
        // The description is repeated in the message after "not a", so the caller's option name
        // reaches the user.
        EXPECT_EQ(engine::check_directory(c.path, error, c.missing, "directory (--data-dir)"), c.error.empty())
            << c.path;
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.path + c.error);
        }
    }
}

}  // namespace
}  // namespace gs::testing

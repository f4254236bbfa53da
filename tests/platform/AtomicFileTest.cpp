/*
 * Checks that an atomic file write either replaces a file whole or leaves the old one as it was,
 * with no temporary file left in the folder. Each test works in its own TempDir and compares the
 * folder and the contents afterwards. Failures are produced for real: a writer dropped unfinished,
 * a process-wide limit on file size, and targets that cannot be written. The error text is checked
 * too, since it has to name the path and the reason.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>

#include "TestFiles.h"
#include "platform/AtomicFile.h"
#include "platform/Errors.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder holds the file with those contents and nothing else: no temporary file left.
void ExpectOnly(const fs::path& folder, const fs::path& file, const std::string& contents) {
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
    EXPECT_EQ(entries, 1u);
    EXPECT_EQ(ReadFile(file), contents);
}

// Files may grow only to `bytes` while it lives: a write past that fails as on a full disk.
class FileSizeLimit {
  public:
    // SIGXFSZ is ignored before the limit drops: its default action ends the process, while an
    // ignored signal lets the write return an error.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        // Only the soft limit moves. The hard limit stays, so the destructor can raise the soft
        // one again without privileges.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Undone in reverse: the limit is lifted while the signal is still ignored, so no write in
    // between can end the process.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST(AtomicFile, ReplacesTheFileWithTheModeOfANewFile) {
    TempDir dir;
    const fs::path file = dir.path() / "run.json";
    WriteFile(file, "old");
    WriteFileAtomically(file, "new contents");
    ExpectOnly(dir.path(), file, "new contents");
    // umask can only be read by setting it, so it is set to 0 and put back at once. With a mask of
    // 022 the expected mode is 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

// A write that stops part of the way, by an error or by the writer giving up, leaves the old
// file as it was.
TEST(AtomicFile, AWriteThatFailsHalfWayLeavesTheOldFile) {
    TempDir dir;
    const fs::path file = dir.path() / "run.json";
    const std::string old = "the old run, whole";
    WriteFile(file, old);
    {
        // Goes out of scope after a partial write, with nothing to say that the contents are
        // complete.
        TAtomicFile abandoned(file);
        abandoned.Write("{\"half\": ");
    }
    ExpectOnly(dir.path(), file, old);

    {
        const FileSizeLimit limit(8);
        try {
            WriteFileAtomically(file, std::string(4096, 'x'));
            ADD_FAILURE() << "a write past the size limit succeeded";
        } catch (const EFileError& error) {
            // rfind from position 0 is a prefix test; the system's reason after the bracket is
            // left open.
            EXPECT_EQ(std::string(error.what()).rfind(file.string() + ": cannot write (", 0), 0u)
                << error.what();
        }
    }
    ExpectOnly(dir.path(), file, old);
}

TEST(AtomicFile, SaysWhyItCannotWrite) {
    TempDir dir;
    const fs::path file = dir.path() / "run.json";
    WriteFile(file, "a file");
    const fs::path folder = dir.path() / "folder";
    fs::create_directory(folder);
    struct Case {
        fs::path target;
        std::string message;
    };
    // The first target has a regular file where its folder should be; the second is itself a
    // folder.
    for (const Case& c : {Case{file / "inside.json", (file / "inside.json").string() +
                                                         ": cannot create a file in its folder "
                                                         "(Not a directory)"},
                          Case{folder, folder.string() + ": is a directory"}}) {
        SCOPED_TRACE(c.target);
        try {
            WriteFileAtomically(c.target, "{}");
            ADD_FAILURE() << "written";
        } catch (const EFileError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    // No temporary file left beside either.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
    // The two entries are run.json and the folder made above.
    EXPECT_EQ(entries, 2u);
    EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
}  // namespace orvane

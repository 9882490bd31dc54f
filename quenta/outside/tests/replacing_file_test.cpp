/*
 * Tests ReplacingFile, which prepares a file's new text beside it and puts it in place only at
 * commit. Open checks that the path can be written without truncating it, and returns an errno
 * value when it cannot. Dropping an open file without commit keeps the old text and leaves no
 * extra file. Commit replaces the text. Through a symbolic link, commit writes the link's target
 * and keeps the link.
 */
#include "outside/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "temp_folder.h"

using outside::ReplacingFile;

namespace {

// Counts every entry in the folder. The tests use it to show that no temporary file stays after an
// open or a commit.
std::size_t filesIn(const std::string& folder) {
    return std::size_t(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

} // namespace

TEST(ReplacingFile, OldTextStaysUntilTheNewOneIsComplete) {
    TempFolder folder;
    const std::string path = folder.write("backup.dat", "old text\n");
    {
        ReplacingFile file(path);
        ASSERT_EQ(file.open(), 0);
        EXPECT_EQ(TempFolder::read(path), "old text\n") << "opening does not truncate";
        // Not committed: the old file stays and the temporary one goes.
    }
    EXPECT_EQ(TempFolder::read(path), "old text\n");
    // A single entry means only backup.dat remains after the open that was never committed.
    EXPECT_EQ(filesIn(folder.path()), 1u);

    ReplacingFile file(path);
    ASSERT_EQ(file.open(), 0);
    EXPECT_EQ(file.commit("new text\n"), 0);
    EXPECT_EQ(TempFolder::read(path), "new text\n");
    // After commit there is still one entry, so the replacement took the original's name.
    EXPECT_EQ(filesIn(folder.path()), 1u);

    const std::string fresh = folder.file("fresh.dat");
    ReplacingFile created(fresh);
    ASSERT_EQ(created.open(), 0);
    EXPECT_FALSE(std::filesystem::exists(fresh)) << "nothing appears before the text is complete";
    EXPECT_EQ(created.commit("x"), 0);
    EXPECT_EQ(TempFolder::read(fresh), "x");
}

TEST(ReplacingFile, PathsThatCannotBeWrittenAreRefusedAtOpen) {
    TempFolder folder;
    EXPECT_EQ(ReplacingFile(folder.file("missing/backup.dat")).open(), ENOENT);
    // A path under a missing folder gives ENOENT (above). A folder named as the file gives EISDIR.
    EXPECT_EQ(ReplacingFile(folder.path()).open(), EISDIR);
    if (::geteuid() != 0) { // root may write anything
        const std::string locked = folder.write("locked.dat", "kept");
        ::chmod(locked.c_str(), 0444);
        EXPECT_EQ(ReplacingFile(locked).open(), EACCES);
        EXPECT_EQ(TempFolder::read(locked), "kept");
    }
}

TEST(ReplacingFile, ALinkStaysALinkToTheReplacedFile) {
    TempFolder folder;
    const std::string target = folder.write("target.dat", "old");
    const std::string link = folder.file("link.dat");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ReplacingFile file(link);
    ASSERT_EQ(file.open(), 0);
    ASSERT_EQ(file.commit("new"), 0);
    // The link is still a link, and the new text reached its target.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(TempFolder::read(target), "new");
}

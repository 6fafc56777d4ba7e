/*
 * Checks that a thread can learn whether it has read from the disk since it last asked. Asking
 * resets the answer, so the order matters: drop the page from the cache, read it, ask, then ask
 * again.
 */
#include "support/PageCache.h"
#include "support/TempFolder.h"

#include "files/ReadingFromDisk.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

using namespace testing_support;

namespace {

TEST(DiskReadsOfThread, tellTheThreadOnceThatItReadFromTheDiskOrAskedItToReadAhead) {
    TempFolder temp;
    const std::string page = temp.write("page.html", std::string(256 * 1024, 'x'));
    files::DiskReadsOfThread reads;
    EXPECT_TRUE(reads.sinceLastAsked()) << "nothing tells the first time";
    EXPECT_FALSE(reads.sinceLastAsked());
    if (!dropFromPageCache(page))
        GTEST_SKIP() << "the file system under " << temp.path() << " keeps its files in memory";
    EXPECT_EQ(readBytes(page).size(), 256U * 1024U);
    EXPECT_TRUE(reads.sinceLastAsked());
    EXPECT_FALSE(reads.sinceLastAsked()) << "the page is in the cache now";
    EXPECT_EQ(readBytes(page).size(), 256U * 1024U);
    EXPECT_FALSE(reads.sinceLastAsked());

    // The reads above have filled the cache, so the page is dropped once more; otherwise reading
    // ahead would find nothing to fetch.
    ASSERT_TRUE(dropFromPageCache(page));
    int fd = open(page.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    files::readBeginningAhead(fd);
    EXPECT_TRUE(reads.sinceLastAsked()) << "asking ahead reads from the disk on the thread's account";
    close(fd);
}

} // namespace

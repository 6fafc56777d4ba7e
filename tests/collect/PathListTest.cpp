#include "collect/PathList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

/// Paths of every length a tree gives, across many blocks, including one longer than a block and
/// empty ones at a block's very end, come back byte for byte in their order.
TEST(PathList, givesBackEveryPathAsItWasAddedAcrossBlocks) {
    std::vector<std::string> added;
    collect::PathList list;
    auto add = [&](std::string path) {
        list.push_back(path);
        added.push_back(std::move(path));
    };
    for (int i = 0; i < 40000; ++i)
        add("/srv/site/" + std::string(static_cast<std::size_t>(i % 97), 'x') + "/page" + std::to_string(i) + ".html");
    add(std::string(3 << 20, 'L')); // longer than a block
    add("");
    add("after the long one");
    // Fill a block to its last byte, then an empty path and a short one.
    add(std::string((1 << 20) - 1, 'f'));
    add("");
    add("");
    add("\0bytes\xff\n"s);
    ASSERT_EQ(list.size(), added.size());
    for (std::size_t i = 0; i < added.size(); ++i)
        ASSERT_EQ(list[i], added[i]) << "path " << i;
}

TEST(PathList, refusesAPathThatItCannotHold) {
    collect::PathList list;
    EXPECT_THROW(list.push_back(std::string(std::size_t{16} << 20, 'p')), std::length_error);
    EXPECT_TRUE(list.empty());
}

} // namespace

/*
 * Checks how a path's bytes are turned into readable text. Each part between slashes is judged
 * alone: valid UTF-8 stays, otherwise code page 932 is tried, and a part that is neither keeps its
 * bytes.
 */
#include "text/DisplayPath.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayPath, showsEachComponentAsUtf8OrAsCodePage932OrAsItsBytes) {
    struct Case {
        std::string name;
        std::string path;
        std::string shown;
    };
    // ページ.html in code page 932.
    const std::string page932 = "\x83\x79\x81\x5b\x83\x57.html";
    // In 表 the second byte is 5C, an ASCII backslash, which must not be taken for a separator;
    // only the slash splits.
    for (const Case& c : {
             Case{"utf8StaysAsItIs", "/home/user/ページ.html", "/home/user/ページ.html"},
             Case{"codePage932IsDecoded", page932, "ページ.html"},
             Case{"utf8FolderWithACodePage932Name", "/srv/ユーザー/" + page932, "/srv/ユーザー/ページ.html"},
             Case{"codePage932FolderWithAUtf8Name", "/srv/\x83\x79\x81\x5b\x83\x57/ページ.html",
                  "/srv/ページ/ページ.html"},
             Case{"aTrailByteThatIsABackslash", "/srv/\x95\x5c.txt", "/srv/表.txt"},
             Case{"neitherKeepsItsBytes", "/srv/\x80\xff.html", "/srv/\x80\xff.html"},
             Case{"aLeadByteAtTheEndKeepsItsBytes", "/srv/a\x83", "/srv/a\x83"},
             Case{"onlyTheComponentThatIsNeitherKeepsItsBytes", "/\x80/" + page932, "/\x80/ページ.html"},
             Case{"empty", "", ""},
             Case{"slashesStay", "//a//" + page932 + "/", "//a//ページ.html/"},
         }) {
        // The case's name is printed because some paths are not valid text.
        EXPECT_EQ(text::displayPath(c.path), c.shown) << c.name;
    }
}

} // namespace

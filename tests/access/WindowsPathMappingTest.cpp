/*
 * Checks how Windows paths are turned into server paths through a list of prefix mappings, and how
 * the root of a Windows path is found. A table of cases runs against one shared mapping list,
 * while the tests after it pass small lists of their own or need none. Each table case checks both
 * the resulting path and whether a mapping applied, since an unmapped path still comes back with
 * forward slashes.
 */
#include "access/WindowsPathMapping.h"

#include <gtest/gtest.h>

namespace {

struct MappingCase {
    const char* path;
    const char* expected;
    bool mapped;
};

// GoogleTest finds this overload by argument type and uses it to print the parameter. An empty
// expected path prints as "nothing".
void PrintTo(const MappingCase& c, std::ostream* out) {
    *out << "to " << (*c.expected ? c.expected : "nothing");
}

// The drive stands before the longer "c:/site", so taking the first match would send
// "C:\site\parts\menu.txt" to "/srv/c/site/parts/menu.txt". Case, slash direction and closing
// separators are mixed on purpose.
const std::vector<accessdb::PrefixMapping> kMappings{
    {"C:\\", "/srv/c"},
    {"c:/site", "/srv/site/"},
    {"\\\\Server\\Share\\", "/mnt/share"},
};

class WindowsPathMappingTest : public testing::TestWithParam<MappingCase> {};

TEST_P(WindowsPathMappingTest, theLongestPrefixUpToASeparatorIsReplaced) {
    const MappingCase& c = GetParam();
    accessdb::MappedPath result = accessdb::mapWindowsPath(c.path, kMappings);
    EXPECT_EQ(result.path, c.expected);
    EXPECT_EQ(result.mapped, c.mapped);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WindowsPathMappingTest,
    testing::Values(MappingCase{"C:\\site\\parts\\menu.txt", "/srv/site/parts/menu.txt", true},
                    MappingCase{"c:\\SITE\\", "/srv/site/", true},         // case and separators do not matter
                    MappingCase{"C:\\sitemap\\", "/srv/c/sitemap/", true}, // "site" ends at a separator only
                    MappingCase{"C:\\site", "/srv/site/", true}, MappingCase{"C:\\orphan\\", "/srv/c/orphan/", true},
                    MappingCase{"\\\\server\\share\\www\\", "/mnt/share/www/", true},
                    MappingCase{"\\\\server\\shared\\www\\", "//server/shared/www/", false},
                    MappingCase{"D:\\データ\\①.txt", "D:/データ/①.txt", false},
                    MappingCase{"relative\\page.html", "relative/page.html", false}, MappingCase{"", "", false}));

TEST(WindowsPathMapping, aRootFolderTakesTheRestAsItIs) {
    // Neither the prefix nor the rest loses its separator: "/" and "\site\" join with one slash,
    // not two.
    EXPECT_EQ(accessdb::mapWindowsPath("C:\\site\\", {{"C:", "/"}}).path, "/site/");
    EXPECT_EQ(accessdb::mapWindowsPath("C:\\", {{"C:\\", "/srv/www"}}).path, "/srv/www/");
}

TEST(WindowsPathMapping, rootsAreDrivesAndShares) {
    EXPECT_EQ(accessdb::windowsRootOf("c:\\site\\"), "C:");
    EXPECT_EQ(accessdb::windowsRootOf("\\\\server\\share\\www\\"), "\\\\server\\share");
    EXPECT_EQ(accessdb::windowsRootOf("\\\\server\\share"), "\\\\server\\share");
    // A server without a share name is no root.
    EXPECT_EQ(accessdb::windowsRootOf("\\\\server\\"), std::nullopt);
    EXPECT_EQ(accessdb::windowsRootOf("\\site\\"), std::nullopt);
    EXPECT_EQ(accessdb::windowsRootOf("site\\page.html"), std::nullopt);
    EXPECT_EQ(accessdb::windowsRootOf(""), std::nullopt);
}

} // namespace

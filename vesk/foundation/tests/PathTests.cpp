/*
 * Checks how vesk::Path joins a component to a base, and what it gives for text that is not UTF-8.
 */
#include "vesk/foundation/Path.h"

#include <gtest/gtest.h>

using vesk::Path;

TEST(Path, JoiningPutsOneSeparatorAtTheSeamAndNoneTrailing) {
    struct Case {
        const char* base;
        const char* component;
        const char* joined;
    };
    // Doubled separators inside either part collapse too: "a//b" and "c//d" give "a/b/c/d". An
    // empty component adds no separator, so "/a/" becomes "/a".
    for (const Case& c : {Case{"/a/b", "c", "/a/b/c"}, Case{"/a/b/", "c", "/a/b/c"}, Case{"/a/b", "/c", "/a/b/c"},
                          Case{"/a/bundle.mrv", "/clip/", "/a/bundle.mrv/clip"}, Case{"a//b", "c//d", "a/b/c/d"},
                          Case{"/", "c", "/c"}, Case{"", "c", "c"}, Case{"/a/", "", "/a"}, Case{"", "", ""}}) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.component);
        const Path base(c.base);
        EXPECT_EQ(base.pathByAppendingPathComponent(Path(c.component)).m_value, c.joined);
        EXPECT_EQ(base.pathByAppendingPathComponent(std::string(c.component)).m_value, c.joined);
        EXPECT_EQ(base.pathByAppendingPathComponent(c.component).m_value, c.joined);
    }
}

TEST(Path, JoiningTextThatIsNotUtf8GivesNoPath) {
    // The byte ff never occurs in UTF-8, and c3 opens a pair left unfinished; c3 a4 is whole.
    EXPECT_TRUE(Path("/a").pathByAppendingPathComponent("b\xff").empty());
    EXPECT_TRUE(Path("/a\xc3").pathByAppendingPathComponent("b").empty());
    EXPECT_EQ(Path("/a").pathByAppendingPathComponent("Kl\xc3\xa4nge").m_value, "/a/Kl\xc3\xa4nge");
}

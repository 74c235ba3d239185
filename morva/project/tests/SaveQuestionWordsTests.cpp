// The sentence Save's question gives for what a file holds that Morva does not keep.
#include "morva/project/ExportPanelJobs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only chunksNotKept is set and the rest of the kind keeps its defaults, so a row's sentence can
// come only from its chunks, the moreThanWalked flag and the tags. A row with tags has to pass the
// flag as well.
RepresentedFileKind holding(const std::vector<vesk::ChunkNotKept>& chunks, bool moreThanWalked = false,
                            const std::vector<std::string>& tags = {}) {
    RepresentedFileKind kind;
    kind.chunksNotKept = {chunks, moreThanWalked, tags};
    return kind;
}

} // namespace

// Known chunks by what the user knows them as, others by their characters (unprintable ones
// masked), a kind the two file forms share once, "it" for a single thing, and a crafted file's
// thousands of kinds counted rather than listed.
TEST(WhatSaveDrops, NamesEachKindInASentence) {
    std::vector<vesk::ChunkNotKept> many;
    // Adding 1000 and cutting off the first digit pads the number to three places: i = 7 gives
    // "1007", then "x007". All 1000 ids are four characters long and different, so the sentence
    // names five and counts 995.
    for (int i = 0; i < 1000; ++i)
        many.push_back({"x" + std::to_string(1000 + i).substr(1), ""});
    std::vector<std::string> manyTags;
    // Nine tags against a limit of five named leaves "4 other tags". The quotation marks belong to
    // the tag's own text.
    for (int i = 0; i < 9; ++i)
        manyTags.push_back("the tag \u201c" + std::to_string(i) + "\u201d");
    // The second string of a chunk is the type inside a LIST, shown as "LIST/exif", and stays
    // empty elsewhere. In "\x01zz\xff" the first escape ends at z because z is no hex digit; a
    // letter from a to f there would be swallowed by it.
    const struct {
        const char* name;
        RepresentedFileKind kind;
        std::string sentence;
    } cases[] = {
        {"nothing", holding({}), ""},
        {"one thing", holding({{"bext", ""}}),
         "It holds a broadcast description that Morva does not keep: saving drops it."},
        {"things", holding({{"iXML", ""}}),
         "It holds a recorder\u2019s iXML notes that Morva does not keep: saving drops them."},
        {"several", holding({{"cue ", ""}, {"LIST", "adtl"}, {"smpl", ""}, {"axml", ""}}),
         "It holds cue points, names of cue points, loops and an XML description that Morva does not "
         "keep: saving drops them."},
        {"unknown", holding({{"LIST", "exif"}, {"\x01zz\xff", ""}}),
         "It holds a \u201cLIST/exif\u201d chunk and a \u201c?zz?\u201d chunk that Morva does not keep: "
         "saving "
         "drops them."},
        {"unread", holding({}, true),
         "It holds more chunks than Morva looks through that Morva does not keep: saving drops them."},
        {"many", holding(many),
         "It holds a \u201cx000\u201d chunk, a \u201cx001\u201d chunk, a \u201cx002\u201d chunk, a "
         "\u201cx003\u201d "
         "chunk, a \u201cx004\u201d chunk and 995 other kinds of chunk that Morva does not keep: saving "
         "drops them."},
        {"a field", holding({}, false, {"the composer"}),
         "It holds the composer that Morva does not keep: saving drops it."},
        {"chunks and fields",
         holding({{"mark", ""}}, false, {"the cover picture", "the tag \u201cMYTAG\u201d"}),
         "It holds cue points, the cover picture and the tag \u201cMYTAG\u201d that Morva does not keep: "
         "saving "
         "drops them."},
        {"many fields", holding({}, false, manyTags),
         "It holds the tag \u201c0\u201d, the tag \u201c1\u201d, the tag \u201c2\u201d, the tag "
         "\u201c3\u201d, "
         "the tag \u201c4\u201d and 4 other tags that Morva does not keep: saving drops them."},
    };
    for (const auto& c : cases) {
        // EXPECT_EQ lets the loop go on after a mismatch, so the trace is what tells which row
        // failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(whatSaveDrops(c.kind), c.sentence);
    }
}

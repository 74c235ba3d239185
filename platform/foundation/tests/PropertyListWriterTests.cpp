/*
 * Holds the XML writer to the exact bytes that libplist produces and checks that its output can be
 * read back. toLibplist rebuilds a value as a libplist tree and libplistXml prints it, which gives
 * the reference text, while RandomValues supplies repeatable trees from a seed. Further tests
 * compare the streaming writer, in memory and into a file, with the text made from a whole tree.
 */
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListReader.h"
#include "platform/foundation/PropertyListWriter.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <plist/plist.h>
#include <random>
#include <string>

using foundation::PlistValue;

namespace {

// A plist_t is a plain void pointer, so unique_ptr needs this to release it. plist_free releases a
// node with all its children, so only a root may be put in a handle.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistHandle = std::unique_ptr<void, PlistDeleter>;

// Returns a tree that the caller has to free. Nodes added to an array or dictionary belong to it
// from then on, which is why the recursive results are passed on without a handle.
plist_t toLibplist(const PlistValue& value) {
    if (value.isBool()) return plist_new_bool(*value.toBool() ? 1 : 0);
    // The cast keeps the bits of a negative number, so -7 is passed as 2^64 - 7.
    if (value.isInteger()) return plist_new_uint(static_cast<uint64_t>(*value.toInt64()));
    if (value.isReal()) return plist_new_real(*value.toDouble());
    // Passed as a C string, which would end at a zero byte; the values generated below contain
    // none in their text or keys.
    if (const auto* text = value.string()) return plist_new_string(text->c_str());
    if (const auto* data = value.data())
        return plist_new_data(reinterpret_cast<const char*>(data->data()), data->size());
    if (const auto* array = value.array()) {
        plist_t node = plist_new_array();
        for (const auto& item : *array)
            plist_array_append_item(node, toLibplist(item));
        return node;
    }
    // A dictionary is the one kind left here, and the loop relies on that when it dereferences the
    // pointer. Members are added in the order in which the dictionary yields them.
    plist_t node = plist_new_dict();
    for (const auto& [key, item] : *value.dictionary())
        plist_dict_set_item(node, key.c_str(), toLibplist(item));
    return node;
}

std::string libplistXml(plist_t node) {
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(node, &xml, &length);
    // Copies by length before the buffer is given back, because libplist allocated it and has its
    // own function to free it.
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return text;
}

// Random values of every kind: markup characters, non-ASCII text, extreme numbers, data of
// lengths around the line widths, empty and deeply nested containers.
class RandomValues {
public:
    // The seed fixes the sequence of draws, so the number printed by a failing test is enough to
    // build the same list again with the same toolchain.
    explicit RandomValues(uint32_t seed) : m_random(seed) {}

    PlistValue value(int depth) {
        // From depth 10 on only the cases 0 to 5 can be drawn, none of which recurses. This ends
        // the recursion and limits a tree to ten levels of containers, at depths 0 to 9.
        switch (pick(depth > 9 ? 6 : 8)) {
        case 0:
            return pick(2) == 1;
        case 1:
            return integer();
        case 2:
            return real();
        case 3:
            return text();
        case 4:
            return bytes();
        case 5:
            return text();
        case 6: {
            PlistValue::Array array;
            for (int i = pick(5); i > 0; --i)
                array.push_back(value(depth + 1));
            return array;
        }
        default: {
            PlistValue::Dictionary dictionary;
            // The same key can be drawn twice, in which case the later value replaces the earlier
            // one and the dictionary ends up smaller than the number drawn.
            for (int i = pick(5); i > 0; --i)
                dictionary[text()] = value(depth + 1);
            return dictionary;
        }
        }
    }

private:
    // Gives 0 to n - 1, so n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    // Covers the two lowest and the two highest values of int64_t, small numbers from -1000 to
    // 1000, and unsigned 32 bit draws, many of which do not fit in an int.
    int64_t integer() {
        switch (pick(4)) {
        case 0:
            return std::numeric_limits<int64_t>::min() + pick(2);
        case 1:
            return std::numeric_limits<int64_t>::max() - pick(2);
        case 2:
            return pick(2001) - 1000;
        default:
            return static_cast<int64_t>(m_random());
        }
    }

    // NaN is left out because it is unequal to itself, which does not suit a test that compares
    // the value read back. It is covered further down, where only the text is compared.
    double real() {
        const double specials[] = {0.0,
                                   -0.0,
                                   1.0,
                                   0.1,
                                   -1.0 / 3.0,
                                   1e300,
                                   -2.5e-7,
                                   44100.0,
                                   1e-310,
                                   std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(),
                                   123456789012345678.0};
        if (pick(2) == 0) return specials[pick(std::size(specials))];
        // Scales a fraction by a power of two from 2^-100 to 2^99, which gives numbers with many
        // digits over a wide range of sizes.
        return std::ldexp(std::uniform_real_distribution<double>(-1.0, 1.0)(m_random), pick(200) - 100);
    }

    std::string text() {
        // Text that already looks escaped, such as "&amp;", has to be escaped again to come back
        // unchanged. The non-ASCII pieces are whole UTF-8 sequences of 2, 3 and 4 bytes, so
        // joining them in any order stays valid.
        static const char* const pieces[] = {"a",
                                             "Z",
                                             "0",
                                             " ",
                                             "<",
                                             ">",
                                             "&",
                                             "&amp;",
                                             "\"",
                                             "'",
                                             "]]>",
                                             "\t",
                                             "\n",
                                             "\xc3\xa4",
                                             "\xe2\x99\xab",
                                             "\xf0\x9f\x8e\xb5",
                                             "key",
                                             "<key>"};
        std::string text;
        for (int i = pick(8); i > 0; --i)
            text += pieces[pick(std::size(pieces))];
        return text;
    }

    PlistValue::Data bytes() {
        // Lengths 1, 2 and 3 give the three base64 endings: two padding characters, one and none.
        // 57 bytes make exactly 76 characters, and 56 and 58 lie on either side.
        const int lengths[] = {0, 1, 2, 3, 8, 9, 56, 57, 58, 300};
        PlistValue::Data data(static_cast<size_t>(lengths[pick(std::size(lengths))]));
        for (auto& byte : data)
            byte = static_cast<uint8_t>(m_random());
        return data;
    }

    std::mt19937 m_random;
};

TEST(PropertyListWriter, WritesTheSameBytesAsLibplistAndBothReadThemBack) {
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        RandomValues random(seed);
        PlistValue::Dictionary root;
        for (int i = 0; i < 4; ++i)
            root["k" + std::to_string(i)] = random.value(0);
        const PlistValue value(root);
        const PlistHandle node(toLibplist(value));

        const std::string ours = foundation::toXmlPropertyList(value);
        // Comparing the text first means that the later steps work on bytes already known to match
        // those of libplist.
        ASSERT_EQ(ours, libplistXml(node.get())) << "seed " << seed;

        plist_t readByLibplist = nullptr;
        plist_from_xml(ours.data(), static_cast<uint32_t>(ours.size()), &readByLibplist);
        ASSERT_NE(readByLibplist, nullptr) << "seed " << seed;
        // Takes ownership only after the null check, and frees the tree at the end of each round.
        const PlistHandle reread(readByLibplist);
        EXPECT_EQ(libplistXml(reread.get()), ours) << "seed " << seed;

        std::string why;
        const auto readByUs =
            foundation::parsePropertyList(std::vector<char>(ours.begin(), ours.end()), &why);
        ASSERT_TRUE(readByUs) << "seed " << seed << ": " << why;
        EXPECT_EQ(*readByUs, value) << "seed " << seed;
    }
}

// What we write reads back the same from a file walked in pieces of every small size, however
// the pieces cut its elements.
TEST(PropertyListWriter, RandomListsReadBackFromFilesWalkedInSmallPieces) {
    testsupport::TempDir directory;
    const std::string path = directory.path() + "/random.plist";
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        RandomValues random(seed);
        const PlistValue value(PlistValue::Array{random.value(0), random.value(0), random.value(0)});
        ASSERT_TRUE(foundation::writePropertyListAtomically(value, path));
        // Gives sizes from 17 to 56 over the 40 seeds, so the cuts fall in different places for
        // each list.
        foundation::testing::setXmlPieceSize(16 + seed);
        std::string why;
        const auto read = foundation::readPropertyList(path, &why);
        // Reset before the ASSERT, which would leave the test at once; there is no fixture here to
        // restore the size.
        foundation::testing::setXmlPieceSize(0);
        ASSERT_TRUE(read) << "seed " << seed << ": " << why;
        EXPECT_EQ(*read, value) << "seed " << seed;
    }
}

TEST(PropertyListWriter, NonDictionaryRootsAndEmptyContainersMatchLibplist) {
    // Only the text is compared, so NaN can be included. The data uses parentheses to get 100
    // bytes of 0xab, where braces would give a list of two bytes.
    const PlistValue values[] = {PlistValue(PlistValue::Dictionary{}),
                                 PlistValue(PlistValue::Array{}),
                                 PlistValue(PlistValue::Array{PlistValue::Array{}, PlistValue::Dictionary{}}),
                                 PlistValue("a<b"),
                                 PlistValue(int64_t{-7}),
                                 PlistValue(std::nan("")),
                                 PlistValue(PlistValue::Data(100, 0xab))};
    for (const auto& value : values) {
        const PlistHandle node(toLibplist(value));
        EXPECT_EQ(foundation::toXmlPropertyList(value), libplistXml(node.get()));
    }
}

TEST(PropertyListWriter, StreamedElementsEqualTheTreeWrittenWhole) {
    foundation::PropertyListWriter writer;
    for (int round = 0; round < 2; ++round) { // a second document from the same writer starts clean
        writer.beginDictionary();
        writer.key("list");
        writer.beginArray();
        writer.integer(1);
        writer.beginDictionary();
        writer.endDictionary();
        writer.string("x");
        writer.endArray();
        writer.key("yes");
        writer.boolean(true);
        writer.endDictionary();
        // Called once the outermost container has been closed. It returns the finished document
        // and leaves the writer ready for the next round.
        EXPECT_EQ(writer.finish(),
                  foundation::toXmlPropertyList(PlistValue::Dictionary{
                      {"list", PlistValue::Array{1, PlistValue::Dictionary{}, "x"}}, {"yes", true}}));
    }
}

TEST(PropertyListWriter, ListsStreamedToAFileInPiecesEqualTheTextWrittenWhole) {
    testsupport::TempDir directory;
    const std::string path = directory.path() + "/long.plist";
    PlistValue::Array entries; // several mebibytes: many pieces
    for (int64_t i = 0; i < 100000; ++i) {
        entries.emplace_back(i * 7);
        entries.emplace_back("<" + std::to_string(i) + ">");
    }
    std::string error;
    // This overload hands the callback a writer to stream into. The callback emits one complete
    // value and does not call finish itself.
    ASSERT_TRUE(foundation::writePropertyListAtomically(
        [&](foundation::PropertyListWriter& writer) {
            writer.beginArray();
            for (const auto& entry : entries)
                entry.isInteger() ? writer.integer(*entry.toInt64()) : writer.string(*entry.string());
            writer.endArray();
        },
        path, &error))
        << error;
    foundation::File file;
    ASSERT_TRUE(file.open(path, foundation::File::Mode::Read));
    std::string written(static_cast<size_t>(file.size()), '\0');
    // Requires the whole file to be read, as a short read would leave zero bytes at the end of the
    // string and make the comparison below misleading.
    ASSERT_EQ(file.readAt(0, written.data(), written.size()), static_cast<ssize_t>(written.size()));
    EXPECT_EQ(written, foundation::toXmlPropertyList(entries));
}

} // namespace

/*
 * Tests reading and writing of property lists with value trees built in memory, bytes from another
 * writer, damaged text and crafted input. everyKind supplies a tree for round trips,
 * binaryListOfArrays builds small binary lists whose references can repeat or loop, and Recorder
 * turns a streaming walk into strings that can be compared. Several tests shrink the pieces in
 * which XML files are read, a global setting that the fixture puts back to 0. A file and the same
 * bytes in memory must agree, apart from the path placed before an error.
 */
#include "platform/foundation/File.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/PropertyListReader.h"
#include "platform/foundation/PropertyListWriter.h"
#include "testsupport/AllocationCounter.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using foundation::PlistValue;

namespace {

using testsupport::TempDir;

// Gathers the edges of each kind: both ends of int64_t, an integer that does not fit in 32 bits,
// fractions with no exact binary form, characters that XML has to escape, non-ASCII text, and
// empty data and containers.
PlistValue everyKind() {
    PlistValue::Dictionary nested{{"three", 3.0}, {"empty", PlistValue::Array{}}};
    return PlistValue::Dictionary{
        {"minusOne", int64_t(-1)},
        {"min", std::numeric_limits<int64_t>::min()},
        {"max", std::numeric_limits<int64_t>::max()},
        {"aboveTwoTo32", int64_t(5'000'000'000)},
        {"zero", 0},
        {"tenth", 0.1},
        {"third", -1.0 / 3.0},
        {"huge", 1e300},
        {"yes", true},
        {"no", false},
        {"markup", "a<b>&\"' \t\n end"},
        {"unicode", "Kl\xc3\xa4nge \xe2\x99\xab"},
        {"emptyString", ""},
        {"bytes", PlistValue::Data{0x00, 0x01, 0xfe, 0xff}},
        {"emptyBytes", PlistValue::Data{}},
        {"list", PlistValue::Array{1, "two", nested}},
        {"emptyDictionary", PlistValue::Dictionary{}},
    };
}

// Written by an independent writer (plistlib, binary format) from
// {minusOne: -1, big: 2^40, real: 0.5, yes: true, no: false, name: "Klänge" (UTF-16 in the file),
//  bytes: 00 01 fe, list: [1, "two", {three: 3.0}]}.
const std::vector<char> kBinaryList = [] {
    // The element type is unsigned because values above 0x7f in a braced list would be a narrowing
    // error where char is signed. The bytes are converted to char only when they are copied into
    // the vector.
    const unsigned char bytes[] = {
        0x62, 0x70, 0x6c, 0x69, 0x73, 0x74, 0x30, 0x30, 0xd8, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,
        0x09, 0x0a, 0x0b, 0x11, 0x12, 0x13, 0x14, 0x15, 0x53, 0x62, 0x69, 0x67, 0x55, 0x62, 0x79, 0x74, 0x65,
        0x73, 0x54, 0x6c, 0x69, 0x73, 0x74, 0x58, 0x6d, 0x69, 0x6e, 0x75, 0x73, 0x4f, 0x6e, 0x65, 0x54, 0x6e,
        0x61, 0x6d, 0x65, 0x52, 0x6e, 0x6f, 0x54, 0x72, 0x65, 0x61, 0x6c, 0x53, 0x79, 0x65, 0x73, 0x13, 0x00,
        0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x43, 0x00, 0x01, 0xfe, 0xa3, 0x0c, 0x0d, 0x0e, 0x10, 0x01,
        0x53, 0x74, 0x77, 0x6f, 0xd1, 0x0f, 0x10, 0x55, 0x74, 0x68, 0x72, 0x65, 0x65, 0x23, 0x40, 0x08, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x13, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x66, 0x00, 0x4b,
        0x00, 0x6c, 0x00, 0xe4, 0x00, 0x6e, 0x00, 0x67, 0x00, 0x65, 0x08, 0x23, 0x3f, 0xe0, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x09, 0x08, 0x19, 0x1d, 0x23, 0x28, 0x31, 0x36, 0x39, 0x3e, 0x42, 0x4b, 0x4f, 0x53,
        0x55, 0x59, 0x5c, 0x62, 0x6b, 0x74, 0x81, 0x82, 0x8b, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x8c};
    return std::vector<char>(std::begin(bytes), std::end(bytes));
}();

// Shifts from the top byte down, so 258 in 4 bytes goes out as 00 00 01 02. If bytes is too small
// for the value, its high part is silently dropped.
void appendBigEndian(std::vector<char>& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A binary list whose object i is an array of the objects listed for it (an empty list makes the
// integer 7); references and offsets are 4 bytes wide, object 0 is the root.
std::vector<char> binaryListOfArrays(const std::vector<std::vector<uint32_t>>& objects) {
    // The result is an 8 byte header, the objects, the offset table and a 32 byte trailer. For
    // {{1, 2}, {}, {}} the array takes 18 bytes from offset 8, the two integers start at 26 and
    // 28, the table starts at 30, and the whole list is 74 bytes long.
    std::vector<char> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> offsets;
    for (const auto& references : objects) {
        // Taken before the object is written, and counted from the start of the list with the
        // header included, so object 0 is at 8.
        offsets.push_back(out.size());
        if (references.empty()) {
            out.insert(out.end(), {char(0x10), char(7)});
            continue;
        }
        // This marker means an array whose count follows as an integer object. The next byte gives
        // that integer a width of 8 bytes, which has to agree with the width passed for the count
        // below it.
        out.push_back(char(0xAF));
        out.push_back(char(0x13));
        appendBigEndian(out, references.size(), 8);
        for (const uint32_t reference : references)
            appendBigEndian(out, reference, 4);
    }
    // Has to be read before the first offset is appended, since the trailer must point at the
    // start of the table and out keeps growing.
    const uint64_t table = out.size();
    for (const uint64_t offset : offsets)
        appendBigEndian(out, offset, 4);
    // The trailer is 6 zero bytes, the width of an offset, the width of a reference, then the
    // object count, the root's index and the table's position in 8 bytes each: 6 + 2 + 24 = 32.
    // Both widths must match the 4 used above, or a reader would split the table and the
    // references in the wrong places.
    out.insert(out.end(), 6, char(0));
    out.push_back(4);
    out.push_back(4);
    appendBigEndian(out, objects.size(), 8);
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, table, 8);
    return out;
}

// Writes down every value it is told of, and stops the walk at the stopAt-th one when asked to.
class Recorder final : public foundation::PropertyListConsumer {
public:
    explicit Recorder(size_t stopAt = SIZE_MAX) : m_stopAt(stopAt) {}
    std::vector<std::string> events;

    bool beginDictionary() override { return note("{"); }
    bool endDictionary() override { return note("}"); }
    bool beginArray() override { return note("["); }
    bool endArray() override { return note("]"); }
    bool key(std::string_view name) override { return note("key " + std::string(name)); }
    bool boolean(bool value) override { return note(value ? "true" : "false"); }
    bool integer(int64_t value) override { return note("integer " + std::to_string(value)); }
    // std::to_string prints six decimals, so 2.5 is recorded as "real 2.500000".
    bool real(double value) override { return note("real " + std::to_string(value)); }
    bool string(std::string_view text) override { return note("string " + std::string(text)); }
    // Records only the length, so a test that compares events does not see a change in the bytes
    // themselves.
    bool data(const uint8_t*, size_t count) override { return note("data of " + std::to_string(count)); }

private:
    // Stores the event before deciding, so the one that stops the walk is still in the list. With
    // stopAt 2 the first event gives 1 < 2 and goes on, the second gives 2 < 2 and stops.
    bool note(std::string event) {
        events.push_back(std::move(event));
        return events.size() < m_stopAt;
    }
    size_t m_stopAt;
};

// Every construct the XML reader knows, with text long enough to span several small pieces.
const std::string kEveryConstruct =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand -->\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n<dict>\n"
    "  <key>a&amp;b</key> <string>x &lt; y &#x263A; <![CDATA[<raw> & ]]> end</string>\n"
    "  <!-- between members -->\n"
    "  <key>n</key><integer>-42</integer><key>hex</key><integer>0x1F</integer>\n"
    "  <key>r</key><real>2.5</real><key>when</key><date>2001-01-01T00:00:10Z</date>\n"
    "  <key>bytes</key><data>AAH+\n/w==</data><key>t</key><true/><key>f</key><false></false>\n"
    "  <key>empty</key><string/><key id=\"7\">long</key><string>" +
    std::string(150, 'z') +
    "</string>\n"
    "  <key>list</key><array><dict/><array></array><integer>7</integer></array >\n"
    "</dict>\n</plist>\n";

class PropertyListReaderTest : public ::testing::Test {
protected:
    // The piece size is not tied to any object and would carry over into later tests. Resetting it
    // here also covers a test that a failed ASSERT leaves early.
    void TearDown() override { foundation::testing::setXmlPieceSize(0); }
    TempDir m_dir;
};

} // namespace

// The crafted lists are small on disk and huge or very deep once expanded. The 60 shared objects
// take only 1344 bytes, so a limit on file size alone would not catch them. Each refusal has to
// name the bound that was hit, which tells it apart from an ordinary syntax error.
TEST(PropertyList, CraftedListsAreRefusedInTimeAndMemoryTheirSizeAllows) {
    // Each object an array naming the next one twice: 60 objects expand to 2^60.
    std::vector<std::vector<uint32_t>> shared(60);
    // Stops one short, so the last object keeps an empty list and becomes the integer 7. That ends
    // the chain and keeps each reference within the table.
    for (uint32_t i = 0; i + 1 < shared.size(); ++i)
        shared[i] = {i + 1, i + 1};
    // Each object an array holding the next: nesting far deeper than any stack.
    std::vector<std::vector<uint32_t>> deep(100000);
    for (uint32_t i = 0; i + 1 < deep.size(); ++i)
        deep[i] = {i + 1};
    // None of these arrays is ever closed. The expected reason is the nesting, so the depth bound
    // has to act before the reader reaches the missing end tags.
    std::string deepXml = "<plist>";
    for (int i = 0; i < 100000; ++i)
        deepXml += "<array>";
    const std::vector<std::pair<std::vector<char>, std::string>> cases = {
        {binaryListOfArrays(shared), "holds too many objects"},
        {binaryListOfArrays(deep), "nests too deeply"},
        {std::vector<char>(deepXml.begin(), deepXml.end()), "nests too deeply"},
    };
    for (const auto& [bytes, reason] : cases) {
        std::string error;
        EXPECT_FALSE(foundation::parsePropertyList(bytes, &error));
        // A list parsed from memory has no path to name, so the message starts directly with the
        // reason.
        EXPECT_EQ(error, "the property list " + reason);
    }

    // A long flat array is read in one pass.
    std::vector<std::vector<uint32_t>> flat(2);
    // Object 0 names object 1 160000 times. Repeated references are therefore allowed in
    // themselves, and the bound on the number of objects must leave room for a list of this
    // length.
    flat[0].assign(160000, 1);
    const auto read = foundation::parsePropertyList(binaryListOfArrays(flat));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->array()->size(), 160000u);
    EXPECT_EQ(read->array()->back(), PlistValue(7));
}

TEST(PropertyList, XmlWrittenByUsReadsBackIdentically) {
    TempDir dir;
    const PlistValue value = everyKind();
    std::string error;
    ASSERT_TRUE(foundation::writePropertyListAtomically(value, dir / "v.plist", &error)) << error;
    const auto back = foundation::readPropertyList(dir / "v.plist", &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(*back, value);
    // Looked up by value as well as through the whole tree, and the text is searched further down,
    // so that -1 is known to be written with its sign and not as a large unsigned number.
    EXPECT_EQ(back->find("minusOne")->toInt64(), -1);
    EXPECT_EQ(back->find("aboveTwoTo32")->toInt64(), 5'000'000'000);
    EXPECT_NE(TempDir::readAll(dir / "v.plist").find("<integer>-1</integer>"), std::string::npos);
}

TEST(PropertyList, ReadsABinaryList) {
    std::string error;
    const auto value = foundation::parsePropertyList(kBinaryList, &error);
    ASSERT_TRUE(value) << error;
    // The expected tree uses UTF-8 for the name, so the reader has to convert the text from
    // UTF-16. The cast before the shift is needed because shifting a 32 bit int by 40 is
    // undefined; the result is 1099511627776.
    const PlistValue expected = PlistValue::Dictionary{
        {"minusOne", -1},
        {"big", int64_t(1) << 40},
        {"real", 0.5},
        {"yes", true},
        {"no", false},
        {"name", "Kl\xc3\xa4nge"},
        {"bytes", PlistValue::Data{0x00, 0x01, 0xfe}},
        {"list", PlistValue::Array{1, "two", PlistValue::Dictionary{{"three", 3.0}}}},
    };
    EXPECT_EQ(*value, expected);
}

TEST(PropertyList, DamagedInputIsRefusedWithAReason) {
    TempDir dir;
    const std::string truncatedXml = foundation::toXmlPropertyList(everyKind()).substr(0, 200);
    // Dropping 40 bytes removes the whole 32 byte trailer and some of what comes before it, so the
    // header still looks right but the objects can no longer be located.
    const std::vector<char> truncatedBinary(kBinaryList.begin(), kBinaryList.end() - 40);
    for (const auto& bytes : {std::string(), std::string("not a property list"), truncatedXml,
                              std::string(truncatedBinary.begin(), truncatedBinary.end())}) {
        TempDir::writeAll(dir / "bad.plist", bytes);
        std::string error;
        EXPECT_FALSE(foundation::readPropertyList(dir / "bad.plist", &error)) << bytes;
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    // A file that cannot be opened is refused in the same way as a damaged one, and its error has
    // to say which file it was.
    EXPECT_FALSE(foundation::readPropertyList(dir / "missing.plist", &error));
    EXPECT_NE(error.find("missing.plist"), std::string::npos);
}

TEST(PropertyList, FailedAtomicWriteKeepsTheOldList) {
    TempDir dir;
    const PlistValue old = PlistValue::Dictionary{{"revision", 1}};
    ASSERT_TRUE(foundation::writePropertyListAtomically(old, dir / "v.plist"));
    const std::string oldBytes = TempDir::readAll(dir / "v.plist");

    // Armed only after the first write has succeeded, so the failure hits the flush of the
    // replacement and the old list is already in place.
    foundation::testing::failNth(foundation::testing::FileOperation::Flush, 1);
    std::string error;
    EXPECT_FALSE(foundation::writePropertyListAtomically(everyKind(), dir / "v.plist", &error));
    // Cleared before the checks so that the injected failure cannot reach later file operations or
    // other tests.
    foundation::testing::clearFailures();
    EXPECT_NE(error.find("v.plist"), std::string::npos);
    EXPECT_EQ(TempDir::readAll(dir / "v.plist"), oldBytes);
    // A single entry means that the failed write left no temporary file beside the old list.
    EXPECT_EQ(dir.entryCount(), 1u);

    EXPECT_FALSE(foundation::writePropertyListAtomically(old, dir / "no-such-dir/v.plist", &error));
    EXPECT_FALSE(error.empty());
}

// Reals are cut toward zero, so -2.9 gives -2 and not -3, and one beyond the range of int64_t is
// clamped to its end. A nonzero number is true. Text is never parsed as a number, and a lookup in
// something other than a dictionary gives null.
TEST(PropertyList, NumericViewsFollowThePlatformConversions) {
    EXPECT_EQ(PlistValue(2.9).toInt64(), 2);
    EXPECT_EQ(PlistValue(-2.9).toInt64(), -2);
    EXPECT_EQ(PlistValue(1e30).toInt64(), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(PlistValue(true).toInt64(), 1);
    EXPECT_EQ(PlistValue(2).toBool(), true);
    EXPECT_EQ(PlistValue(int64_t(-1)).toDouble(), -1.0);
    EXPECT_EQ(PlistValue("7").toInt64(), std::nullopt);
    EXPECT_EQ(PlistValue(1).find("x"), nullptr);
}

TEST_F(PropertyListReaderTest, ReportsValuesInDocumentOrderWithDatesAsReals) {
    Recorder recorder;
    ASSERT_TRUE(foundation::parsePropertyList(kEveryConstruct, recorder));
    // Several entries show a conversion: 0x1F becomes 31, the date becomes 10 seconds after the
    // start of 2001, and the base64 text split over two lines becomes 3 + 1 = 4 bytes. The string
    // joins plain text, entities and the CDATA section into one event, and the two spaces before
    // "end" come from either side of the section's close.
    const std::vector<std::string> expected = {"{",
                                               "key a&b",
                                               "string x < y \xe2\x98\xba <raw> &  end",
                                               "key n",
                                               "integer -42",
                                               "key hex",
                                               "integer 31",
                                               "key r",
                                               "real 2.500000",
                                               "key when",
                                               "real 10.000000",
                                               "key bytes",
                                               "data of 4",
                                               "key t",
                                               "true",
                                               "key f",
                                               "false",
                                               "key empty",
                                               "string ",
                                               "key long",
                                               "string " + std::string(150, 'z'),
                                               "key list",
                                               "[",
                                               "{",
                                               "}",
                                               "[",
                                               "]",
                                               "integer 7",
                                               "]",
                                               "}"};
    EXPECT_EQ(recorder.events, expected);
}

// Every prefix of the list, read from a file in pieces so small that each element is cut at
// every place, gives what the same bytes give in memory: the same value or the same refusal.
TEST_F(PropertyListReaderTest, FilesReadInSmallPiecesGiveWhatTheBytesInMemoryGive) {
    const std::string path = m_dir / "list.plist";
    for (const size_t piece : {16, 29}) {
        foundation::testing::setXmlPieceSize(piece);
        // Runs from no bytes at all up to and including the full length, so the last round is the
        // complete list.
        for (size_t length = 0; length <= kEveryConstruct.size(); ++length) {
            const std::string bytes = kEveryConstruct.substr(0, length);
            TempDir::writeAll(path, bytes);
            std::string fromMemory, fromFile;
            const auto inMemory =
                foundation::parsePropertyList(std::vector<char>(bytes.begin(), bytes.end()), &fromMemory);
            const auto inPieces = foundation::readPropertyList(path, &fromFile);
            // Compares two optionals, which are equal when both are empty or when both hold equal
            // values. The ASSERT leaves at the first mismatch, since one fault could otherwise be
            // reported for hundreds of lengths.
            ASSERT_EQ(inPieces, inMemory) << "piece " << piece << ", length " << length;
            if (!inMemory) {
                ASSERT_EQ(fromFile, path + ": " + fromMemory) << "piece " << piece << ", length " << length;
            }
        }
    }
    // Makes sure that the last comparison was between two values. Without it the loop would also
    // pass if both routes refused every prefix.
    ASSERT_TRUE(foundation::readPropertyList(path));
}

// An element that is no value is named in the refusal, whether the reader met it whole or in pieces.
TEST_F(PropertyListReaderTest, AnElementThatIsNoValueIsNamed) {
    const std::string path = m_dir / "list.plist";
    for (const size_t piece : {0, 16}) {
        foundation::testing::setXmlPieceSize(piece);
        // The three cases are a known element in a place where a value is due, the root element
        // used as a value, and a name that does not belong to the format.
        for (const auto& [text, name] : std::vector<std::pair<std::string, std::string>>{
                 {"<plist version=\"1.0\"><key>k</key></plist>", "key"},
                 {"<plist><array><plist>x</plist></array></plist>", "plist"},
                 {"<plist><dict><key>k</key><sound>x</sound></dict></plist>", "sound"}}) {
            TempDir::writeAll(path, text);
            std::string error;
            EXPECT_FALSE(foundation::readPropertyList(path, &error));
            EXPECT_EQ(error, path + ": the property list holds a value of an unknown kind <" + name + ">");
        }
    }
}

TEST_F(PropertyListReaderTest, AConsumerStopsTheWalkAndKeepsItsOwnReason) {
    // Built to hold the same array of two sevens as the XML, so one list of expected events serves
    // all three sources.
    const std::vector<char> binary = binaryListOfArrays({{1, 2}, {}, {}});
    const std::string xml = "<plist><array><integer>7</integer><integer>7</integer></array></plist>";
    const std::string path = m_dir / "list.plist";
    TempDir::writeAll(path, xml);
    for (const int source : {0, 1, 2}) {
        SCOPED_TRACE(source);
        const auto walk = [&](Recorder& recorder, std::string& error) {
            if (source == 0) return foundation::readPropertyList(path, recorder, &error);
            if (source == 1) return foundation::parsePropertyList(xml, recorder, &error);
            // The view is given its length because the binary list contains zero bytes, at which a
            // plain character pointer would end.
            return foundation::parsePropertyList(std::string_view(binary.data(), binary.size()), recorder,
                                                 &error);
        };
        Recorder whole, stopping(2);
        std::string error = "untouched";
        ASSERT_TRUE(walk(whole, error));
        EXPECT_EQ(whole.events, (std::vector<std::string>{"[", "integer 7", "integer 7", "]"}));
        EXPECT_FALSE(walk(stopping, error));
        // A walk stopped by the consumer returns false and leaves the error string alone. A caller
        // can therefore put its own reason there, and must not take false to mean that a message
        // was written.
        EXPECT_EQ(error, "untouched");
        EXPECT_EQ(stopping.events, (std::vector<std::string>{"[", "integer 7"}));
    }
}

// The bounds hold for a list walked from a file as for one read into a tree.
TEST_F(PropertyListReaderTest, CraftedFilesHitTheBoundsWhileBeingWalked) {
    std::string deepXml = "<plist>";
    for (int i = 0; i < 100000; ++i)
        deepXml += "<array>";
    // The 39 arrays and the final integer would unfold into 2^40 - 1 values, so the walk has to
    // give up on a count and cannot rely on reaching the end.
    std::vector<std::vector<uint32_t>> shared(40); // each object an array naming the next twice
    for (uint32_t i = 0; i + 1 < shared.size(); ++i)
        shared[i] = {i + 1, i + 1};
    // Copies by iterator range, which keeps the zero bytes of a binary list when it becomes a
    // string for the file.
    const auto text = [](const std::vector<char>& bytes) { return std::string(bytes.begin(), bytes.end()); };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {deepXml, "nests too deeply"},
        {text(binaryListOfArrays({{0, 0}})), "nests too deeply"}, // an array holding itself
        {text(binaryListOfArrays(shared)), "holds too many objects"},
    };
    const std::string path = m_dir / "crafted.plist";
    for (const size_t piece : {0, 16}) {
        foundation::testing::setXmlPieceSize(piece);
        for (const auto& [bytes, reason] : cases) {
            TempDir::writeAll(path, bytes);
            Recorder recorder;
            std::string error;
            EXPECT_FALSE(foundation::readPropertyList(path, recorder, &error));
            EXPECT_EQ(error, path + ": the property list " + reason);
        }
    }
}

// Long lists cost no allocation per element: keys and text are handed out as views into the
// reader's buffers, which it reuses.
TEST_F(PropertyListReaderTest, WalkingALongListAllocatesNothingPerElement) {
    if (!testsupport::kCountsAllocations) GTEST_SKIP() << "the sanitizer's malloc counts nothing";
    // Accepts each event without storing it, so the allocations counted belong to the reader.
    // Recorder would not do here, because it builds a string for each event.
    class Counter final : public foundation::PropertyListConsumer {
    public:
        bool beginDictionary() override { return true; }
        bool endDictionary() override { return true; }
        bool beginArray() override { return true; }
        bool endArray() override { return true; }
        bool key(std::string_view) override { return true; }
        bool boolean(bool) override { return true; }
        bool integer(int64_t) override { return true; }
        bool real(double) override { return true; }
        bool string(std::string_view) override { return true; }
        bool data(const uint8_t*, size_t) override { return true; }
    };
    const auto listOf = [](int entries) {
        foundation::PropertyListWriter writer;
        writer.beginArray();
        for (int i = 0; i < entries; ++i) {
            writer.beginDictionary();
            writer.key("linearOffsetInSamples");
            writer.integer(i * 44100LL);
            // This key and the text below are longer than the buffers that common std::string
            // implementations keep inside the object, so a copy would show up as an allocation.
            // The markup characters also make the reader resolve entities while it hands out the
            // text.
            writer.key("aDescriptionLongerThanAnyShortString");
            writer.string("text that no short string holds, with <markup> & entities");
            writer.endDictionary();
        }
        writer.endArray();
        return writer.finish();
    };
    const std::string path = m_dir / "long.plist";
    const auto allocationsToWalk = [&](int entries, bool fromFile) {
        const std::string text = listOf(entries);
        TempDir::writeAll(path, text);
        Counter counter;
        // Created after the text has been built and the file written, so that only the walk falls
        // within the count.
        testsupport::AllocationCounter allocations;
        const bool read = fromFile ? foundation::readPropertyList(path, counter)
                                   : foundation::parsePropertyList(text, counter);
        EXPECT_TRUE(read);
        return allocations.allocations();
    };
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile);
        // Compares two lengths instead of asking for zero, since the reader may allocate a fixed
        // number of buffers. One allocation per entry would make the longer list differ by 19990.
        // Each call writes its own file first, so the order in which the two arguments are
        // evaluated does not matter.
        EXPECT_EQ(allocationsToWalk(20000, fromFile), allocationsToWalk(10, fromFile));
    }
}

#include "platform/foundation/File.h"
#include "platform/foundation/PropertyList.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using foundation::PlistValue;

namespace {

using testsupport::TempDir;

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

void appendBigEndian(std::vector<char>& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A binary list whose object i is an array of the objects listed for it (an empty list makes the
// integer 7); references and offsets are 4 bytes wide, object 0 is the root.
std::vector<char> binaryListOfArrays(const std::vector<std::vector<uint32_t>>& objects) {
    std::vector<char> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<uint64_t> offsets;
    for (const auto& references : objects) {
        offsets.push_back(out.size());
        if (references.empty()) {
            out.insert(out.end(), {char(0x10), char(7)});
            continue;
        }
        out.push_back(char(0xAF));
        out.push_back(char(0x13));
        appendBigEndian(out, references.size(), 8);
        for (const uint32_t reference : references)
            appendBigEndian(out, reference, 4);
    }
    const uint64_t table = out.size();
    for (const uint64_t offset : offsets)
        appendBigEndian(out, offset, 4);
    out.insert(out.end(), 6, char(0));
    out.push_back(4);
    out.push_back(4);
    appendBigEndian(out, objects.size(), 8);
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, table, 8);
    return out;
}

} // namespace

TEST(PropertyList, CraftedListsAreRefusedInTimeAndMemoryTheirSizeAllows) {
    // Each object an array naming the next one twice: 60 objects expand to 2^60.
    std::vector<std::vector<uint32_t>> shared(60);
    for (uint32_t i = 0; i + 1 < shared.size(); ++i)
        shared[i] = {i + 1, i + 1};
    // Each object an array holding the next: nesting far deeper than any stack.
    std::vector<std::vector<uint32_t>> deep(100000);
    for (uint32_t i = 0; i + 1 < deep.size(); ++i)
        deep[i] = {i + 1};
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
        EXPECT_EQ(error, "the property list " + reason);
    }

    // A long flat array is read in one pass.
    std::vector<std::vector<uint32_t>> flat(2);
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
    EXPECT_EQ(back->find("minusOne")->toInt64(), -1);
    EXPECT_EQ(back->find("aboveTwoTo32")->toInt64(), 5'000'000'000);
    EXPECT_NE(TempDir::readAll(dir / "v.plist").find("<integer>-1</integer>"), std::string::npos);
}

TEST(PropertyList, ReadsABinaryList) {
    std::string error;
    const auto value = foundation::parsePropertyList(kBinaryList, &error);
    ASSERT_TRUE(value) << error;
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
    const std::vector<char> truncatedBinary(kBinaryList.begin(), kBinaryList.end() - 40);
    for (const auto& bytes : {std::string(), std::string("not a property list"), truncatedXml,
                              std::string(truncatedBinary.begin(), truncatedBinary.end())}) {
        TempDir::writeAll(dir / "bad.plist", bytes);
        std::string error;
        EXPECT_FALSE(foundation::readPropertyList(dir / "bad.plist", &error)) << bytes;
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_FALSE(foundation::readPropertyList(dir / "missing.plist", &error));
    EXPECT_NE(error.find("missing.plist"), std::string::npos);
}

TEST(PropertyList, FailedAtomicWriteKeepsTheOldList) {
    TempDir dir;
    const PlistValue old = PlistValue::Dictionary{{"revision", 1}};
    ASSERT_TRUE(foundation::writePropertyListAtomically(old, dir / "v.plist"));
    const std::string oldBytes = TempDir::readAll(dir / "v.plist");

    foundation::testing::failNth(foundation::testing::FileOperation::Flush, 1);
    std::string error;
    EXPECT_FALSE(foundation::writePropertyListAtomically(everyKind(), dir / "v.plist", &error));
    foundation::testing::clearFailures();
    EXPECT_NE(error.find("v.plist"), std::string::npos);
    EXPECT_EQ(TempDir::readAll(dir / "v.plist"), oldBytes);
    EXPECT_EQ(dir.entryCount(), 1u);

    EXPECT_FALSE(foundation::writePropertyListAtomically(old, dir / "no-such-dir/v.plist", &error));
    EXPECT_FALSE(error.empty());
}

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

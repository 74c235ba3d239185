/*
 * Reads typed values out of one constant plist dictionary and checks three outcomes: a stored
 * number converted to the type asked for, a missing key, and a value of the wrong kind. The last
 * two give zero, an empty string or the caller's default. Warnings are checked through captured
 * stderr, and GoogleTest allows one capture at a time, so each must be fetched before the next
 * starts.
 */
#include "vesk/foundation/SerializationUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace ser = vesk::utils::ser;
using foundation::PlistValue;

namespace {

// No entry may be called "missing", since the tests below use that key as the absent one. "big"
// lies above the 32-bit range (4,294,967,295), so a getter that narrowed it would return another
// number.
const ser::Dictionary kStored{
    {"name", "clip"},   {"two", 2},          {"minusOne", int64_t(-1)}, {"big", int64_t(5'000'000'000)},
    {"half", 0.5},      {"yes", true},       {"zero", 0},               {"list", PlistValue::Array{1}},
};

} // namespace

TEST(SerializationUtils, GettersReadStoredValuesWithNumberConversions) {
    EXPECT_EQ(ser::get_string(kStored, "name"), "clip");
    EXPECT_EQ(ser::get_string(kStored, "name", "fallback"), "clip");
    EXPECT_EQ(ser::get_int(kStored, "two"), 2);
    EXPECT_EQ(ser::get_int(kStored, "minusOne"), -1);
    EXPECT_EQ(ser::get_int(kStored, "half"), 0);
    EXPECT_EQ(ser::get_int64(kStored, "big"), 5'000'000'000);
    EXPECT_EQ(ser::get_int64(kStored, "minusOne"), -1);
    EXPECT_EQ(ser::get_unsigned_long(kStored, "big"), 5'000'000'000u);
    // Conversion to unsigned wraps modulo 2^64, so -1 becomes 18446744073709551615 rather than
    // being clamped to 0.
    EXPECT_EQ(ser::get_unsigned_long(kStored, "minusOne"), std::numeric_limits<uint64_t>::max());
    EXPECT_TRUE(ser::get_bool(kStored, "two"));
    EXPECT_TRUE(ser::get_bool(kStored, "yes"));
    EXPECT_FALSE(ser::get_bool(kStored, "zero"));
    EXPECT_FALSE(ser::get_bool(kStored, "half")); // the integer value of 0.5 is 0
    EXPECT_FLOAT_EQ(ser::get_float(kStored, "half"), 0.5f);
    EXPECT_FLOAT_EQ(ser::get_float(kStored, "two"), 2.0f);
}

TEST(SerializationUtils, MissingKeyWarnsAndReadsAsZero) {
    const std::string warning = "WaveDocument Loader: key 'missing' is NULL";
    // The getters return different types, so each lambda reduces its result to "is it zero" and
    // one loop can check them all.
    const std::vector<std::pair<const char*, std::function<bool()>>> getters = {
        {"get_string", [] { return ser::get_string(kStored, "missing").empty(); }},
        {"get_int", [] { return ser::get_int(kStored, "missing") == 0; }},
        {"get_bool", [] { return !ser::get_bool(kStored, "missing"); }},
        {"get_unsigned_long", [] { return ser::get_unsigned_long(kStored, "missing") == 0; }},
        {"get_int64", [] { return ser::get_int64(kStored, "missing") == 0; }},
        {"get_float", [] { return ser::get_float(kStored, "missing") == 0.0f; }},
    };
    // Each getter gets a capture of its own; with a shared one, a single warning would satisfy the
    // checks for all six.
    for (const auto& [name, readsZero] : getters) {
        ::testing::internal::CaptureStderr();
        EXPECT_TRUE(readsZero()) << name;
        const std::string written = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(written.find("[WARN] "), std::string::npos) << name;
        EXPECT_NE(written.find("get_val"), std::string::npos) << name;
        EXPECT_NE(written.find("{\n\t" + warning + "\n}"), std::string::npos) << name << ": " << written;
    }
}

TEST(SerializationUtils, DefaultStringIsSilentForAMissingKey) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ser::get_string(kStored, "missing", "fallback"), "fallback");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(SerializationUtils, ValueOfTheWrongKindWarnsAndReadsAsZero) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ser::get_int(kStored, "name"), 0);
    EXPECT_EQ(ser::get_string(kStored, "two"), "");
    EXPECT_EQ(ser::get_float(kStored, "list"), 0.0f);
    // A default also stands in for a value of the wrong kind, not just for an absent key.
    EXPECT_EQ(ser::get_string(kStored, "two", "fallback"), "fallback");
    const std::string written = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(written.find("key 'name' is not a number"), std::string::npos);
    EXPECT_NE(written.find("key 'two' is not a string"), std::string::npos);
    EXPECT_NE(written.find("key 'list' is not a number"), std::string::npos);
}

// Writes ".rix" bundles for the tests straight from the format's tables (never through the
// document's own save), so a reader fault cannot hide behind a matching writer fault.
#pragma once

#include "platform/foundation/PropertyList.h"
#include "testsupport/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace v1_test {

using testsupport::TempDir;

using foundation::PlistValue;
using Dictionary = foundation::PlistValue::Dictionary;
using Array = foundation::PlistValue::Array;

// An array of the values given (built element by element, which keeps GCC's variant warnings quiet).
template <typename... Values> Array arrayOf(Values&&... values) {
    Array array;
    (array.emplace_back(std::forward<Values>(values)), ...);
    return array;
}

// Staircase sample: frame i of channel c reads i + 1000 * c (exact in a float for small i).
float staircase(int64_t frame, int channel);

Dictionary formatDict(PlistValue rate, int64_t channels, int64_t bytes = 4);
Dictionary blockDict(int64_t linearAddress, int64_t fileOffset, int64_t size);
Dictionary channelDict(int64_t lengthInSamples, Array blocks);
Dictionary markerDict(int64_t id, const std::string& caption, int64_t location, int64_t length);
Dictionary revisionDict(int64_t uid, int64_t previous, int64_t next, const std::string& label,
                        Dictionary format, Dictionary channels, int64_t lengthInFrames);

struct FixtureBundle {
    std::array<std::vector<float>, 2> files; // the raw contents of each slot's samples.dta
    PlistValue root;

    Dictionary& rootDictionary() { return *root.dictionary(); }
    // The i-th element of "revisions".
    Dictionary& revision(size_t i) { return *(*rootDictionary()["revisions"].array())[i].dictionary(); }
    // Writes the folders, both sample files and "metadata.dta" (XML).
    void write(const std::string& bundlePath) const;
};

// One revision (UID 0) of `frames` staircase frames in one block per channel.
FixtureBundle simpleBundle(int64_t frames, double rate = 100, int channels = 2);

// Three revisions 0 <- 1 <- 2 (2 active) of two channels at 100 Hz:
//   0: 10 frames, file bytes 0..39 of each slot;
//   1: 0's frames 0..4, then 5 frames appended at file offset 40, then 0's frames 5..9
//      (15 frames, block list out of linear order), with two markers stored out of order;
//   2: like 1 with metadata; its blocks share every byte with revision 1.
FixtureBundle richBundle();

// Every file below a folder with its bytes, to prove a read-only use changed nothing.
std::map<std::string, std::string> snapshotTree(const std::string& folder);

// Captures what the engine logs (stderr) while the body runs.
template <typename Body> std::string capturedLog(Body&& body) {
    ::testing::internal::CaptureStderr();
    body();
    return ::testing::internal::GetCapturedStderr();
}

size_t occurrences(const std::string& text, const std::string& needle);

// A fresh folder per test.
class BundleTest : public ::testing::Test {
protected:
    std::string bundlePath(const std::string& name = "Old.rix") const { return m_dir / name; }
    TempDir m_dir;
};

} // namespace v1_test

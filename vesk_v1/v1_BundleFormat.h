// The ".rix" bundle on disk: its paths, the key readers of "metadata.dta", the checks that keep a
// damaged or crafted bundle from reaching the store, and the dictionary a save writes.
// Stateless functions, callable from any thread.
#pragma once

#include "platform/foundation/PropertyList.h"
#include "vesk_v1/v1_WaveDocumentRevision.h"

#include <map>
#include <string>

namespace v1_vesk {

inline const std::string kMetaDataFilename = "/metadata.dta";
inline const std::string kClipSubpath = "/clip/";

using PlistDictionary = foundation::PlistValue::Dictionary;
using PlistArray = foundation::PlistValue::Array;

// Keeps the first value that breaks the format's rules (wrong kind, out of range), so the loader
// can refuse the bundle after every key has been read.
struct KeyReadProblems {
    std::string brokenRule;
    void note(std::string rule) {
        if (brokenRule.empty()) brokenRule = std::move(rule);
    }
};

// A missing dictionary reads as one without the key. A missing key logs
// "WaveDocument Loader: key '<key>' is NULL" and gives the default (0, 0.0, false, empty text),
// except in get_val_or_nil, which stays silent.
const foundation::PlistValue* get_val(const PlistDictionary* dictionary, const std::string& key);
const foundation::PlistValue* get_val_or_nil(const PlistDictionary* dictionary, const std::string& key);
float get_float(const PlistDictionary* dictionary, const std::string& key, KeyReadProblems& problems);
Int32 get_int(const PlistDictionary* dictionary, const std::string& key, KeyReadProblems& problems);
bool get_bool(const PlistDictionary* dictionary, const std::string& key, KeyReadProblems& problems);
uint64_t get_unsigned_long(const PlistDictionary* dictionary, const std::string& key,
                           KeyReadProblems& problems);
Int64 get_int64(const PlistDictionary* dictionary, const std::string& key, KeyReadProblems& problems);
std::string get_string(const PlistDictionary* dictionary, const std::string& key, KeyReadProblems& problems);

// What "metadata.dta" holds, as the loader uses it.
struct BundleContents {
    AudioFormat format;
    AudioFormat playbackFormat;
    Int32 activeRevisionUID = 0;
    Int32 nextRevisionUID = 0;
    std::map<Int32, WaveDocumentRevision> revisions; // a repeated UID: the later one wins
};

// Each returns the rule the bundle breaks, or an empty text.
// Links, devices, FIFOs and sockets where the bundle's files and folders belong are refused before
// anything is opened, so a load never leaves the bundle or blocks.
std::string checkBundleEntries(const std::string& bundlePath);
std::string readBundleContents(const foundation::PlistValue& root, BundleContents& contents);
// The limits that need no sample file: formats, ids, markers, block shapes.
std::string checkBundleContents(const BundleContents& contents);
// Every block's bytes lie inside its slot's sample file (a missing file is empty). Run after
// checkBundleEntries, so the files are regular ones.
std::string checkBlocksInsideFiles(const BundleContents& contents, const std::string& bundlePath);

struct SaveSnapshot {
    AudioFormat clipFormat;
    Int64 clipLengthInFrames = 0;
    AudioFormat playbackFormat;
    Int32 activeRevisionUID = 0;
    Int32 nextRevisionUID = 0;
    const std::map<Int32, WaveDocumentRevision>* revisions = nullptr;
};
foundation::PlistValue bundleDictionary(const SaveSnapshot& snapshot);

} // namespace v1_vesk

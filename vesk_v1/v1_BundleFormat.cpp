/*
 * Translates a bundle's property list into BundleContents and back, and checks that what was read
 * can be used. Reading is tolerant: the getters return defaults and note wrong types or ranges in
 * a shared KeyReadProblems, so one pass runs to the end before readBundleContents reports.
 * checkBundleContents then tests the values themselves, and checkBlocksInsideFiles compares the
 * blocks with the sample files on disk; the latter relies on the former having bounded the channel
 * counts and block sums. The check functions return an empty string for success, otherwise a text
 * naming the broken rule. bundleDictionary builds the tree for a save, with the same keys the
 * reader looks up.
 */
#include "vesk_v1/v1_BundleFormat.h"

#include "platform/foundation/File.h"
#include "vesk_v1/v1_Utils.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace v1_vesk {

namespace {

using foundation::PlistValue;

// IDs must stay below this value, so adding 1 to an accepted ID still fits in Int32.
constexpr Int32 kLargestID = std::numeric_limits<Int32>::max();

// A missing key only logs a warning and gives null, while a value of the wrong type is noted as a
// problem. The numeric getters dereference their conversions without a test of their own, so they
// depend on this type check.
const PlistValue* numberAt(const PlistDictionary* dictionary, const std::string& key,
                           KeyReadProblems& problems) {
    const PlistValue* value = get_val(dictionary, key);
    if (value && !value->isNumber()) {
        problems.note("'" + key + "' is not a number");
        return nullptr;
    }
    return value;
}

// An absent key gives null without a warning or a note, which suits optional parts. Null can be
// passed on as the dictionary of further lookups, since get_val_or_nil accepts it, so callers need
// no branch for a missing level.
const PlistDictionary* dictionaryAt(const PlistDictionary* dictionary, const std::string& key,
                                    KeyReadProblems& problems) {
    const PlistValue* value = get_val_or_nil(dictionary, key);
    if (value && !value->isDictionary()) problems.note("'" + key + "' is not a dictionary");
    return value ? value->dictionary() : nullptr;
}

const PlistArray* arrayAt(const PlistDictionary* dictionary, const std::string& key,
                          KeyReadProblems& problems) {
    const PlistValue* value = get_val_or_nil(dictionary, key);
    if (value && !value->isArray()) problems.note("'" + key + "' is not an array");
    return value ? value->array() : nullptr;
}

// A wrong element is noted, yet the caller still builds its entry from defaults. The noted problem
// is what makes the load report a failure.
const PlistDictionary* elementDictionary(const PlistValue& element, const std::string& arrayKey,
                                         KeyReadProblems& problems) {
    if (!element.isDictionary()) problems.note("an element of '" + arrayKey + "' is not a dictionary");
    return element.dictionary();
}

// Without a dictionary all three fields become 0, which checkFormat refuses later. A missing
// format therefore needs no note here.
AudioFormat readFormat(const PlistDictionary* dictionary, KeyReadProblems& problems) {
    AudioFormat format;
    format.sampleRate = get_float(dictionary, "sampleRate", problems);
    format.channelCount = get_int(dictionary, "channelCount", problems);
    format.bytePerSample = get_int(dictionary, "bytePerSample", problems);
    return format;
}

// Unsigned 64-bit on disk; the store works in signed 64 bits, so larger values are refused.
Int64 readCount(const PlistDictionary* dictionary, const std::string& key, KeyReadProblems& problems) {
    const uint64_t value = get_unsigned_long(dictionary, key, problems);
    // A negative number on disk arrives here wrapped: -1 becomes 2^64 - 1 and exceeds the signed
    // maximum. One comparison thus refuses both negative and oversized values.
    if (value > static_cast<uint64_t>(std::numeric_limits<Int64>::max())) {
        problems.note("'" + key + "' is negative or too large");
        return 0;
    }
    return static_cast<Int64>(value);
}

WaveDocumentMetadata readMetadata(const PlistDictionary* dictionary, KeyReadProblems& problems) {
    WaveDocumentMetadata metadata;
    // The table pairs each key with a pointer to a metadata member. metadataDictionary walks the
    // same table, so a text field added there is both read and written.
    for (const auto& [key, field] : vesk::kMetadataTextFields)
        metadata.*field = get_string(dictionary, key, problems);
    metadata.partOfCompilation = get_bool(dictionary, "partOfCompilation", problems);
    return metadata;
}

// Builds the revision even if fields are absent or wrong; absent numbers become 0 and absent texts
// empty. Range rules and block coverage are left to checkBundleContents, so nothing here may
// assume that the counts are sensible.
WaveDocumentRevision readRevision(const PlistDictionary* dictionary, KeyReadProblems& problems) {
    WaveDocumentRevision revision;
    revision.UID = get_int(dictionary, "UID", problems);
    revision.previousRevisionUID = get_int(dictionary, "previousRevisionUID", problems);
    revision.nextRevisionUID = get_int(dictionary, "nextRevisionUID", problems);
    revision.label = get_string(dictionary, "label", problems);
    // The description is optional: looked up without the missing-key warning, and left at its
    // default when absent. A value that isn't text is noted and replaced by an empty string.
    if (const PlistValue* description = get_val_or_nil(dictionary, "description")) {
        if (!description->isString()) problems.note("'description' is not text");
        revision.description = description->string() ? *description->string() : "";
    }
    revision.flagged = get_bool(dictionary, "flagged", problems);
    auto& state = revision.state;
    state.lengthInFrames = readCount(dictionary, "lengthInFrames", problems);
    state.format = readFormat(dictionaryAt(dictionary, "format", problems), problems);

    if (const PlistArray* markers = arrayAt(dictionary, "markers", problems)) {
        for (const auto& element : *markers) {
            const PlistDictionary* fields = elementDictionary(element, "markers", problems);
            Marker marker;
            marker.ID = get_int(fields, "ID", problems);
            marker.caption = get_string(fields, "caption", problems);
            // Signed read, unlike the block fields: a negative location or length passes through
            // here and is refused by checkBundleContents.
            marker.location = get_int64(fields, "location", problems);
            marker.length = get_int64(fields, "length", problems);
            state.markers.push_back(std::move(marker));
        }
    }
    if (const PlistDictionary* metadata = dictionaryAt(dictionary, "metadata", problems))
        state.metadata = readMetadata(metadata, problems);

    const PlistDictionary* channels = dictionaryAt(dictionary, "channels", problems);
    // The count comes straight from the file and checkFormat has not run yet, so it is clamped
    // before it serves as an index into state.channels. A count of -1 reads no channels; the
    // unclamped value stays in the format and is refused later.
    const Int32 channelCount = std::clamp(state.format.channelCount, 0, kChannelSlots);
    for (Int32 i = 0; i < channelCount; ++i) {
        const std::string key = "channel_" + std::to_string(i);
        // Every save lists each channel of the format; without it the revision would read as empty.
        if (!get_val_or_nil(channels, key)) problems.note("'" + key + "' is missing");
        const PlistDictionary* channel = dictionaryAt(channels, key, problems);
        auto& buffer = state.channels[static_cast<size_t>(i)];
        buffer.lengthInSamples = readCount(channel, "lengthInSamples", problems);
        if (const PlistArray* blocks = arrayAt(channel, "blocks", problems)) {
            for (const auto& element : *blocks) {
                const PlistDictionary* fields = elementDictionary(element, "blocks", problems);
                BlockBufferBlock block;
                // readCount makes all three block fields non-negative, which the overflow tests in
                // checkBlocks build on.
                block.fileOffset = readCount(fields, "fileOffset", problems);
                block.linearAddress = readCount(fields, "linearAddress", problems);
                block.size = readCount(fields, "size", problems);
                buffer.blocks.push_back(block);
            }
        }
    }
    return revision;
}

// smallestWidth separates the two uses: clip and revision formats pass 4, because stored samples
// are 4-byte floats, while the playback format passes 1 and may be narrower. The prefix in what
// tells the reader of the message which format failed.
std::string checkFormat(const AudioFormat& format, const std::string& what, Int32 smallestWidth) {
    if (format.bytePerSample < smallestWidth || format.bytePerSample > 4)
        return what + ": sample width must be " + (smallestWidth == 4 ? "4 bytes" : "1 to 4 bytes");
    if (format.channelCount < 1 || format.channelCount > kChannelSlots)
        return what + ": channel count must be 1 or 2";
    // The finite test also catches the infinity that get_float returns for values beyond the float
    // range, as well as NaN.
    if (!std::isfinite(format.sampleRate) || !(format.sampleRate > 0))
        return what + ": sample rate must be a finite number above 0";
    return {};
}

// The blocks must cover the channel's samples 0 ... lengthInSamples - 1 exactly once.
std::string checkBlocks(const BlockBufferState& channel) {
    // Works on a sorted copy, because a block list keeps its own order, which need not follow the
    // addresses, and the contents are const.
    BlockList sorted;
    sorted.reserve(channel.blocks.size());
    for (const auto& block : channel.blocks) {
        // Written as subtractions because the sums themselves could overflow. Once passed,
        // block.end() below and the byte end computed in checkBlocksInsideFiles both fit in Int64.
        if (block.size > std::numeric_limits<Int64>::max() - block.linearAddress ||
            block.size > (std::numeric_limits<Int64>::max() - block.fileOffset) / kBytesPerSample)
            return "a block reaches past the largest address";
        // Empty blocks cover no samples, so they are left out of the coverage test, but their
        // addresses have already been range-checked above.
        if (block.size > 0) sorted.push_back(block);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const auto& a, const auto& b) { return a.linearAddress < b.linearAddress; });
    // covered is the first address not yet accounted for. Blocks at 0 with size 10 and at 10 with
    // size 5 move it from 0 to 10 to 15; a second block at 8 would overlap, one at 12 would leave
    // a gap.
    Int64 covered = 0;
    for (const auto& block : sorted) {
        if (block.linearAddress < covered) return "blocks overlap";
        if (block.linearAddress > covered)
            return covered == 0 ? "blocks do not start at 0" : "blocks leave a gap";
        covered = block.end();
    }
    // Catches a list that is contiguous but too short or too long. A channel without blocks passes
    // only if its length is 0.
    if (covered != channel.lengthInSamples) return "blocks do not sum to lengthInSamples";
    return {};
}

} // namespace

// The result points into the dictionary, so it must not be used after that entry is removed or the
// dictionary destroyed.
const PlistValue* get_val_or_nil(const PlistDictionary* dictionary, const std::string& key) {
    if (!dictionary) return nullptr;
    const auto it = dictionary->find(key);
    return it == dictionary->end() ? nullptr : &it->second;
}

// For keys that are expected to exist: absence is logged, but it is not a problem that fails the
// load.
const PlistValue* get_val(const PlistDictionary* dictionary, const std::string& key) {
    const PlistValue* value = get_val_or_nil(dictionary, key);
    if (!value) VESK_WARN("WaveDocument Loader: key '%s' is NULL", key.c_str());
    return value;
}

float get_float(const PlistDictionary* dictionary, const std::string& key, KeyReadProblems& problems) {
    const PlistValue* value = numberAt(dictionary, key, problems);
    if (!value) return 0.0f;
    const double real = *value->toDouble();
    // Beyond the float range the value becomes infinite (refused later), never undefined.
    if (std::isfinite(real) && std::fabs(real) > FLT_MAX) return real > 0 ? INFINITY : -INFINITY;
    return static_cast<float>(real);
}

// Reads 64 bits first and narrows only after the range test, so 4294967297 is noted as a problem
// instead of turning into 1.
Int32 get_int(const PlistDictionary* dictionary, const std::string& key, KeyReadProblems& problems) {
    const PlistValue* value = numberAt(dictionary, key, problems);
    if (!value) return 0;
    const Int64 wide = *value->toInt64();
    if (wide < std::numeric_limits<Int32>::min() || wide > std::numeric_limits<Int32>::max()) {
        problems.note("'" + key + "' does not fit in 32 bits");
        return 0;
    }
    return static_cast<Int32>(wide);
}

// A nonzero integer value counts as true; a missing or non-numeric value counts as false.
bool get_bool(const PlistDictionary* dictionary, const std::string& key, KeyReadProblems& problems) {
    const PlistValue* value = numberAt(dictionary, key, problems);
    return value && *value->toInt64() != 0;
}

// The cast keeps the bit pattern, so a negative number comes out as a huge one. readCount depends
// on this to recognise it.
uint64_t get_unsigned_long(const PlistDictionary* dictionary, const std::string& key,
                           KeyReadProblems& problems) {
    const PlistValue* value = numberAt(dictionary, key, problems);
    return value ? static_cast<uint64_t>(*value->toInt64()) : 0;
}

Int64 get_int64(const PlistDictionary* dictionary, const std::string& key, KeyReadProblems& problems) {
    const PlistValue* value = numberAt(dictionary, key, problems);
    return value ? *value->toInt64() : 0;
}

std::string get_string(const PlistDictionary* dictionary, const std::string& key, KeyReadProblems& problems) {
    const PlistValue* value = get_val(dictionary, key);
    if (!value) return {};
    if (!value->isString()) {
        problems.note("'" + key + "' is not text");
        return {};
    }
    return *value->string();
}

// Goes from the outside in: the clip folder is checked before the channel folder, and each slot
// before its sample file, so the reported problem is the outermost one on that path.
std::string checkBundleEntries(const std::string& bundlePath) {
    using foundation::EntryKind;
    using foundation::unexpectedEntry;
    if (auto problem = unexpectedEntry(bundlePath + kMetaDataFilename, EntryKind::File); !problem.empty())
        return problem;
    const std::string clip = bundlePath + kClipSubpath;
    for (const std::string& folder : {clip, clip + kChannelSubpath})
        if (auto problem = unexpectedEntry(folder, EntryKind::Directory); !problem.empty()) return problem;
    for (Int32 i = 0; i < kChannelSlots; ++i) {
        const std::string slot = channelDirectory(clip, i);
        if (auto problem = unexpectedEntry(slot, EntryKind::Directory); !problem.empty()) return problem;
        // The file name has no leading slash and none is added here, so the slot path must already
        // end in one.
        if (auto problem = unexpectedEntry(slot + kSamplesFilename, EntryKind::File); !problem.empty())
            return problem;
    }
    return {};
}

// Fills contents as it goes, so a returned problem can leave it partly filled; use it only after
// an empty result. A root of the wrong type returns before contents is touched.
std::string readBundleContents(const PlistValue& root, BundleContents& contents) {
    KeyReadProblems problems;
    const PlistDictionary* dictionary = root.dictionary();
    if (!dictionary) return "the root is not a dictionary";
    contents.format = readFormat(dictionaryAt(dictionary, "format", problems), problems);
    // The clip format is the fallback: it stays in place when no playbackFormat dictionary is
    // found.
    contents.playbackFormat = contents.format;
    if (const PlistDictionary* playback = dictionaryAt(dictionary, "playbackFormat", problems))
        contents.playbackFormat = readFormat(playback, problems);
    // If the state dictionary is absent, both UIDs read as 0, and checkBundleContents then tests
    // whether revision 0 exists.
    const PlistDictionary* state = dictionaryAt(dictionary, "state", problems);
    contents.activeRevisionUID = get_int(state, "activeRevisionUID", problems);
    contents.nextRevisionUID = get_int(state, "nextRevisionUID", problems);
    if (const PlistArray* revisions = arrayAt(dictionary, "revisions", problems)) {
        for (const auto& element : *revisions) {
            WaveDocumentRevision revision =
                readRevision(elementDictionary(element, "revisions", problems), problems);
            // Revisions are keyed by their own UID, not by their place in the array. If two share
            // a UID, the later one replaces the earlier.
            contents.revisions.insert_or_assign(revision.UID, std::move(revision));
        }
    }
    // Problems noted anywhere in the nested reads above surface only here, since the helpers go on
    // after noting one.
    return problems.brokenRule;
}

// Tests values after the types have been dealt with and stops at the first broken rule. It looks
// at nothing on disk, so it needs only the contents.
std::string checkBundleContents(const BundleContents& contents) {
    if (auto problem = checkFormat(contents.format, "format", 4); !problem.empty()) return problem;
    if (auto problem = checkFormat(contents.playbackFormat, "playbackFormat", 1); !problem.empty())
        return problem;
    if (!contents.revisions.contains(contents.activeRevisionUID))
        return "activeRevisionUID names no revision";
    // Accepts 0 to 2147483646, the same range as a revision's own UID below.
    if (contents.nextRevisionUID < 0 || contents.nextRevisionUID >= kLargestID)
        return "nextRevisionUID is out of range";
    for (const auto& [id, revision] : contents.revisions) {
        const std::string where = "revision " + std::to_string(id);
        if (id < 0 || id >= kLargestID) return where + ": UID is out of range";
        // Links may hold one negative value, -1, besides the UID range.
        if (revision.previousRevisionUID < -1 || revision.nextRevisionUID < -1 ||
            revision.previousRevisionUID >= kLargestID || revision.nextRevisionUID >= kLargestID)
            return where + ": a link is out of range";
        const auto& state = revision.state;
        // Has to precede the channel loop below: it limits channelCount to the slots, and the loop
        // uses the count unclamped as an index.
        if (auto problem = checkFormat(state.format, where + " format", 4); !problem.empty()) return problem;
        // The subtraction avoids overflow in location + length, and it is reached only once
        // location is known to be non-negative. With location 10, the largest accepted length is
        // 2^63 - 11.
        for (const auto& marker : state.markers)
            if (marker.location < 0 || marker.length < 0 ||
                marker.length > std::numeric_limits<Int64>::max() - marker.location)
                return where + ": a marker lies outside 0 ... 2^63";
        for (Int32 i = 0; i < state.format.channelCount; ++i)
            if (auto problem = checkBlocks(state.channels[static_cast<size_t>(i)]); !problem.empty())
                return where + " channel " + std::to_string(i) + ": " + problem;
    }
    return {};
}

// Run it after checkBundleContents has succeeded: the loops index by an unclamped channelCount,
// and the byte end of a block is added up without an overflow test.
std::string checkBlocksInsideFiles(const BundleContents& contents, const std::string& bundlePath) {
    // Lengths start at 0 and stay there when stat fails, so a missing sample file is acceptable
    // only while no revision has a non-empty block in that channel. The files are measured once
    // because all revisions share them.
    std::array<Int64, kChannelSlots> fileLengths{};
    for (Int32 i = 0; i < kChannelSlots; ++i) {
        struct stat info {};
        const std::string file = channelDirectory(bundlePath + kClipSubpath, i) + kSamplesFilename;
        if (::stat(file.c_str(), &info) == 0) fileLengths[static_cast<size_t>(i)] = info.st_size;
    }
    // A block may end exactly at the end of the file: offset 400 with 50 samples ends at byte 600,
    // so a file of 600 bytes passes and one of 599 does not.
    for (const auto& [id, revision] : contents.revisions)
        for (Int32 i = 0; i < revision.state.format.channelCount; ++i)
            for (const auto& block : revision.state.channels[static_cast<size_t>(i)].blocks)
                if (block.size > 0 &&
                    block.fileOffset + kBytesPerSample * block.size > fileLengths[static_cast<size_t>(i)])
                    return "revision " + std::to_string(id) + " channel " + std::to_string(i) +
                           ": a block lies outside samples.dta";
    return {};
}

namespace {

// Widening the rate from float to double is exact, so narrowing that double in get_float gives the
// same rate back.
PlistValue formatDictionary(const AudioFormat& format) {
    PlistDictionary dictionary;
    dictionary["sampleRate"] = static_cast<double>(format.sampleRate);
    dictionary["channelCount"] = format.channelCount;
    dictionary["bytePerSample"] = format.bytePerSample;
    return dictionary;
}

// These keys must stay equal to the ones readRevision looks up for a marker; a renamed key would
// read back as 0 or empty text with only a warning.
PlistValue markerDictionary(const Marker& marker) {
    PlistDictionary dictionary;
    dictionary["ID"] = marker.ID;
    dictionary["caption"] = marker.caption;
    dictionary["location"] = marker.location;
    dictionary["length"] = marker.length;
    return dictionary;
}

PlistValue metadataDictionary(const WaveDocumentMetadata& metadata) {
    PlistDictionary dictionary;
    for (const auto& [key, field] : vesk::kMetadataTextFields)
        dictionary[key] = metadata.*field;
    dictionary["partOfCompilation"] = metadata.partOfCompilation;
    return dictionary;
}

// Blocks are written in list order, unsorted and unmerged. That is enough for a reload, because
// checkBlocks sorts its own copy before testing coverage.
PlistValue channelDictionary(const BlockBufferState& channel) {
    PlistArray blocks;
    blocks.reserve(channel.blocks.size());
    for (const auto& block : channel.blocks) {
        PlistDictionary entry;
        entry["linearAddress"] = block.linearAddress;
        entry["fileOffset"] = block.fileOffset;
        entry["size"] = block.size;
        blocks.emplace_back(std::move(entry));
    }
    PlistDictionary dictionary;
    dictionary["lengthInSamples"] = channel.lengthInSamples;
    dictionary["blocks"] = std::move(blocks);
    return dictionary;
}

// clipRate is the rate of the whole clip, passed in by bundleDictionary, and serves only for the
// length in seconds; the revision's own rate is written within its format.
PlistValue revisionDictionary(const WaveDocumentRevision& revision, float clipRate) {
    const auto& state = revision.state;
    PlistArray markers;
    for (const auto& marker : state.markers)
        markers.push_back(markerDictionary(marker));
    PlistDictionary channels;
    // Writes an entry for each channel of the format, even one without samples, because
    // readRevision notes a missing channel key as a problem. The clamp matches the one used when
    // reading.
    for (Int32 i = 0; i < std::clamp(state.format.channelCount, 0, kChannelSlots); ++i)
        channels["channel_" + std::to_string(i)] = channelDictionary(state.channels[static_cast<size_t>(i)]);
    PlistDictionary dictionary;
    dictionary["UID"] = revision.UID;
    dictionary["previousRevisionUID"] = revision.previousRevisionUID;
    dictionary["nextRevisionUID"] = revision.nextRevisionUID;
    dictionary["label"] = revision.label;
    dictionary["description"] = revision.description;
    dictionary["flagged"] = revision.flagged;
    dictionary["lengthInFrames"] = state.lengthInFrames;
    // The division is done in single precision and only then widened, so frame counts above 2^24
    // may be rounded first. readRevision doesn't read this value; lengthInFrames is the exact one.
    dictionary["lengthInSeconds"] = static_cast<double>(static_cast<float>(state.lengthInFrames) / clipRate);
    dictionary["format"] = formatDictionary(state.format);
    dictionary["markers"] = std::move(markers);
    dictionary["metadata"] = metadataDictionary(state.metadata);
    dictionary["channels"] = std::move(channels);
    return dictionary;
}

} // namespace

// Reads the revisions through a pointer, which must not be null. Of the root entries, format,
// playbackFormat, state and revisions are read back by readBundleContents; info and size are only
// written.
PlistValue bundleDictionary(const SaveSnapshot& snapshot) {
    const auto& clip = snapshot.clipFormat;
    PlistArray revisions;
    for (const auto& [id, revision] : *snapshot.revisions)
        revisions.push_back(revisionDictionary(revision, clip.sampleRate));
    PlistDictionary info, size, state, root;
    info["version"] = 2.0;
    size["lengthInFrames"] = snapshot.clipLengthInFrames;
    // Divides in double precision, unlike the per-revision length: 441000 frames at 44100 give 10
    // seconds.
    size["lengthInSeconds"] = static_cast<double>(snapshot.clipLengthInFrames) / clip.sampleRate;
    // The Int64 factors keep the product in 64 bits. 44100 frames of 2 channels at 4 bytes give
    // 352800 bytes; this is the size of the audio, not of the sample files, which also hold
    // samples that edits have left unused.
    size["sizeInByte"] = snapshot.clipLengthInFrames * Int64{clip.channelCount} * Int64{clip.bytePerSample};
    state["activeRevisionUID"] = snapshot.activeRevisionUID;
    state["nextRevisionUID"] = snapshot.nextRevisionUID;
    root["info"] = std::move(info);
    root["format"] = formatDictionary(clip);
    root["playbackFormat"] = formatDictionary(snapshot.playbackFormat);
    root["size"] = std::move(size);
    root["state"] = std::move(state);
    root["revisions"] = std::move(revisions);
    return root;
}

} // namespace v1_vesk

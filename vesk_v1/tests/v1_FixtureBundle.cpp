/*
 * Builds bundles in memory as a plist tree plus one float list per channel, and writes them as the
 * folder that a document loads. The small dictionary helpers each make one level of the tree, and
 * simpleBundle and richBundle put them together with matching sample data. Callers may change the
 * tree until write() turns it into metadata.dta and the sample files. The last two functions help
 * tests compare folders and count log messages.
 */
#include "vesk_v1/tests/v1_FixtureBundle.h"

#include <filesystem>
#include <fstream>
#include <map>

namespace v1_test {

// The value tells a test where a sample came from: channel 1, frame 8 is 1008. Beyond 1000 frames
// the channels overlap, as channel 0 then reaches 1008 as well.
float staircase(int64_t frame, int channel) {
    return static_cast<float>(frame + 1000 * channel);
}

Dictionary formatDict(PlistValue rate, int64_t channels, int64_t bytes) {
    Dictionary format;
    format["sampleRate"] = std::move(rate);
    format["channelCount"] = channels;
    format["bytePerSample"] = bytes;
    return format;
}

// linearAddress counts frames in the document, while fileOffset counts bytes in the sample file:
// 20 means float 5.
Dictionary blockDict(int64_t linearAddress, int64_t fileOffset, int64_t size) {
    Dictionary block;
    block["linearAddress"] = linearAddress;
    block["fileOffset"] = fileOffset;
    block["size"] = size;
    return block;
}

Dictionary channelDict(int64_t lengthInSamples, Array blocks) {
    Dictionary channel;
    channel["lengthInSamples"] = lengthInSamples;
    channel["blocks"] = std::move(blocks);
    return channel;
}

Dictionary markerDict(int64_t id, const std::string& caption, int64_t location, int64_t length) {
    Dictionary marker;
    marker["ID"] = id;
    marker["caption"] = caption;
    marker["location"] = location;
    marker["length"] = length;
    return marker;
}

// -1 for previous or next means there is no neighbour. lengthInFrames is stored as given and not
// checked against the channels, so a caller must keep them in step.
Dictionary revisionDict(int64_t uid, int64_t previous, int64_t next, const std::string& label,
                        Dictionary format, Dictionary channels, int64_t lengthInFrames) {
    Dictionary revision;
    revision["UID"] = uid;
    revision["previousRevisionUID"] = previous;
    revision["nextRevisionUID"] = next;
    revision["label"] = label;
    revision["description"] = "";
    revision["flagged"] = false;
    revision["lengthInFrames"] = lengthInFrames;
    revision["lengthInSeconds"] = 0.0;
    revision["format"] = std::move(format);
    revision["channels"] = std::move(channels);
    return revision;
}

namespace {

Dictionary rootDict(Dictionary format, int64_t active, int64_t next, Array revisions) {
    Dictionary info, state, root;
    info["version"] = 2.0;
    state["activeRevisionUID"] = active;
    state["nextRevisionUID"] = next;
    root["info"] = std::move(info);
    root["format"] = std::move(format);
    root["state"] = std::move(state);
    root["revisions"] = std::move(revisions);
    return root;
}

} // namespace

void FixtureBundle::write(const std::string& bundlePath) const {
    namespace fs = std::filesystem;
    // Both slots are written whatever the channel count; a mono bundle gets an empty file for
    // channel 1.
    for (int slot = 0; slot < 2; ++slot) {
        const fs::path folder = fs::path(bundlePath) / "clip" / "channels" / std::to_string(slot);
        fs::create_directories(folder);
        const auto& samples = files[static_cast<size_t>(slot)];
        std::ofstream(folder / "samples.dta", std::ios::binary)
            .write(reinterpret_cast<const char*>(samples.data()),
                   static_cast<std::streamsize>(samples.size() * 4));
    }
    std::ofstream(fs::path(bundlePath) / "metadata.dta", std::ios::binary)
        << foundation::toXmlPropertyList(root);
}

// channels may be at most 2, as write() handles two slots. With 0 frames each channel still has
// one block, of size 0.
FixtureBundle simpleBundle(int64_t frames, double rate, int channels) {
    FixtureBundle bundle;
    Dictionary channelEntries;
    for (int c = 0; c < channels; ++c) {
        auto& file = bundle.files[static_cast<size_t>(c)];
        for (int64_t i = 0; i < frames; ++i)
            file.push_back(staircase(i, c));
        channelEntries["channel_" + std::to_string(c)] =
            channelDict(frames, arrayOf(blockDict(0, 0, frames)));
    }
    Array revisions{
        revisionDict(0, -1, -1, "Initial Revision", formatDict(rate, channels), channelEntries, frames)};
    bundle.root = rootDict(formatDict(rate, channels), 0, 0, std::move(revisions));
    return bundle;
}

FixtureBundle richBundle() {
    FixtureBundle bundle;
    Dictionary first, second;
    for (int c = 0; c < 2; ++c) {
        auto& file = bundle.files[static_cast<size_t>(c)];
        for (int64_t i = 0; i < 10; ++i)
            file.push_back(staircase(i, c));
        for (int64_t i = 0; i < 5; ++i)
            file.push_back(staircase(100 + i, c));
        const std::string key = "channel_" + std::to_string(c);
        first[key] = channelDict(10, arrayOf(blockDict(0, 0, 10)));
        // The second block by address is third in the list. By address the floats are 0 to 4, 10
        // to 14, then 5 to 9, so the values 100 to 104 fall in the middle, as an insert at frame 5
        // would leave them.
        second[key] = channelDict(15, arrayOf(blockDict(0, 0, 5), blockDict(10, 20, 5), blockDict(5, 40, 5)));
    }
    auto r0 = revisionDict(0, -1, 1, "Initial Revision", formatDict(100.0, 2), first, 10);
    auto r1 = revisionDict(1, 0, 2, "Insert", formatDict(100.0, 2), second, 15);
    r1["markers"] = arrayOf(markerDict(2, "later", 12, 0), markerDict(1, "region", 3, 4));
    // r2 starts as a full copy of r1, blocks and markers included, so its UID and links must be
    // replaced to keep the chain 0, 1, 2 intact.
    auto r2 = r1;
    r2["UID"] = int64_t{2};
    r2["previousRevisionUID"] = int64_t{1};
    r2["nextRevisionUID"] = int64_t{-1};
    r2["label"] = "Tagged";
    Dictionary metadata;
    for (const char* key : {"title", "artist", "copyright", "album", "composer", "comments", "trackNumber",
                            "trackNumberMax", "year", "genre", "tempo"})
        metadata[key] = std::string("the ") + key;
    metadata["partOfCompilation"] = true;
    r2["metadata"] = std::move(metadata);
    bundle.root = rootDict(formatDict(100.0, 2), 2, 2, arrayOf(r0, r1, r2));
    return bundle;
}

std::map<std::string, std::string> snapshotTree(const std::string& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const auto relative = std::filesystem::relative(entry.path(), folder).string();
        // Folders go in as a fixed text, so an empty folder made or removed changes the result as
        // well. File times are not compared.
        tree[relative] = entry.is_directory() ? "<dir>" : TempDir::readAll(entry.path().string());
    }
    return tree;
}

// Counts matches that do not overlap, since the search goes on after each hit. needle must not be
// empty, or the position would never advance.
size_t occurrences(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

} // namespace v1_test

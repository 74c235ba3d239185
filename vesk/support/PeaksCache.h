// Waveform peak pyramids kept on disk, one file per key, in a directory of the document bundle.
// Owned by the waveform controller of one editor window. Every operation may be called from any
// thread (writes come from rendering queues, reads and links from the main thread); the cache
// serialises them with its own lock.
#pragma once

#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vesk {

class PeaksCache {
public:
    // Levels of channels of peaks; the waveform display uses the outer list for zoom levels and
    // the middle one for channels. The cache gives the levels no meaning.
    using Peaks = std::vector<std::vector<std::vector<Peak>>>;

    PeaksCache() = default;
    PeaksCache(const PeaksCache&) = delete;
    PeaksCache& operator=(const PeaksCache&) = delete;
    // Deletes the files written since the last save().
    ~PeaksCache();

    // Points the cache at dir and empties it (peak files never carry over between openings of a
    // document). Links and the list of unsaved files carry over. Always succeeds.
    vesk::status initWithPath(const Path& dir);

    // Stores peaks under key unless a file for key exists already (files are never replaced).
    void setPeaks(const std::string& key, const Peaks& peaks);
    // Writes key's file; the caller holds the lock.
    void writeToDisk(const std::string& key, const Peaks& peaks);

    // Reads key's file, or, when it is missing or unreadable, the file of the key it is linked to
    // (following a chain of links). False, and out unchanged, when nothing usable is found.
    bool retrievePeaks(const std::string& key, Peaks& out);
    bool retrievePeaks_nolock(const std::string& key, Peaks& out);
    // As retrievePeaks, but reads into buffers' own memory: vectors already large enough keep
    // their storage, so a caller passing the same buffers again touches no fresh page. On false
    // buffers hold nothing meaningful (their storage is kept).
    bool retrievePeaksReusing(const std::string& key, Peaks& buffers);
    // Reads exactly key's file; false for a missing, short or damaged file.
    bool retrieveFromDisk(const std::string& key, Peaks& out);

    // Makes key stand for target's peaks while key has no file of its own.
    void linkKeys(const std::string& key, const std::string& target);

    // Keeps every file written so far when the cache is destroyed.
    void save();
    // Waits until no other cache operation is running.
    void release();

    // Diagnostics kept in the cache's interface; the application calls neither.
    Int64 memoryUsed() const { return 0; } // nothing is held in memory
    void printMemoryUsage() const;

private:
    // The lookup of retrievePeaks; `into` is written by every file tried.
    bool readFollowingLinks(const std::string& key, Peaks& into);
    Path pathForKey(const std::string& key) const { return m_basePath.pathByAppendingPathComponent(key); }

    std::mutex m_cacheLock;
    std::map<std::string, std::string> m_links;
    Path m_basePath;
    std::vector<std::string> m_deleteList;
};

} // namespace vesk

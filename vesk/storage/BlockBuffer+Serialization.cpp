// The channel's index file: the block list of every revision, as a property list.
#include "vesk/storage/BlockBuffer.h"
#include "vesk/storage/PlistFields.h"

#include "vesk/foundation/Log.h"

#include <algorithm>

namespace vesk {

namespace {

using storage::Array;
using storage::Dictionary;
using storage::refuse;

// Reads one revision entry, refusing anything a damaged file could hold: negative ids, sizes,
// offsets or counters, sums that overflow, blocks past the end of the sample file, overlapping blocks.
bool readRevision(const foundation::PlistValue& entry, Int64 fileLength, BlockBufferRevision& revision,
                  std::string& why) {
    Int64 id = 0;
    const Dictionary* state = nullptr;
    if (!storage::readRevisionEntry(entry, id, state, why)) return false;
    revision = BlockBufferRevision{id, {}};
    if (!state) return true;
    const std::string name = "revision " + std::to_string(id);
    if (!storage::readInt64(*state, "timeSinceOptimization", revision.state.timeSinceOptimization, why))
        return refuse(why, name + ": " + why);
    if (revision.state.timeSinceOptimization < 0)
        return refuse(why, name + " has a bad timeSinceOptimization");
    const Array* blocks = nullptr;
    if (!storage::readArray(*state, "blocks", blocks, why)) return refuse(why, name + ": " + why);
    if (!blocks) return true;

    for (const auto& item : *blocks) {
        const Dictionary* blockFields = item.dictionary();
        Block block;
        Int64 unused = 0;
        if (!blockFields) return refuse(why, name + " has a block that is not a dictionary");
        if (!storage::readInt64(*blockFields, "linearOffsetInSamples", block.linearAddress, why) ||
            !storage::readInt64(*blockFields, "sizeInSamples", block.size, why) ||
            !storage::readInt64(*blockFields, "fileOffsetInItems", block.fileOffset, why))
            return refuse(why, name + " has a malformed block: " + why);
        if (!storage::addNonNegative(block.linearAddress, block.size, unused) ||
            !storage::addNonNegative(block.fileOffset, block.size, unused) ||
            block.fileOffset + block.size > fileLength)
            return refuse(why, name + " has a block outside the sample file");
        revision.state.blocks.push_back(block);
    }

    BlockList sorted = revision.state.blocks;
    std::erase_if(sorted, [](const Block& b) { return b.size == 0; });
    std::sort(sorted.begin(), sorted.end(),
              [](const Block& a, const Block& b) { return a.linearAddress < b.linearAddress; });
    // The blocks must tile the revision's timeline from 0: its length is what they hold, so a
    // crafted position cannot make it claim more frames than are stored.
    Int64 end = 0;
    for (const Block& block : sorted) {
        if (block.linearAddress < end) return refuse(why, name + " has overlapping blocks");
        if (block.linearAddress > end) return refuse(why, name + " has a gap at " + std::to_string(end));
        end = block.end();
    }
    return true;
}

} // namespace

status BlockBuffer::saveRevisionStateToFile(const Path& indexPath) {
    // Streamed element by element: a long history holds hundreds of thousands of blocks.
    const auto write = [this](foundation::PropertyListWriter& writer) {
        writer.beginDictionary();
        writer.key("revisions");
        writer.beginArray();
        for (const auto& [id, revision] : m_revisions) {
            writer.beginDictionary();
            writer.key("ID");
            writer.integer(id.value);
            writer.key("state");
            writer.beginDictionary();
            writer.key("blocks");
            writer.beginArray();
            for (const auto& block : revision.state.blocks) {
                writer.beginDictionary();
                writer.key("fileOffsetInItems");
                writer.integer(block.fileOffset);
                writer.key("linearOffsetInSamples");
                writer.integer(block.linearAddress);
                writer.key("sizeInSamples");
                writer.integer(block.size);
                writer.endDictionary();
            }
            writer.endArray();
            writer.key("timeSinceOptimization");
            writer.integer(revision.state.timeSinceOptimization);
            writer.endDictionary();
            writer.endDictionary();
        }
        writer.endArray();
        writer.endDictionary();
    };
    std::string why;
    if (!storage::writeBundleList(write, indexPath.string(), why)) {
        VESK_WARN("%s", why.c_str());
        return PXO_ERROR(1, "Can not write to block state file: " + indexPath.string());
    }
    return true;
}

status BlockBuffer::loadRevisionStateFromFile(const Path& indexPath) {
    std::string why;
    foundation::PlistValue root;
    if (!storage::readRootDictionary(indexPath.string(), root, why)) {
        VESK_WARN("%s", why.c_str());
        return PXO_ERROR(1, "Can not load block state file from: " + indexPath.string());
    }
    const Dictionary& fields = *root.dictionary();

    const Int64 fileLength = m_backingFile.isOpen() ? m_backingFile.size() : 0;
    std::map<BlockBufferRevisionID, BlockBufferRevision> revisions;
    const Array* entries = nullptr;
    bool valid = storage::readArray(fields, "revisions", entries, why);
    for (size_t i = 0; valid && entries && i < entries->size(); ++i) {
        BlockBufferRevision revision;
        valid = readRevision((*entries)[i], fileLength, revision, why);
        if (valid) revisions[revision.id] = std::move(revision); // a later entry with the same ID wins
    }
    if (!valid) {
        VESK_WARN("%s: %s", indexPath.c_str(), why.c_str());
        return PXO_ERROR(1, "Can not load block state file from: " + indexPath.string());
    }
    m_revisions = std::move(revisions);
    return true;
}

} // namespace vesk

// The channel's index file: the block list of every revision, as a property list.
#include "vesk/storage/BlockBuffer.h"
#include "vesk/storage/PlistFields.h"

#include "vesk/foundation/Log.h"

#include "platform/foundation/File.h"
#include "platform/foundation/PropertyListWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string_view>

namespace vesk {

namespace {

using storage::Array;
using storage::Dictionary;
using storage::refuse;

// The checks every stored revision passes, whichever reader read it: no negative counters, sizes
// or offsets, no sums that overflow, no block past the end of the sample file, and blocks that tile
// the revision's timeline from 0, so a crafted position cannot make it claim more frames than are
// stored.
bool checkRevision(const BlockBufferRevision& revision, Int64 fileLength, std::string& why) {
    const std::string name = "revision " + std::to_string(revision.id.value);
    if (revision.state.timeSinceOptimization < 0)
        return refuse(why, name + " has a bad timeSinceOptimization");
    for (const Block& block : revision.state.blocks) {
        Int64 unused = 0;
        if (!storage::addNonNegative(block.linearAddress, block.size, unused) ||
            !storage::addNonNegative(block.fileOffset, block.size, unused) ||
            block.fileOffset + block.size > fileLength)
            return refuse(why, name + " has a block outside the sample file");
    }
    BlockList sorted = revision.state.blocks;
    std::erase_if(sorted, [](const Block& b) { return b.size == 0; });
    std::sort(sorted.begin(), sorted.end(),
              [](const Block& a, const Block& b) { return a.linearAddress < b.linearAddress; });
    Int64 end = 0;
    for (const Block& block : sorted) {
        if (block.linearAddress < end) return refuse(why, name + " has overlapping blocks");
        if (block.linearAddress > end) return refuse(why, name + " has a gap at " + std::to_string(end));
        end = block.end();
    }
    return true;
}

// Reads one revision entry of the value tree; checkRevision follows.
bool readRevision(const foundation::PlistValue& entry, BlockBufferRevision& revision, std::string& why) {
    Int64 id = 0;
    const Dictionary* state = nullptr;
    if (!storage::readRevisionEntry(entry, id, state, why)) return false;
    revision = BlockBufferRevision{id, {}};
    if (!state) return true;
    const std::string name = "revision " + std::to_string(id);
    if (!storage::readInt64(*state, "timeSinceOptimization", revision.state.timeSinceOptimization, why))
        return refuse(why, name + ": " + why);
    const Array* blocks = nullptr;
    if (!storage::readArray(*state, "blocks", blocks, why)) return refuse(why, name + ": " + why);
    if (!blocks) return true;
    for (const auto& item : *blocks) {
        const Dictionary* blockFields = item.dictionary();
        Block block;
        if (!blockFields) return refuse(why, name + " has a block that is not a dictionary");
        if (!storage::readInt64(*blockFields, "linearOffsetInSamples", block.linearAddress, why) ||
            !storage::readInt64(*blockFields, "sizeInSamples", block.size, why) ||
            !storage::readInt64(*blockFields, "fileOffsetInItems", block.fileOffset, why))
            return refuse(why, name + " has a malformed block: " + why);
        revision.state.blocks.push_back(block);
    }
    return true;
}

// Reads an index in the layout saveRevisionStateToFile (and libplist) gives it, in one pass over
// its text and without a value tree: a long history's index holds hundreds of thousands of blocks.
// It reads the file in mebibyte pieces into one buffer. Any other layout (a binary list, other
// spacing, comments, entities, missing or extra keys) gives false, and the general reader takes
// the file.
class WrittenLayoutReader {
public:
    bool read(const Path& indexPath, std::vector<BlockBufferRevision>& revisions) {
        if (!m_file.open(indexPath.string(), foundation::File::Mode::Read, foundation::Links::Refuse))
            return false;
        m_buffer.resize(kPiece);
        if (!literal(foundation::kXmlPropertyListHeader) || !literal("<dict>\n\t<key>revisions</key>\n"))
            return false;
        if (!literal("\t<array/>\n")) {
            if (!literal("\t<array>\n")) return false;
            while (literal("\t\t<dict>\n")) {
                BlockBufferRevision& revision = revisions.emplace_back();
                if (!revisionAfterOpening(revision)) return false;
            }
            if (!literal("\t</array>\n")) return false;
        }
        return literal("</dict>\n") && literal(foundation::kXmlPropertyListFooter) && atEnd();
    }

private:
    bool revisionAfterOpening(BlockBufferRevision& revision) {
        Int64 id = 0;
        if (!literal("\t\t\t<key>ID</key>\n\t\t\t") || !integer(id) ||
            !literal("\t\t\t<key>state</key>\n\t\t\t<dict>\n\t\t\t\t<key>blocks</key>\n"))
            return false;
        if (id < 0 || id > storage::kLargestStoredRevisionID) return false;
        revision.id = id;
        if (!literal("\t\t\t\t<array/>\n")) {
            if (!literal("\t\t\t\t<array>\n")) return false;
            while (literal("\t\t\t\t\t<dict>\n")) {
                Block& block = revision.state.blocks.emplace_back();
                if (!literal("\t\t\t\t\t\t<key>fileOffsetInItems</key>\n\t\t\t\t\t\t") ||
                    !integer(block.fileOffset) ||
                    !literal("\t\t\t\t\t\t<key>linearOffsetInSamples</key>\n\t\t\t\t\t\t") ||
                    !integer(block.linearAddress) ||
                    !literal("\t\t\t\t\t\t<key>sizeInSamples</key>\n\t\t\t\t\t\t") || !integer(block.size) ||
                    !literal("\t\t\t\t\t</dict>\n"))
                    return false;
            }
            if (!literal("\t\t\t\t</array>\n")) return false;
        }
        return literal("\t\t\t\t<key>timeSinceOptimization</key>\n\t\t\t\t") &&
               integer(revision.state.timeSinceOptimization) && literal("\t\t\t</dict>\n\t\t</dict>\n");
    }

    static constexpr size_t kPiece = size_t{1} << 20;
    // More than any element of the layout spans, so one refill before each holds it whole.
    static constexpr size_t kLongestElement = 4096;

    void refill() {
        if (m_text.size() >= kLongestElement || m_atEnd) return;
        // The view starts out empty and null: memmove may not be handed a null source.
        if (!m_text.empty()) std::memmove(m_buffer.data(), m_text.data(), m_text.size());
        const ssize_t got =
            m_file.readAt(m_offset, m_buffer.data() + m_text.size(), m_buffer.size() - m_text.size());
        if (got <= 0) m_atEnd = true;
        const size_t held = m_text.size() + static_cast<size_t>(std::max<ssize_t>(got, 0));
        m_offset += std::max<ssize_t>(got, 0);
        m_text = std::string_view(m_buffer.data(), held);
    }

    bool atEnd() {
        refill();
        return m_text.empty();
    }

    bool literal(std::string_view expected) {
        refill();
        if (!m_text.starts_with(expected)) return false;
        m_text.remove_prefix(expected.size());
        return true;
    }

    bool integer(Int64& value) {
        if (!literal("<integer>")) return false;
        const auto [end, error] = std::from_chars(m_text.data(), m_text.data() + m_text.size(), value);
        if (error != std::errc()) return false;
        m_text.remove_prefix(static_cast<size_t>(end - m_text.data()));
        return literal("</integer>\n");
    }

    foundation::File m_file;
    std::string m_buffer;
    std::string_view m_text; // what is read and not yet parsed
    int64_t m_offset = 0;
    bool m_atEnd = false;
};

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
    const Int64 fileLength = m_backingFile.isOpen() ? m_backingFile.size() : 0;
    std::string why;
    std::vector<BlockBufferRevision> entries;
    bool valid = WrittenLayoutReader().read(indexPath, entries);
    if (!valid) {
        entries.clear();
        foundation::PlistValue root;
        if (!storage::readRootDictionary(indexPath.string(), root, why)) {
            VESK_WARN("%s", why.c_str());
            return PXO_ERROR(1, "Can not load block state file from: " + indexPath.string());
        }
        const Array* list = nullptr;
        valid = storage::readArray(*root.dictionary(), "revisions", list, why);
        for (size_t i = 0; valid && list && i < list->size(); ++i)
            valid = readRevision((*list)[i], entries.emplace_back(), why);
    }
    std::map<BlockBufferRevisionID, BlockBufferRevision> revisions;
    for (size_t i = 0; valid && i < entries.size(); ++i) {
        valid = checkRevision(entries[i], fileLength, why);
        if (valid) revisions[entries[i].id] = std::move(entries[i]); // a later entry with the same ID wins
    }
    if (!valid) {
        VESK_WARN("%s: %s", indexPath.c_str(), why.c_str());
        return PXO_ERROR(1, "Can not load block state file from: " + indexPath.string());
    }
    m_revisions = std::move(revisions);
    return true;
}

} // namespace vesk

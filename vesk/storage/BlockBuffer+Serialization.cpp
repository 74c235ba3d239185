// The channel's index file: the block list of every revision, as a property list.
#include "vesk/storage/BlockBuffer.h"
#include "vesk/storage/PlistFields.h"

#include "vesk/foundation/Log.h"

#include "platform/foundation/PropertyListWriter.h"

#include <algorithm>
#include <string_view>

namespace vesk {

namespace {

using foundation::PlistValue;
using storage::refuse;

// The checks every stored revision passes once read: no negative counters, sizes or offsets, no
// sums that overflow, no block past the end of the sample file, and blocks that tile the
// revision's timeline from 0, so a crafted position cannot make it claim more frames than are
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

// Reads the revision entries of an index as the property-list reader walks it, without a value
// tree: a long history's index holds hundreds of thousands of blocks. Each block and revision is
// judged by the bundle's field rules when its dictionary closes, so keys may come in any order and
// a later duplicate key replaces the earlier value, as when a list is read whole; the refusal is
// the one the first damaged entry gives. Beyond the growth of the block lists, nothing is
// allocated per block. checkRevision follows.
class IndexReader final : public foundation::PropertyListConsumer {
public:
    explicit IndexReader(std::vector<BlockBufferRevision>& entries) : m_entries(entries) {
        m_levels.reserve(foundation::kPlistMaxDepth);
    }

    // Why the index was refused, when the walk was stopped.
    const std::string& refusal() const { return m_why; }
    // The first value the kept revisions lack (a missing key reads as 0), or empty when none.
    const std::string& firstGap() const { return m_gap; }

    bool beginDictionary() override { return enter(Kind::Dictionary); }
    bool beginArray() override { return enter(Kind::Array); }
    bool endDictionary() override { return leave(); }
    bool endArray() override { return leave(); }
    bool key(std::string_view name) override;

    bool integer(int64_t value) override { return enter(Kind::Integer, value); }
    bool boolean(bool) override { return enter(Kind::Other); }
    bool real(double) override { return enter(Kind::Other); }
    bool string(std::string_view) override { return enter(Kind::Other); }
    bool data(const uint8_t*, size_t) override { return enter(Kind::Other); }

private:
    // A key's last value; kept (not destroyed) while the key is missing, so that refilling it
    // with a value of the same kind costs nothing.
    struct Field {
        bool present = false;
        PlistValue value;
    };
    enum class Kind { Integer, Other, Dictionary, Array };
    // What an open container is to the index.
    enum class Level { Root, Revisions, Entry, State, Blocks, Block, Skipped };

    static const PlistValue* valueOf(const Field& field) { return field.present ? &field.value : nullptr; }
    // What the field rules judge for a value: an integer as itself, a container as an empty one
    // of its kind, and any other value as a real, which is all they tell apart.
    static PlistValue standIn(Kind kind, int64_t integer) {
        switch (kind) {
        case Kind::Integer:
            return PlistValue(integer);
        case Kind::Dictionary:
            return PlistValue(PlistValue::Dictionary{});
        case Kind::Array:
            return PlistValue(PlistValue::Array{});
        default:
            return PlistValue(0.0);
        }
    }

    bool enter(Kind kind, int64_t integer = 0);
    Level placeValue(Kind kind, int64_t integer);
    void startOver(Level level);
    bool leave();
    void finishBlock();
    void finishState();
    void finishEntry();
    bool finishRoot();

    void noteGap(const std::string& gap) {
        if (m_gap.empty()) m_gap = gap;
    }

    std::vector<BlockBufferRevision>& m_entries;
    std::vector<Level> m_levels;
    std::string m_why;
    std::string m_gap;
    // Gaps of the current entry, told once its ID is known.
    std::string m_entryGap;

    // Where the value after the innermost dictionary's last key goes (nullptr: nowhere), and the
    // level it opens when it is a container of the kind the index keeps there.
    Field* m_pending = nullptr;
    Kind m_pendingKind = Kind::Integer;
    Level m_pendingLevel = Level::Skipped;

    // The fields of the innermost root, entry, state and block, and the first refusal inside the
    // kept revisions array and the current entry's state and block list (the last two follow
    // "revision <ID>", and the ID may come later in the file).
    Field m_revisions;
    std::string m_revisionsWhy;
    Field m_id, m_state;
    std::string m_stateWhy;
    BlockBufferRevision m_revision;
    Field m_timeSinceOptimization, m_blocks;
    std::string m_blocksWhy;
    Field m_linearOffset, m_size, m_fileOffset;
};

bool IndexReader::key(std::string_view name) {
    m_pending = nullptr;
    const auto keep = [&](Field& field, std::string_view wanted, Kind kind = Kind::Integer,
                          Level level = Level::Skipped) {
        if (name != wanted) return false;
        m_pending = &field;
        m_pendingKind = kind;
        m_pendingLevel = level;
        return true;
    };
    switch (m_levels.back()) {
    case Level::Root:
        keep(m_revisions, "revisions", Kind::Array, Level::Revisions);
        break;
    case Level::Entry:
        keep(m_id, "ID") || keep(m_state, "state", Kind::Dictionary, Level::State);
        break;
    case Level::State:
        keep(m_timeSinceOptimization, "timeSinceOptimization") ||
            keep(m_blocks, "blocks", Kind::Array, Level::Blocks);
        break;
    case Level::Block:
        keep(m_linearOffset, "linearOffsetInSamples") || keep(m_size, "sizeInSamples") ||
            keep(m_fileOffset, "fileOffsetInItems");
        break;
    default:
        break;
    }
    return true;
}

// A value starts; a container stays open until its end.
bool IndexReader::enter(Kind kind, int64_t integer) {
    if (m_levels.empty() && !storage::checkRootDictionary(standIn(kind, integer), m_why)) return false;
    const Level level = m_levels.empty() ? Level::Root : placeValue(kind, integer);
    if (kind == Kind::Dictionary || kind == Kind::Array) {
        startOver(level);
        m_levels.push_back(level);
    }
    return true;
}

// Keeps a value met inside the innermost container; for a container, the level it opens.
IndexReader::Level IndexReader::placeValue(Kind kind, int64_t integer) {
    switch (m_levels.back()) {
    case Level::Root:
    case Level::Entry:
    case Level::State:
    case Level::Block:
        if (!m_pending) break;
        m_pending->value = standIn(kind, integer);
        m_pending->present = true;
        if (kind == m_pendingKind) return m_pendingLevel;
        break;
    case Level::Revisions:
        if (!m_revisionsWhy.empty()) break;
        if (kind == Kind::Dictionary) return Level::Entry;
        {
            Int64 id = 0;
            const storage::Dictionary* state = nullptr;
            (void)storage::readRevisionEntry(standIn(kind, integer), id, state, m_revisionsWhy);
        }
        break;
    case Level::Blocks:
        if (!m_blocksWhy.empty()) break;
        if (kind == Kind::Dictionary) return Level::Block;
        m_blocksWhy = " has a block that is not a dictionary";
        break;
    default:
        break;
    }
    return Level::Skipped;
}

// A kept container replaces what an earlier one under the same key held.
void IndexReader::startOver(Level level) {
    switch (level) {
    case Level::Revisions:
        m_entries.clear();
        m_revisionsWhy.clear();
        m_gap.clear();
        break;
    case Level::Entry:
        m_id.present = false;
        m_state.present = false;
        m_entryGap.clear();
        [[fallthrough]];
    case Level::State:
        m_stateWhy.clear();
        m_revision.state.timeSinceOptimization = 0;
        m_timeSinceOptimization.present = false;
        m_blocks.present = false;
        [[fallthrough]];
    case Level::Blocks:
        m_revision.state.blocks.clear();
        m_blocksWhy.clear();
        break;
    case Level::Block:
        m_linearOffset.present = false;
        m_size.present = false;
        m_fileOffset.present = false;
        break;
    default:
        break;
    }
}

bool IndexReader::leave() {
    const Level closed = m_levels.back();
    m_levels.pop_back();
    switch (closed) {
    case Level::Block:
        finishBlock();
        break;
    case Level::State:
        finishState();
        break;
    case Level::Entry:
        finishEntry();
        break;
    case Level::Root:
        return finishRoot();
    default:
        break;
    }
    return true;
}

void IndexReader::finishBlock() {
    for (const auto& [field, key] :
         {std::pair{&m_linearOffset, "linearOffsetInSamples"}, std::pair{&m_size, "sizeInSamples"},
          std::pair{&m_fileOffset, "fileOffsetInItems"}})
        if (!field->present && m_entryGap.empty()) m_entryGap = std::string(" has a block without ") + key;
    Block block;
    std::string why;
    if (!storage::readInt64(valueOf(m_linearOffset), "linearOffsetInSamples", block.linearAddress, why) ||
        !storage::readInt64(valueOf(m_size), "sizeInSamples", block.size, why) ||
        !storage::readInt64(valueOf(m_fileOffset), "fileOffsetInItems", block.fileOffset, why))
        m_blocksWhy = " has a malformed block: " + why;
    else
        m_revision.state.blocks.push_back(block);
}

void IndexReader::finishState() {
    if (m_entryGap.empty() && !m_timeSinceOptimization.present) m_entryGap = " has no timeSinceOptimization";
    if (m_entryGap.empty() && !m_blocks.present) m_entryGap = " has no blocks";
    std::string why;
    const storage::Array* blocks = nullptr;
    if (!storage::readInt64(valueOf(m_timeSinceOptimization), "timeSinceOptimization",
                            m_revision.state.timeSinceOptimization, why) ||
        !storage::readArray(valueOf(m_blocks), "blocks", blocks, why))
        m_stateWhy = ": " + why;
    else
        m_stateWhy = m_blocksWhy;
}

void IndexReader::finishEntry() {
    Int64 id = 0;
    const storage::Dictionary* state = nullptr;
    if (!storage::readRevisionHead(valueOf(m_id), valueOf(m_state), id, state, m_revisionsWhy)) return;
    if (state && !m_stateWhy.empty()) {
        m_revisionsWhy = "revision " + std::to_string(id) + m_stateWhy;
        return;
    }
    if (!m_id.present) noteGap("a revision has no ID");
    if (!m_state.present) noteGap("revision " + std::to_string(id) + " has no state");
    if (!m_entryGap.empty()) noteGap("revision " + std::to_string(id) + m_entryGap);
    m_revision.id = id;
    m_entries.push_back(std::move(m_revision));
}

bool IndexReader::finishRoot() {
    const storage::Array* revisions = nullptr;
    if (!storage::readArray(valueOf(m_revisions), "revisions", revisions, m_why)) return false;
    if (!m_revisions.present) noteGap("the index has no revisions");
    if (!revisions || m_revisionsWhy.empty()) return true;
    m_why = m_revisionsWhy;
    return false;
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
    const Int64 fileLength = m_backingFile.isOpen() ? m_backingFile.size() : 0;
    std::vector<BlockBufferRevision> entries;
    IndexReader index(entries);
    std::string why;
    bool valid = storage::readBundleList(indexPath.string(), index, why);
    if (!valid && why.empty()) why = indexPath.string() + ": " + index.refusal();
    std::map<BlockBufferRevisionID, BlockBufferRevision> revisions;
    std::string gap = index.firstGap();
    for (size_t i = 0; valid && i < entries.size(); ++i) {
        valid = checkRevision(entries[i], fileLength, why);
        if (!valid) why = indexPath.string() + ": " + why;
        if (valid && revisions.contains(entries[i].id) && gap.empty())
            gap = "revision " + std::to_string(entries[i].id.value) + " is listed twice";
        if (valid) revisions[entries[i].id] = std::move(entries[i]); // a later entry with the same ID wins
    }
    if (!valid) {
        VESK_WARN("%s", why.c_str());
        // What is wrong comes first, so that a message quoting the start of it says so.
        const std::string prefix = indexPath.string() + ": ";
        const std::string reason = why.starts_with(prefix) ? why.substr(prefix.size()) : why;
        return PXO_ERROR(1, "A channel's block list is damaged: " + reason + " (" + indexPath.string() + ")");
    }
    if (!gap.empty()) VESK_WARN("%s: %s; the index is not whole", indexPath.c_str(), gap.c_str());
    m_revisions = std::move(revisions);
    m_indexGap = std::move(gap);
    return true;
}

} // namespace vesk

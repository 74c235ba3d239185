// The record of saves under way, kept in the user's state folder ($XDG_STATE_HOME/morva, else
// ~/.local/state/morva): a save names the staging folder it is about to make beside its
// destination before making it, so that the next start can remove what a save killed midway left
// there, wherever that is. Each entry is a file of its own, held locked (flock) by the process whose
// save it records: an entry whose lock is free was left by a process that has ended.
#pragma once

#include "platform/foundation/File.h"

#include <cstddef>
#include <string>

namespace vesk::utils::fs {

// The folder the entries are kept in.
std::string pendingSavesFolder();

// One save's entry, held by the save's staging folder. Move-only; one owner.
class PendingSave {
public:
    PendingSave() = default;
    ~PendingSave() { clear(); }
    PendingSave(PendingSave&& other) noexcept = default;
    PendingSave& operator=(PendingSave&& other) noexcept;
    PendingSave(const PendingSave&) = delete;
    PendingSave& operator=(const PendingSave&) = delete;

    // Records that a save is about to make the folder at `stagingFolder` (an absolute path): the
    // entry is on disk, locked, before this returns. Invalid (errno set) when it cannot be written.
    static PendingSave record(const std::string& stagingFolder);

    bool isValid() const { return m_entry.isOpen(); }
    // The save removed what it made: the entry goes.
    void clear();
    // The save could not remove what it made: the entry stays for the next start to finish.
    void leaveForTheNextStart();

private:
    foundation::File m_entry;
    std::string m_path;
};

// For every entry whose process has ended, removes what the save left (removeLeftStagingFolder),
// then the entry. Entries of saves still running stay. Returns how many entries went. Any thread.
size_t removeLeftoversOfKilledSaves();

} // namespace vesk::utils::fs

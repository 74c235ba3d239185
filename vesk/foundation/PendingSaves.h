// The record of saves under way, kept in the user's state folder ($XDG_STATE_HOME/morva, else
// ~/.local/state/morva): a save names the staging folder or temporary file it is about to make
// beside its destination before making it, and a document it moves aside before moving it, so that
// the next start can remove what a save killed midway left there, wherever that is, and put back
// what is the user's. Each entry is a file of its own, held locked (flock) by the process whose
// save it records: an entry whose lock is free was left by a process that has ended.
#pragma once

#include "platform/foundation/File.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk::utils::fs {

// The folder the entries are kept in.
std::string pendingSavesFolder();

// What an export names its temporary file for, beside the file it replaces (see
// foundation::Replacement).
inline constexpr std::string_view kExportTemporaryKind = "morva-export";

// One save's entry, held by what it records. Move-only; one owner.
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
    // The same for an export about to make its temporary file beside `replaced`, the file it
    // replaces (the end of its links): the next start removes there what killed exports left.
    static PendingSave recordExport(const std::string& replaced);
    // The same for a document moved from `destination` to `aside` while a copy takes its place:
    // the next start puts it back where nothing took the place, and tells where it is.
    static PendingSave recordSetAside(const std::string& aside, const std::string& destination);

    bool isValid() const { return m_entry.isOpen(); }
    // The save removed what it made: the entry goes.
    void clear();
    // The save could not remove what it made: the entry stays for the next start to finish.
    void leaveForTheNextStart();

private:
    static PendingSave recordText(const std::string& text);

    foundation::File m_entry;
    std::string m_path;
};

// The name a save gives a document it sets aside from `destinationName` (a file name, no folder):
// "<stem> (previous version).<ext>" for n = 1, "<stem> (previous version n).<ext>" after.
inline constexpr int kMostSetAsideNames = 99;
std::string setAsideName(const std::string& destinationName, int n);

// Puts a document set aside back at destination when nothing took its place, and says in words
// where the user finds it; empty when nothing was set aside there. Only what a save sets aside is
// moved: a folder or a link beside destination, named by setAsideName for it, both places absolute,
// their folder reached without links.
std::string putBackSetAside(const std::string& aside, const std::string& destination);

// For every entry whose process has ended, removes what the save left (removeLeftStagingFolder,
// the temporary files of an export), puts back what it set aside, then the entry goes. Entries of saves
// still running stay. What was put back or kept is told in an alert. Returns how many entries
// went. Any thread.
size_t removeLeftoversOfKilledSaves();

} // namespace vesk::utils::fs

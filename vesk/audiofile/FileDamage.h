// The errors a reader gives for a file it cannot read whole: damage met while decoding, Ogg files
// that hold several recordings one after another, and a file that is not there. Each is the file's
// fault, told in words, so the window opened for the file closes before anything can save a part
// over the whole.
#pragma once

#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <optional>
#include <string>

namespace vesk {

// Damage met after `framesRead` frames at `rate`; statedSeconds is the length the file states,
// 0 when it states none. reason is the decoder's, for the log.
pxo::Error damagedFileError(const Path& path, Int64 framesRead, double rate, double statedSeconds,
                            const std::string& reason);

// An error when the file at path is an Ogg file whose logical streams follow one another (a
// chained file, as concatenating Ogg files or recording a radio stream makes): the readers decode
// only its first part. Nothing for any other file. Reads the page headers only.
std::optional<pxo::Error> chainedOggRefusal(const Path& path);

// The kind of sound file the file's first bytes say it is ("FLAC", "WAVE", "RF64", "AIFF", "CAF",
// "Ogg"), or empty when they name none of these. For a file no reader could open: one that starts
// as a kind Morva reads is damaged, not of another kind.
std::string soundKindByContent(const Path& path);

// `error` of a file that no reader takes, or that its reader or inspector cannot open, told as the
// file's fault: a damaged file of the kind its first bytes name, or a file of no kind Morva reads.
// A refusal that already says whose fault it is (a disk, another process) stays as it is.
pxo::Error unreadableFileError(pxo::Error error, const Path& path);

// How many bytes of samples the file's sound-data chunk (WAVE "data", AIFF "SSND", CAF "data")
// states beyond those the file holds: a file cut short, whose reader sees only what is there. 0 for
// a whole file, for any other kind, and for a chunk that states no size (runs to the file's end).
// Reads the chunk headers only.
Int64 soundDataBytesMissing(const Path& path);

// `error` told as a file that is not at path (moved, renamed or deleted since it was chosen). The
// reader returns it; whoever asked tells the user, once.
pxo::Error missingFileError(pxo::Error error, const Path& path);

} // namespace vesk

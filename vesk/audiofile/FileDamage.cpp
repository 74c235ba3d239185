/*
 * Turns failures to read a sound file into errors that blame the file, and finds the evidence in
 * its raw bytes. The builders attach a cause and advice to an error; the probes open the file
 * themselves and judge it from a few headers. unreadableFileError joins the two, choosing its
 * words by what soundKindByContent finds. A probe that cannot open the file answers as if it had
 * found nothing: an empty kind, 0 bytes or no refusal. No state is kept between calls.
 */
#include "vesk/audiofile/FileDamage.h"

#include "platform/foundation/File.h"
#include "vesk/audiofile/SoundFileChunks.h"
#include "vesk/foundation/Utils.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace vesk {

namespace {

std::string secondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

} // namespace

pxo::Error damagedFileError(const Path& path, Int64 framesRead, double rate, double statedSeconds,
                            const std::string& reason) {
    // 441000 frames at 44100 with 60 stated seconds read as "only its first 10.0 seconds of the
    // 60.0 seconds it states"; with none stated, the second half is dropped.
    const std::string stated =
        statedSeconds > 0 ? " of the " + secondsText(statedSeconds) + " seconds it states" : std::string();
    // The decoder's reason goes into this technical message, not into the words about the cause. A
    // rate of 0 gives 0.0 seconds instead of a division by zero.
    return PXO_ERROR(15, "Reading the file failed after frame " + std::to_string(framesRead) + ": " + reason)
        .because(pxo::Cause::File,
                 "The file " + utils::str::quotedName(path) + " is damaged: only its first " +
                     secondsText(rate > 0 ? static_cast<double>(framesRead) / rate : 0) + " seconds" +
                     stated + " could be read.",
                 "The file was left as it is. Open another copy of it if you have one, or repair it with "
                 "the program that made it.");
}

std::string soundKindByContent(const Path& path) {
    foundation::File file;
    char start[12];
    // A file shorter than 12 bytes names no kind, even if its first four match one.
    if (!file.open(path.string(), foundation::File::Mode::Read) ||
        file.readAt(0, start, sizeof start) != static_cast<ssize_t>(sizeof start))
        return {};
    // Bytes 4 to 7 hold the form's size and are not compared; substr(8) is exactly the four-byte
    // form type.
    const std::string_view head(start, sizeof start);
    if (head.starts_with("fLaC")) return "FLAC";
    if (head.starts_with("OggS")) return "Ogg";
    if (head.starts_with("RIFF") && head.substr(8) == "WAVE") return "WAVE";
    if ((head.starts_with("RF64") || head.starts_with("BW64")) && head.substr(8) == "WAVE") return "RF64";
    if (head.starts_with("FORM") && (head.substr(8) == "AIFF" || head.substr(8) == "AIFC")) return "AIFF";
    if (head.starts_with("caff")) return "CAF";
    return {};
}

pxo::Error unreadableFileError(pxo::Error error, const Path& path) {
    // Checked first, so a cause already given stays and the file is not opened again.
    if (error.causedOutsideProgram()) return error;
    if (const std::string kind = soundKindByContent(path); !kind.empty())
        return std::move(error).because(pxo::Cause::File,
                                        "The file " + utils::str::quotedName(path) + " is a damaged " + kind +
                                            " file: Morva cannot read its samples.",
                                        "The file was left as it is. Open another copy of it if you have "
                                        "one, or repair it with the program that made it.");
    // Also reached when the file cannot be opened or is too short to name a kind.
    return std::move(error).because(pxo::Cause::File,
                                    "Morva cannot read " + utils::str::quotedName(path) +
                                        ": it is not a sound file of a kind Morva reads, or it is damaged.",
                                    "If it is a sound file, give it the extension of its kind, or convert it "
                                    "to WAVE, AIFF or FLAC, and import it again.");
}

Int64 soundDataBytesMissing(const Path& path) {
    foundation::File file;
    if (!file.open(path.string(), foundation::File::Mode::Read)) return 0;
    const int64_t size = file.size();
    Int64 missing = 0;
    forEachSoundFileChunk(file, [&](ChunkedForm form, const SoundFileChunk& chunk) {
        if (chunk.id != (form == ChunkedForm::Aiff ? "SSND" : "data")) return true;
        // A RIFF data chunk of the largest size, or a CAF one of -1, runs to the end of the file.
        const bool statesNoSize = (form == ChunkedForm::Riff && chunk.size == 0xffffffff) ||
                                  (form == ChunkedForm::Caf && chunk.size == ~uint64_t(0)) ||
                                  (form == ChunkedForm::Rf64 && chunk.size == 0xffffffff);
        // A chunk stating 1000 bytes whose body starts at 44 in a 644-byte file holds 600, so 400
        // are missing. Bytes after the chunk make the difference negative, which counts as 0. The
        // upper bound keeps the cast to a signed size from overflowing.
        if (!statesNoSize && chunk.size <= uint64_t(INT64_MAX))
            missing = std::max<int64_t>(int64_t(chunk.size) - (size - chunk.bodyAt), 0);
        return false;
    });
    return missing;
}

pxo::Error missingFileError(pxo::Error error, const Path& path) {
    return std::move(error).because(pxo::Cause::File,
                                    "There is no file " + utils::str::quotedName(path) + ".",
                                    "It may have been moved, renamed or deleted.");
}

std::optional<pxo::Error> chainedOggRefusal(const Path& path) {
    foundation::File file;
    if (!file.open(path.string(), foundation::File::Mode::Read)) return {};
    // Each page: "OggS", version, flags (2: the first page of a stream), position, serial number,
    // sequence, checksum, segment count, then the segment sizes and the data. Streams that start
    // side by side (audio beside video) all begin before any other page; a stream that begins
    // after another's pages follows it. The audio data is skipped, never read.
    constexpr unsigned char kFirstPage = 0x02;
    // The segment count is one byte, so 282 bytes hold the longest header.
    unsigned char page[27 + 255]; // the header and the segment sizes
    bool pastStarts = false;
    for (int64_t at = 0;;) {
        const ssize_t got = file.readAt(at, page, sizeof page);
        // The end of the file, a failed read or bytes that are no page end the walk without a
        // refusal.
        if (got < 27 || std::memcmp(page, "OggS", 4) != 0) return {};
        const size_t segments = page[26];
        if (got < static_cast<ssize_t>(27 + segments)) return {};
        int64_t body = 0;
        for (size_t i = 0; i < segments; ++i)
            body += page[27 + i];
        if (!(page[5] & kFirstPage))
            pastStarts = true;
        else if (pastStarts)
            break;
        // Segment sizes 255, 255 and 10 make a body of 520, so the next page is 27 + 3 + 520 = 550
        // bytes on.
        at += 27 + static_cast<int64_t>(segments) + body;
    }
    // Only the break gets here: a first page met after a page that was not one.
    return PXO_ERROR(16, "The Ogg file holds logical streams one after another: " + path.string())
        .because(pxo::Cause::File,
                 "The file " + utils::str::quotedName(path) +
                     " holds several recordings one after another (a chained Ogg file), and Morva reads "
                     "only files that hold one.",
                 "The file was left as it is. Split it into its parts with another program, then open "
                 "each part.");
}

} // namespace vesk

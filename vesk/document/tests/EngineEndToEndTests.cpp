// The engine's libraries driven together the way the application drives them: a sound file is
// imported into a new bundle, edited, saved, reopened, exported and drawn, and what comes back is
// compared with what went in.
#include "AudioDocumentFixture.h"
#include "BundleFixture.h"

#include "vesk/audiofile/AudioFileInspector.h"
#include "vesk/audiofile/AudioFileReader.h"
#include "vesk/audiofile/AudioFileWriter.h"
#include "vesk/audiofile/tests/AudioFileTestSupport.h"
#include "vesk/dsp/AudioEffect.h"
#include "vesk/dsp/AudioGenerator.h"
#include "vesk/dsp/AudioProcess.h"
#include "vesk/support/PeaksCache.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>

namespace vesk::test {
namespace {

// At 48000 Hz this is 0.25 s. The middle marker position, the waveform range and the length checks
// all derive from it.
constexpr Int64 kToneFrames = 12000;
constexpr double kToneRate = 48000;
// The tone reads as 4096 + 4096 + 3808 frames, so a reader that drops or pads its last partial
// chunk fails the comparison.
constexpr Int64 kChunkFrames = 4096; // not a divisor of the tone's length: the last chunk is short

// A quarter second of 48 kHz stereo: a 440 Hz tone on the left, a quieter 1 kHz tone on the
// right. Stored as 16-bit integers, so every sample reads back as an exact multiple of 1/32768.
SampleChunk toneSamples() {
    SampleChunk chunk(2);
    for (Int64 i = 0; i < kToneFrames; ++i) {
        const double t = static_cast<double>(i) / kToneRate;
        // Rounding to a whole number before dividing by 32768, a power of two, makes each value
        // exact in a float, so later tests can compare with plain equality. The peaks are 16384 /
        // 32768 = 0.5 on the left and 8192 / 32768 = 0.25 on the right, and the waveform test
        // relies on both.
        chunk[0].push_back(std::round(16384 * std::sin(2 * std::numbers::pi * 440 * t)) / 32768.0f);
        chunk[1].push_back(std::round(8192 * std::sin(2 * std::numbers::pi * 1000 * t)) / 32768.0f);
    }
    return chunk;
}

// The tags the tone file carries.
WaveDocumentMetadata toneTags() {
    WaveDocumentMetadata tags;
    // The non-ASCII letters in the title and artist make every tag comparison cover text encoding
    // as well.
    tags.title = "Nachtstück für Klavier";
    tags.artist = "Ærø Ensemble";
    tags.album = "Quiet Hours";
    tags.comments = "Take 3";
    tags.year = "2021";
    tags.genre = "Ambient";
    return tags;
}

// Writes the tone and its tags with libsndfile itself rather than with the engine's writer, so an
// import is tested against a file made independently. majorFormat is only the container, such as
// SF_FORMAT_FLAC; the 16-bit sample type is added here. A failed ASSERT leaves this helper but not
// the calling test.
void writeToneFile(const Path& path, int majorFormat) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(kToneRate);
    info.channels = 2;
    info.format = majorFormat | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const auto tags = toneTags();
    // The tags are set before any samples are written, because a FLAC file stores them in its
    // header, ahead of the audio.
    sf_set_string(file, SF_STR_TITLE, tags.title.c_str());
    sf_set_string(file, SF_STR_ARTIST, tags.artist.c_str());
    sf_set_string(file, SF_STR_ALBUM, tags.album.c_str());
    sf_set_string(file, SF_STR_COMMENT, tags.comments.c_str());
    sf_set_string(file, SF_STR_DATE, tags.year.c_str());
    sf_set_string(file, SF_STR_GENRE, tags.genre.c_str());
    const auto tone = toneSamples();
    std::vector<short> interleaved;
    // Frames are the outer loop, which gives the order left 0, right 0, left 1, right 1.
    // Multiplying by 32768 undoes the division in toneSamples exactly, so no sample changes value
    // here.
    for (Int64 i = 0; i < kToneFrames; ++i)
        for (const auto& channel : tone)
            interleaved.push_back(static_cast<short>(std::lrint(channel[static_cast<size_t>(i)] * 32768.0f)));
    // sf_write_short counts single samples, not frames: 12000 frames of two channels are 24000
    // items.
    ASSERT_EQ(sf_write_short(file, interleaved.data(), static_cast<sf_count_t>(interleaved.size())),
              static_cast<sf_count_t>(interleaved.size()));
    sf_close(file);
}

// Reads a whole file through the reader the factory picks, in the given output format.
SampleChunk readThroughFactory(const Path& path, const AudioFormat& format) {
    // Each failure is recorded with EXPECT and gives back an empty chunk. Callers must therefore
    // check the channel count before they index into the result.
    const auto reader = AudioFileReader::AudioFileReaderForFile(path, {});
    EXPECT_NE(reader, nullptr) << path.string();
    if (!reader) return {};
    reader->setOutputFormat(format);
    const status opened = reader->open(path, {});
    EXPECT_TRUE(opened) << (opened.has_error() ? opened.error().description : path.string());
    if (!opened) return {};
    auto all = readAll(*reader, kChunkFrames);
    reader->close();
    return all;
}

// The root mean square, used to compare loudness where a lossy codec rules out equality. The sum
// is kept in double so that thousands of small squares add up without visible rounding, and an
// empty channel yields 0 instead of a division by zero.
float rms(const std::vector<float>& samples) {
    double sum = 0;
    for (float s : samples)
        sum += double(s) * s;
    return samples.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / double(samples.size())));
}

class EngineEndToEnd : public BundleTest {
protected:
    // document stays null when the inspection fails. If only the creation of the bundle fails,
    // document is set but revision keeps its default value.
    struct Imported {
        std::shared_ptr<WaveDocument> document;
        WaveDocumentRevisionID revision;
    };

    // The import the application runs: inspect, create the bundle in the file's format, import the
    // file into a session, copy the tags, mark the middle, finish and save.
    Imported importSoundFile(const Path& file, const std::string& bundleName) {
        Imported imported;
        const auto inspector = AudioFileInspector::AudioFileInspectorForFile(file);
        const status inspected = inspector->inspectFile(file);
        EXPECT_TRUE(inspected) << (inspected.has_error() ? inspected.error().description : "");
        const auto fileFormat = inspector->audioFormat();
        EXPECT_TRUE(fileFormat.has_value());
        if (!inspected || !fileFormat.has_value()) return imported;
        // The last field is the sample size in bytes. The document works with 4-byte samples
        // whatever the file holds, while playback uses 2; rate and channel count come from the
        // inspected file in both.
        const AudioFormat work{fileFormat.value().sampleRate, fileFormat.value().channelCount, 4};
        const AudioFormat playback{work.sampleRate, work.channelCount, 2};

        imported.document = newDocument();
        auto& document = *imported.document;
        auto created = document.initNewAtPathWithFormat(bundlePath(bundleName), work, playback);
        EXPECT_TRUE(created) << created.error().description;
        if (!created) return imported;
        // The session starts from the revision that creating the bundle returned, and its value is
        // the ID of the new revision. Every later step, up to the save, addresses that ID.
        auto session = document.beginEditingSession(created.value(), "Import", true, "import");
        EXPECT_TRUE(session);
        const auto id = session.value();

        const status read = document.importFileAtOffset(id, file, 0, {});
        EXPECT_TRUE(read) << read.error().description;

        auto tags = metadataForAudioFile(file);
        EXPECT_TRUE(tags.has_value());
        if (tags.has_value()) {
            EXPECT_TRUE(document.updateMetadata(id, tags.value()));
        }
        // The later marker is added first on purpose: the import test expects "Intro" at 1000
        // ahead of "Middle" at 6000, so the list has to come back by position and not by
        // insertion. A length of 0 marks a point, not a stretch.
        EXPECT_TRUE(document.addMarkerForRange(id, kToneFrames / 2, 0, "Middle"));
        EXPECT_TRUE(document.addMarkerForRange(id, 1000, 2000, "Intro"));
        EXPECT_TRUE(document.finishEditingSession(id, ""));
        EXPECT_TRUE(document.save(id));
        // Runs what the calls above left on the main queue, so that the caller starts with nothing
        // pending.
        pump();
        imported.revision = id;
        return imported;
    }

    Imported importedTone(const std::string& bundleName) {
        const Path file = bundlePath("Tone.flac");
        writeToneFile(file, SF_FORMAT_FLAC);
        return importSoundFile(file, bundleName);
    }

    // Loads the bundle into a fresh document object, so what the tests read comes from disk and
    // not from the memory of the first one. The revision that opening reports must be the one that
    // was saved last. The caller has to release the earlier document first.
    std::shared_ptr<WaveDocument> reopened(const std::string& bundleName,
                                           WaveDocumentRevisionID expectedRevision) {
        auto document = newDocument();
        auto opened = document->initWithDataAtPath(bundlePath(bundleName), false);
        EXPECT_TRUE(opened) << opened.error().description;
        if (opened) {
            EXPECT_EQ(opened.value(), expectedRevision);
        }
        return document;
    }

    // Exports the revision as the application does: 16-bit output with the revision's tags.
    static void exportRevision(WaveDocument& document, WaveDocumentRevisionID revision, AudioFileType type,
                               const Path& path) {
        AudioFileWriterFlags flags;
        flags.writeMetadata = true;
        flags.metadata = document.metadata(revision);
        // The document's own rate and channel count are kept and only the sample size is replaced
        // by 2, so the export involves no resampling or channel mixing.
        const AudioFormat input =
            document.audioClip()->audioFormat(document.audioClipRevisionIDByDocumentRevisionID(revision));
        const status exported = document.exportToPath(
            revision, path, type, AudioFormat{input.sampleRate, input.channelCount, 2}, flags);
        ASSERT_TRUE(exported) << exported.error().description;
    }
};

// The audio is checked once before closing and once after reopening, which tells a faulty import
// from a faulty save or load. Exact equality is possible because 16-bit values fit into the 4-byte
// work format without loss.
TEST_F(EngineEndToEnd, ATaggedSoundFileImportsIntoABundleThatReopensWithItsAudioTagsAndMarkers) {
    auto imported = importedTone("Import.mrv");
    ASSERT_TRUE(imported.document);
    const auto& document = *imported.document;
    EXPECT_EQ(document.audioClip()->audioFormat(
                  document.audioClipRevisionIDByDocumentRevisionID(imported.revision)),
              (AudioFormat{48000, 2, 4}));
    EXPECT_EQ(allSamples(document, imported.revision), toneSamples());
    // Copied out now, because the local reference to the document dangles once imported.document
    // is reset below.
    const auto markers = document.allMarkers(imported.revision);
    const WaveDocumentMetadata tags = toneTags();
    imported.document.reset(); // the window closes

    const auto again = reopened("Import.mrv", imported.revision);
    EXPECT_EQ(again->lengthInFrames(imported.revision), kToneFrames);
    EXPECT_EQ(allSamples(*again, imported.revision), toneSamples());
    EXPECT_EQ(again->metadata(imported.revision), tags);
    EXPECT_EQ(again->allMarkers(imported.revision), markers);
    ASSERT_EQ(markers.size(), 2u);
    // The expected markers borrow the actual IDs, since the document assigns those; only position,
    // length and name are checked.
    EXPECT_EQ(markers[0], (Marker{markers[0].ID, 1000, 2000, "Intro"}));
    EXPECT_EQ(markers[1], (Marker{markers[1].ID, kToneFrames / 2, 0, "Middle"}));
    EXPECT_EQ(again->documentStateByID(imported.revision).playbackFormat, (AudioFormat{48000, 2, 2}));
    EXPECT_FALSE(again->changedSinceSave());
}

// Each edit is made twice, once by the document and once on plain vectors, and the results must
// match. The map keeps the expected audio of each revision under its ID, so after reopening the
// whole history can be checked and not just the last state.
TEST_F(EngineEndToEnd, EveryRevisionOfAnEditHistoryReadsBackAfterReopeningAsAPlainModelSays) {
    auto document = createdDocument("Edits.mrv");
    auto& doc = *document;
    std::map<Int64, SampleChunk> model; // the audio each revision must hold
    const auto first = editedRevision(doc, 0, 4000);
    model[first.value] = staircaseChunk(2, 4000);
    const auto sizesBefore = sampleFileSizesOf(*doc.audioClip());

    // Runs one edit in its own session on top of stem and returns the new revision. The expected
    // audio starts as a copy of the stem's, so the stem's entry stays as it was; stem must already
    // be in the model, or at() throws.
    auto edit = [&](WaveDocumentRevisionID stem, const std::function<void(WaveDocumentRevisionID)>& run,
                    const std::function<void(SampleChunk&)>& expected) {
        auto session = doc.beginEditingSession(stem, "Edit", true, "test");
        EXPECT_TRUE(session);
        run(session.value());
        EXPECT_TRUE(doc.finishEditingSession(session.value(), ""));
        pump();
        auto audio = model.at(stem.value);
        expected(audio);
        model[session.value().value] = audio;
        EXPECT_EQ(allSamples(doc, session.value()), audio) << "revision " << session.value().value;
        return session.value();
    };
    auto forEachChannel = [](SampleChunk& audio, const std::function<void(std::vector<float>&)>& change) {
        for (auto& channel : audio)
            change(channel);
    };

    // Cut [1000, 1500) and paste it back in at 3000: both only rearrange blocks.
    WaveDocumentCopyInfo clipboard;
    // Range takes a start and a length, so (1000, 500) covers frames 1000 to 1499. The revision
    // shrinks from 4000 to 3500 frames.
    const auto cut = edit(
        first, [&](WaveDocumentRevisionID id) { clipboard = doc.cut(first, id, Range(1000, 500)).value(); },
        [](SampleChunk& audio) {
            for (auto& channel : audio)
                channel.erase(channel.begin() + 1000, channel.begin() + 1500);
        });
    const auto pasted = edit(
        cut, [&](WaveDocumentRevisionID id) { EXPECT_TRUE(doc.pasteInsert(id, clipboard, 3000)); },
        [&](SampleChunk& audio) {
            // The pasted frames come from the first revision's model, because the cut revision no
            // longer has them. Inserting 500 frames at 3000 brings the length back to 4000.
            const auto& source = model.at(first.value);
            for (size_t c = 0; c < audio.size(); ++c)
                audio[c].insert(audio[c].begin() + 3000, source[c].begin() + 1000, source[c].begin() + 1500);
        });
    EXPECT_EQ(sampleFileSizesOf(*doc.audioClip()), sizesBefore) << "cut and paste wrote samples";

    // Halve the right channel of [200, 300), reverse [500, 800), insert 50 frames of silence at 100.
    const auto amplified = edit(
        pasted,
        [&](WaveDocumentRevisionID id) {
            // The {1} in the range limits the effect to the second channel, so the left one must
            // come back untouched. Halving a float is exact here, which keeps the equality check
            // valid.
            auto gain = std::make_shared<effects::Gain>();
            gain->setGain(0.5f);
            EXPECT_TRUE(doc.applyEffectsOnRange(id, {gain}, Range(200, 100, {1}), {}));
        },
        [](SampleChunk& audio) {
            for (Int64 i = 200; i < 300; ++i)
                audio[1][static_cast<size_t>(i)] *= 0.5f;
        });
    const auto reversed = edit(
        amplified,
        [&](WaveDocumentRevisionID id) {
            EXPECT_TRUE(
                doc.applyProcessOnRange(id, std::make_shared<processes::Reverse>(), Range(500, 300), {}));
        },
        [&](SampleChunk& audio) {
            forEachChannel(audio,
                           [](auto& channel) { std::reverse(channel.begin() + 500, channel.begin() + 800); });
        });
    const auto generated = edit(
        reversed,
        [&](WaveDocumentRevisionID id) {
            // Insert mode pushes everything from frame 100 onwards back by 50 frames, so the
            // length grows from 4000 to 4050.
            EXPECT_TRUE(doc.applyGeneratorAtOffsetForLength(id,
                                                            std::make_shared<generators::SilenceGenerator>(),
                                                            100, 50, WaveDocument::GeneratorWriteModeInsert));
        },
        [&](SampleChunk& audio) {
            forEachChannel(audio, [](auto& channel) { channel.insert(channel.begin() + 100, 50, 0.0f); });
        });

    // Undo twice, then edit from there: the new edit becomes the redo step of the undone one.
    EXPECT_EQ(doc.undo(generated), reversed);
    EXPECT_EQ(doc.undo(reversed), amplified);
    EXPECT_EQ(doc.redo(amplified), reversed);
    doc.setPlaybackSourceRevision(amplified);
    const auto inverted = edit(
        amplified,
        [&](WaveDocumentRevisionID id) {
            EXPECT_TRUE(
                doc.applyEffectsOnRange(id, {std::make_shared<effects::InvertSamples>()}, Range(0, 10), {}));
        },
        [&](SampleChunk& audio) {
            forEachChannel(audio, [](auto& channel) {
                // Negation is exact, and a zero sample compares equal whatever its sign.
                for (size_t i = 0; i < 10; ++i)
                    channel[i] = -channel[i];
            });
        });
    // The revision now has two successors, reversed and inverted, and redo must pick the newer
    // one.
    EXPECT_EQ(doc.redo(amplified), inverted);
    // A single save has to store the entire history, including reversed and generated, which no
    // longer lie on the path to the saved revision.
    ASSERT_TRUE(doc.save(inverted));
    pump();
    clipboard = {}; // it holds the document, which keeps its bundle open for editing
    document.reset();

    const auto again = reopened("Edits.mrv", inverted);
    for (const auto& [id, audio] : model)
        EXPECT_EQ(allSamples(*again, WaveDocumentRevisionID(id)), audio) << "revision " << id;
    EXPECT_EQ(again->undo(inverted), amplified);
    EXPECT_EQ(again->undo(pasted), cut);
    // The choice between the two successors must survive on disk as well, not just in the open
    // document.
    EXPECT_EQ(again->redo(amplified), inverted);
}

TEST_F(EngineEndToEnd, ARevisionExportsToFlacWaveAndMP3AndReadsBackWithItsTags) {
    const auto imported = importedTone("Export.mrv");
    ASSERT_TRUE(imported.document);
    auto& document = *imported.document;
    const AudioFormat format{48000, 2, 4};
    const auto tone = toneSamples();
    // lossless selects the comparison: exact equality for FLAC and WAV, length and loudness for
    // MP3.
    struct Case {
        std::string name;
        AudioFileType type;
        bool lossless;
    };
    for (const Case& c :
         {Case{"Export.flac", AudioFileTypeFLAC, true}, Case{"Export.wav", AudioFileTypeWAV, true},
          Case{"Export.mp3", AudioFileTypeMP3, false}}) {
        SCOPED_TRACE(c.name);
        const Path path = bundlePath(c.name);
        exportRevision(document, imported.revision, c.type, path);
        const auto back = readThroughFactory(path, format);
        // Also catches the empty chunk that readThroughFactory returns on failure, before back[0]
        // and back[1] are used.
        ASSERT_EQ(back.size(), 2u);
        if (c.lossless) {
            EXPECT_EQ(back, tone) << "16-bit samples survive a 16-bit file bit for bit";
        } else {
            // Within the encoder's frame of 1152 samples, and no channel swapped or lost.
            EXPECT_NEAR(static_cast<double>(back[0].size()), static_cast<double>(kToneFrames), 1152);
            // The two channels have RMS values of about 0.354 and 0.177. With a tolerance of a
            // tenth, about 0.035 and 0.018, swapped channels fall far outside.
            EXPECT_NEAR(rms(back[0]), rms(tone[0]), 0.1f * rms(tone[0]));
            EXPECT_NEAR(rms(back[1]), rms(tone[1]), 0.1f * rms(tone[1]));
        }
        // Read with the same function the import uses, so tags must survive the full circle from
        // the tone file through the document into each format.
        const auto tags = metadataForAudioFile(path);
        ASSERT_TRUE(tags.has_value());
        EXPECT_EQ(tags.value(), toneTags());
    }
}

TEST_F(EngineEndToEnd, WaveformPeaksAreCachedInTheBundleAndMatchTheReopenedDocument) {
    auto imported = importedTone("Peaks.mrv");
    ASSERT_TRUE(imported.document);
    const auto peaksDir = bundlePath("Peaks.mrv").pathByAppendingPathComponent(kPeakCacheSubpath);
    const Range all(0, kToneFrames);
    std::vector<std::vector<Peak>> rendered;
    auto width = imported.document->renderWaveFormEx(imported.revision, all, 300,
                                                     WaveDocument::WaveFormModePeaks, rendered);
    ASSERT_TRUE(width) << width.error().description;
    ASSERT_EQ(rendered.size(), 2u);
    // highest dereferences the result of max_element, which is not allowed on an empty list.
    ASSERT_FALSE(rendered[0].empty());
    auto highest = [](const std::vector<Peak>& peaks) {
        return std::max_element(peaks.begin(), peaks.end(), [](Peak a, Peak b) { return a.max < b.max; })
            ->max;
    };
    // The expected heights are the amplitudes from toneSamples, 0.5 on the left and 0.25 on the
    // right.
    EXPECT_NEAR(highest(rendered[0]), 0.5f, 0.01f);
    EXPECT_NEAR(highest(rendered[1]), 0.25f, 0.01f);

    // The key joins the revision with the 300 passed to the renderer, so peaks of another revision
    // or another size get their own entry; revision 1 would give "1-300".
    const std::string key = std::to_string(imported.revision.value) + "-300";
    {
        // The inner scope ends this cache's life before the document is closed, so the one created
        // after reopening starts with nothing but what is on disk.
        PeaksCache cache;
        ASSERT_TRUE(cache.initWithPath(peaksDir));
        cache.setPeaks(key, {rendered});
        cache.save();
        ASSERT_TRUE(imported.document->save(imported.revision)) << "peak files beside the history";
        pump();
        PeaksCache::Peaks stored;
        ASSERT_TRUE(cache.retrievePeaks(key, stored));
        EXPECT_EQ(stored, PeaksCache::Peaks{rendered});
    }
    imported.document.reset();

    const auto again = reopened("Peaks.mrv", imported.revision);
    PeaksCache cache;
    ASSERT_TRUE(cache.initWithPath(again->path().pathByAppendingPathComponent(kPeakCacheSubpath)));
    PeaksCache::Peaks stale;
    EXPECT_FALSE(cache.retrievePeaks(key, stale)) << "peaks never carry over to a new opening";
    std::vector<std::vector<Peak>> redrawn;
    ASSERT_TRUE(
        again->renderWaveFormEx(imported.revision, all, 300, WaveDocument::WaveFormModePeaks, redrawn));
    // The peaks are computed again from the reloaded samples and must equal the first rendering
    // exactly. Storing them under the same key then makes the lookup that just missed succeed.
    EXPECT_EQ(redrawn, rendered);
    cache.setPeaks(key, {redrawn});
    PeaksCache::Peaks stored;
    ASSERT_TRUE(cache.retrievePeaks(key, stored));
    EXPECT_EQ(stored, PeaksCache::Peaks{rendered});
}

} // namespace
} // namespace vesk::test

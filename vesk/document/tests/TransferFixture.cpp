/*
 * Turns document transfer callbacks into strings and progress values that tests can compare, and
 * builds the documents and sound files those tests use. A test calls target() first, since that
 * makes the handler that takeEvents() reads and attaches it to the document. Source files come
 * from soundFile() directly, or from encodedFile(), which passes such a file through a shell
 * command. The free functions then inspect what a transfer left on disk, using libsndfile rather
 * than the document's own reader.
 */
#include "TransferFixture.h"

#include "vesk/document/DocumentFileBackends.h"

#include <cstdio>
#include <filesystem>

namespace vesk::test {

void TransferRecordingHandler::documentDidUpdateImportProgress(std::weak_ptr<WaveDocument>,
                                                               Float32 progress) {
    record("importProgress");
    // Import and export progress share this list. The base handler's clear() cannot reach it, so
    // values pile up across takeEvents() calls until target() makes a new handler.
    m_progress.push_back(progress);
}

void TransferRecordingHandler::documentDidFinishImport(std::weak_ptr<WaveDocument>,
                                                       pxo::optional<WaveDocumentRevisionID> revision) {
    // Revision 7 is recorded as "finishImport(7)", a failure with code 3 as "finishImport(error
    // 3)".
    record("finishImport(" +
           (revision ? std::to_string(revision.value().value)
                     : "error " + std::to_string(revision.error().code)) +
           ")");
}

void TransferRecordingHandler::documentDidBeginExport(std::weak_ptr<WaveDocument>, Path path) {
    record("beginExport(" + path.m_value + ")");
}

void TransferRecordingHandler::documentDidUpdateExportProgress(std::weak_ptr<WaveDocument>,
                                                               Float32 progress) {
    record("exportProgress");
    m_progress.push_back(progress);
}

void TransferRecordingHandler::documentDidFinishExport(std::weak_ptr<WaveDocument>, status result) {
    record("finishExport(" + (result ? std::string("ok") : "error " + std::to_string(result.error().code)) +
           ")");
}

std::vector<Float32> TransferRecordingHandler::progress() const {
    return m_progress;
}

void TransferTest::SetUp() {
    BundleTest::SetUp();
    registerDocumentFileBackends();
}

TransferTarget TransferTest::target(const AudioFormat& format, Int64 frames, const std::string& name) {
    auto document = newDocument();
    auto created = document->initNewAtPathWithFormat(bundlePath(name), format,
                                                     AudioFormat{format.sampleRate, format.channelCount, 2});
    EXPECT_TRUE(created) << created.error().description;
    const auto revision = editedRevision(*document, 0, frames, false);
    // Attached after the edit, so calls made during set-up are not recorded here. A second
    // target() replaces m_events, and takeEvents() then reads only the newer document's events.
    m_events = std::make_shared<TransferRecordingHandler>();
    document->setEventHandler(m_events);
    return {document, revision};
}

std::string TransferTest::soundFile(const std::string& name, int sndfileFormat, int rate,
                                    const SampleChunk& chunk) {
    const std::string path = m_directory + "/" + name;
    writeWithLibsndfile(path, sndfileFormat, rate, chunk);
    return path;
}

std::string TransferTest::encodedFile(const std::string& name, const std::string& command, int rate,
                                      const SampleChunk& chunk) {
    const std::string source = soundFile(name + ".source.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, rate, chunk);
    const std::string path = m_directory + "/" + name;
    std::string line = command;
    // Both placeholders must be present, as replace() throws on a failed find(), and only the
    // first of each is filled in. The quotes keep paths with spaces whole.
    line.replace(line.find("{in}"), 4, "'" + source + "'");
    line.replace(line.find("{out}"), 5, "'" + path + "'");
    const ToolRun run = runTool(line);
    EXPECT_EQ(run.exitCode, 0) << line << "\n" << run.output;
    return path;
}

std::vector<std::string> TransferTest::takeEvents() {
    pump();
    auto events = m_events->events();
    m_events->clear();
    return events;
}

SampleChunk readWithLibsndfile(const std::string& path, int* rate) {
    // libsndfile wants the format field zero when opening for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        ADD_FAILURE() << "libsndfile cannot read " << path << ": " << sf_strerror(nullptr);
        return {};
    }
    std::vector<float> interleaved(static_cast<size_t>(info.frames * info.channels));
    const sf_count_t frames = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    if (rate) *rate = info.samplerate;
    // Sized by the frames actually read, which may be fewer than the header promised. In stereo,
    // frame 3 of channel 1 comes from index 3 * 2 + 1 = 7.
    SampleChunk chunk(static_cast<size_t>(info.channels), std::vector<float>(static_cast<size_t>(frames)));
    for (sf_count_t i = 0; i < frames; ++i)
        for (int c = 0; c < info.channels; ++c)
            chunk[c][i] = interleaved[static_cast<size_t>(i * info.channels + c)];
    return chunk;
}

Int64 framesOfFile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return -1;
    sf_close(file);
    return info.frames;
}

std::vector<std::string> hiddenEntries(const std::string& folder) {
    std::vector<std::string> names;
    // The iterator skips "." and "..", does not descend into subfolders, and throws if the folder
    // is absent.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("."))
            names.push_back(entry.path().filename().string());
    return names;
}

} // namespace vesk::test

// Every type the Save As panel offers, at the lowest and highest offered rate, each offered depth,
// mono and stereo, as the format sheet hands them to the export: each either writes a file that our
// inspector and ffprobe read in that format, or fails with the document's error and leaves no file.
#include "PanelTestSupport.h"

#include "morva/panels/NRFileFormatConfigController.h"
#include "morva/panels/ZBExportPanelController.h"
#include "testsupport/ExternalTool.h"
#include "vesk/audiofile/AudioFileInspector.h"

#include <QComboBox>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

using namespace panels::test;

namespace {

using ExportFormatTable = PanelDocumentTest;

std::string probeFormatName(vesk::AudioFileType type) {
    switch (type) {
    case vesk::AudioFileTypeMP3:
        return "mp3";
    case vesk::AudioFileTypeOGG:
        return "ogg";
    case vesk::AudioFileTypeFLAC:
        return "flac";
    case vesk::AudioFileTypeWAV:
        return "wav";
    case vesk::AudioFileTypeAIFF:
        return "aiff";
    case vesk::AudioFileTypeCAF:
        return "caf";
    default:
        return "mp4";
    }
}

TEST_F(ExportFormatTable, EachOfferedCombinationWritesItsFormatOrFailsCleanly) {
    // A short revision: the table is about formats, not length.
    const auto revision = revisionWithAudio(m_initial, 2000);
    std::vector<std::string> refused;
    std::map<std::string, std::string> probed; // path -> the format name ffprobe must report
    int written = 0;
    for (const vesk::AudioFileType type : ZBExportPanelController::exportFileTypes()) {
        if (type == vesk::AudioFileTypeWaveDocument) continue;
        NRFileFormatConfigController sheet(type, m_document->proposedExportFormat(revision), false, true,
                                           *m_defaults, nullptr);
        const int lastRate = sheet.sampleRateBox->count() - 1;
        for (const int rateRow : {0, lastRate})
            for (int depthRow = 0; depthRow < sheet.bitDepthBox->count(); ++depthRow)
                for (const int channelRow : {0, 1})
                    for (const int formatRow : {0, 1}) {
                        sheet.sampleRateBox->setCurrentIndex(rateRow);
                        sheet.bitDepthBox->setCurrentIndex(depthRow);
                        sheet.bitDepthDidChange();
                        sheet.channelLayoutBox->setCurrentIndex(channelRow);
                        if (formatRow == 1 && !sheet.isSampleFormatVisible()) continue;
                        sheet.sampleFormatBox->setCurrentIndex(formatRow);
                        const vesk::AudioFormat format = sheet.audioFormat();
                        const auto flags = sheet.fileFlags();
                        const std::string name = vesk::AudioFileTypeHash(type).substr(9) + "-" +
                                                 format.to_string() + (flags.floatSamples ? "" : "-int");
                        SCOPED_TRACE(name);
                        std::string fileName = name;
                        std::replace(fileName.begin(), fileName.end(), '/', '_');
                        const std::string path =
                            m_tempDir /
                            (fileName + "." + vesk::AudioFileTypeExtensions(type).front().string());
                        auto exported =
                            m_document->exportToPath(revision, vesk::Path(path), type, format, flags);
                        if (!exported) {
                            EXPECT_NE(exported.error().code, 0);
                            EXPECT_FALSE(std::filesystem::exists(path)) << "a refused export leaves no file";
                            refused.push_back(name + ": " + exported.error().description);
                            continue;
                        }
                        ++written;
                        auto inspector =
                            vesk::AudioFileInspector::AudioFileInspectorForFile(vesk::Path(path));
                        ASSERT_TRUE(inspector->inspectFile(vesk::Path(path)));
                        const auto read = inspector->audioFormat();
                        ASSERT_TRUE(read && read.has_value());
                        EXPECT_EQ(int(read.value().sampleRate), int(format.sampleRate));
                        // The AAC writer makes stereo of a mono source (left for the engine's owners).
                        if (type != vesk::AudioFileTypeM4A) {
                            EXPECT_EQ(read.value().channelCount, format.channelCount);
                        }
                        probed.emplace(path, probeFormatName(type));
                    }
    }
    EXPECT_GT(written, 0);
    // The files are probed side by side (one after another, this was its program's slowest test);
    // each answer is one short line, "./<name><tab><format names>", whole however the runs interleave.
    const auto probe = testsupport::runTool(
        "cd '" + m_tempDir.path() +
        "' && find . -maxdepth 1 -type f -print0 | xargs -0 -n 1 -P 4 sh -c "
        "'printf \"%s\\t%s\\n\" \"$1\" \"$(ffprobe -v error -show_entries format=format_name -of csv=p=0 "
        "\"$1\")\"' probe");
    ASSERT_EQ(probe.exitCode, 0) << probe.output;
    std::map<std::string, std::string> found;
    std::istringstream lines(probe.output);
    for (std::string line; std::getline(lines, line);)
        if (const size_t tab = line.find('\t'); tab != std::string::npos && line.rfind("./", 0) == 0)
            found[m_tempDir / line.substr(2, tab - 2)] = line.substr(tab + 1);
    for (const auto& [path, format] : probed)
        EXPECT_NE(found[path].find(format), std::string::npos) << path << ": " << found[path];
    for (const std::string& line : refused)
        std::printf("refused: %s\n", line.c_str());
}

} // namespace

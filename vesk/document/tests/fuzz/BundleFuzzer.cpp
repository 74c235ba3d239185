// libFuzzer target: a valid bundle with one property list replaced by the input and, as the first
// input byte says, one entry turned into a link out of the bundle, a FIFO or a hard link. The
// bundle is opened read-only and read-write, read in full, edited and saved; nothing may crash,
// hang, or change the folder beside it. Built with -DMORVA_FUZZ=ON under clang (docs/architecture.md).
#include "vesk/document/WaveDocument.h"
#include "vesk/document/WaveDocumentBundle.h"
#include "vesk/foundation/Config.h"
#include "vesk/foundation/Log.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vesk::Path;
using vesk::WaveDocument;
using Access = WaveDocument::BundleAccess;

// The files the input may replace, by the low bits of its first byte.
const char* const kLists[] = {"metadata.plist", "clip/state.plist", "clip/channels/0/index.plist",
                              "clip/channels/1/index.plist"};
// The entries a layout change may hit, by the next bits.
const char* const kEntries[] = {"clip/channels/0/samples.float32", "clip/channels/1", "peaks", "clip"};

fs::path g_root;

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A saved stereo bundle with a short history and a marker: the template every run copies.
void makeTemplate(const fs::path& bundle) {
    auto document = std::make_shared<WaveDocument>();
    if (!document->initNewAtPathWithFormat(Path(bundle.string()), vesk::formats::k44Khz32BitStereo,
                                           vesk::AudioFormat{44100, 2, 2}))
        std::abort();
    vesk::WaveDocumentRevisionID stem = 0;
    for (int edit = 0; edit < 3; ++edit) {
        auto session = document->beginEditingSession(stem, "Edit", true, "fuzz");
        if (!session) std::abort();
        vesk::SampleChunk chunk(2, std::vector<float>(20, 0.25f * static_cast<float>(edit + 1)));
        (void)document->insertSamples(session.value(), 10 * edit, chunk);
        (void)document->addMarkerForRange(session.value(), 5, 3, "m");
        (void)document->finishEditingSession(session.value(), "");
        stem = session.value();
    }
    if (!document->save(stem)) std::abort();
}

void exercise(const Path& bundle, Access access) {
    auto document = std::make_shared<WaveDocument>();
    auto opened = document->initWithDataAtPath(bundle, false, access);
    if (!opened) return;
    for (const auto& revision : document->allDocumentRevisions()) {
        const auto id = revision.UID;
        const vesk::Int64 length = document->lengthInFrames(id);
        vesk::SampleChunk samples;
        (void)document->readSamples(id, vesk::Range(0, std::min<vesk::Int64>(length, 1 << 16)), samples);
        std::vector<std::vector<vesk::Peak>> peaks;
        (void)document->renderWaveFormEx(id, vesk::Range(0, length), 64, WaveDocument::WaveFormModePeaks,
                                         peaks);
    }
    if (access == Access::ReadOnly) return;
    auto session = document->beginEditingSession(opened.value(), "Edit", true, "fuzz");
    if (session) {
        (void)document->insertSamples(session.value(), 0, vesk::SampleChunk(2, std::vector<float>(4, 0.5f)));
        (void)document->addMarkerForRange(session.value(), 1, 0, "new");
        (void)document->finishEditingSession(session.value(), "");
        (void)document->save(session.value());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk::utils::log::disableLogging();
    vesk::cfg::setWaveDocumentFileExtensions({Path("mrv")});
    char pattern[] = "/tmp/morva-fuzzXXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    g_root = pattern;
    makeTemplate(g_root / "Template.mrv");
    fs::create_directory(g_root / "Outside");
    std::ofstream(g_root / "Outside/victim") << "outside";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const fs::path bundle = g_root / "Run.mrv";
    std::error_code ignored;
    fs::remove_all(bundle, ignored);
    fs::copy(g_root / "Template.mrv", bundle, fs::copy_options::recursive);

    const uint8_t choice = data[0];
    std::ofstream(bundle / kLists[choice & 3], std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    const fs::path entry = bundle / kEntries[(choice >> 2) & 3];
    switch ((choice >> 4) & 3) {
    case 1:
        fs::remove_all(entry, ignored);
        fs::create_symlink(g_root / "Outside/victim", entry, ignored);
        break;
    case 2:
        fs::remove_all(entry, ignored);
        ::mkfifo(entry.c_str(), 0600);
        break;
    case 3:
        fs::remove(bundle / "clip/channels/1/samples.float32", ignored);
        fs::create_hard_link(bundle / "clip/channels/0/samples.float32",
                             bundle / "clip/channels/1/samples.float32", ignored);
        break;
    default:
        break;
    }

    exercise(Path(bundle.string()), Access::ReadOnly);
    exercise(Path(bundle.string()), Access::ReadWrite);
    if (readAll(g_root / "Outside/victim") != "outside" ||
        std::distance(fs::directory_iterator(g_root / "Outside"), {}) != 1) {
        std::fprintf(stderr, "a bundle changed a file outside itself\n");
        std::abort();
    }
    return 0;
}

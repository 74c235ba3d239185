// libFuzzer target: a valid bundle with one property list replaced by the input and, as the first
// input byte says, one entry turned into a link out of the bundle, a FIFO or a hard link. The
// bundle goes through exerciseBundle; nothing may crash, hang, change the folder beside it, or
// open for editing and then fail to save and reopen. Built with -DMORVA_FUZZ=ON under clang
// (docs/architecture.md).
#include "BundleRoundTrip.h"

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk::utils::log::disableLogging();
    vesk::cfg::setWaveDocumentFileExtensions({Path("mrv")});
    char pattern[] = "/tmp/morva-fuzzXXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    g_root = pattern;
    if (!vesk::fuzz::makeTemplateBundle(Path((g_root / "Template.mrv").string()))) std::abort();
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

    if (const auto outcome = vesk::fuzz::exerciseBundle(Path(bundle.string())); !outcome.broken.empty()) {
        std::fprintf(stderr, "%s\n", outcome.broken.c_str());
        std::abort();
    }
    if (readAll(g_root / "Outside/victim") != "outside" ||
        std::distance(fs::directory_iterator(g_root / "Outside"), {}) != 1) {
        std::fprintf(stderr, "a bundle changed a file outside itself\n");
        std::abort();
    }
    return 0;
}

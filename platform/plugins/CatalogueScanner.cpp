// The plug-in scanner: reads the bundles' manifests, which runs the libraries of their dynamic
// manifests, and describes the effects of the bundles it is asked to, in a process of its own, so
// that a plug-in whose code aborts or hangs ends nothing but this process. Started by the
// catalogue (CatalogueReader.cpp) as `morva-plugin-scanner <parent pid>`, with the marked bundle
// folders on its standard input; what it reads and says is in CatalogueMessages.h.
#include "platform/plugins/CatalogueMessages.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

bool tell(const plugins::ScanMessage& message) {
    const std::string line = plugins::encodeScanMessage(message);
    for (size_t written = 0; written < line.size();) {
        const ssize_t n =
            ::write(plugins::kScanReportDescriptor, line.data() + written, line.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

// The whole of the standard input: the list may be far longer than a command line may be.
bool readBundleList(std::vector<std::string>& folders, std::vector<bool>& describe) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(0, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) return false;
        const auto line = plugins::decodeBundleLine(std::string_view(text).substr(start, end - start));
        if (!line) return false;
        folders.push_back(line->folder);
        describe.push_back(line->describe);
        start = end + 1;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <parent pid> < [+|=]<bundle folder>...\n", argv[0]);
        return 2;
    }
    // A scan whose program has ended is of no use to anyone, and must not run on unseen.
    pid_t parent = 0;
    const std::string_view given(argv[1]);
    std::from_chars(given.data(), given.data() + given.size(), parent);
    (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) return 1;
    // A program a plug-in starts must not hold the report open: the reader would wait for its end.
    if (::fcntl(plugins::kScanReportDescriptor, F_SETFD, FD_CLOEXEC) != 0) return 1;

    std::vector<std::string> folders;
    std::vector<bool> describe;
    if (!readBundleList(folders, describe)) return 2;

    bool told = true;
    const auto world = plugins::World::load(folders, {}, [&](size_t bundle) {
        told = told && tell({bundle < folders.size() ? plugins::ScanStep::Reading : plugins::ScanStep::Shared,
                             bundle,
                             {}});
    });
    if (!told || !tell({plugins::ScanStep::Loaded, 0, {}})) return 1;
    const auto declared = world->pluginsByBundle();
    for (size_t bundle = 0; bundle < folders.size(); ++bundle) {
        if (!describe[bundle]) continue;
        if (!tell({plugins::ScanStep::Describing, bundle, {}})) return 1;
        const auto uris = declared.find(folders[bundle]);
        if (uris != declared.end())
            for (const std::string& uri : uris->second)
                if (auto info = world->effect(uri))
                    if (!tell({plugins::ScanStep::Effect, bundle, std::move(*info)})) return 1;
        if (!tell({plugins::ScanStep::Described, bundle, {}})) return 1;
    }
    if (!tell({plugins::ScanStep::Done, 0, {}})) return 1;
    // Freeing the world would run the dynamic manifests' code once more, for nothing.
    ::_exit(0);
}

// The plug-in scanner: reads the bundles' manifests, which runs the libraries of their dynamic
// manifests, and describes the effects of the bundles it is asked to, in a process of its own, so
// that a plug-in whose code aborts or hangs ends nothing but this process. Started by the
// catalogue (CatalogueReader.cpp) as `morva-plugin-scanner <parent pid> <marked bundle>...`; what it
// says on its report pipe is in CatalogueMessages.h.
#include "platform/plugins/CatalogueMessages.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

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

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <parent pid> [+|=]<bundle folder>...\n", argv[0]);
        return 2;
    }
    // A scan whose program has ended is of no use to anyone, and must not run on unseen.
    pid_t parent = 0;
    const std::string_view given(argv[1]);
    std::from_chars(given.data(), given.data() + given.size(), parent);
    (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) return 1;

    std::vector<std::string> folders;
    std::vector<bool> describe;
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument.size() < 2 ||
            (argument[0] != plugins::kDescribeMark && argument[0] != plugins::kLoadOnlyMark))
            return 2;
        folders.emplace_back(argument.substr(1));
        describe.push_back(argument[0] == plugins::kDescribeMark);
    }

    bool told = true;
    const auto world = plugins::World::load(folders, {}, [&](size_t bundle) {
        told = told && tell({plugins::ScanStep::Reading, bundle, {}});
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
    // Freeing the world would run the dynamic manifests' code once more, for nothing.
    ::_exit(0);
}

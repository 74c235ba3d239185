#include "morva/ScratchRemover.h"

#include "vesk/foundation/AbandonedScratch.h"
#include "vesk/foundation/Log.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>

extern char** environ;

namespace morva {

namespace {

constexpr const char* kRemoverOption = "--remove-scratch-folder";

} // namespace

bool leaveScratchFolderToARemover(const std::string& folder) {
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    // A session of its own outlives the terminal or desktop session ending the program; signals
    // the program handles or blocks are the remover's defaults again.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    (void)posix_spawnattr_setsigmask(&attributes, &none);
    (void)posix_spawnattr_setsigdefault(&attributes, &all);
    (void)posix_spawnattr_setflags(&attributes,
                                   POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    for (int fd = 0; fd < 3; ++fd)
        (void)posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    char program[] = "/proc/self/exe";
    std::string option(kRemoverOption), path = folder;
    char* arguments[] = {program, option.data(), path.data(), nullptr};
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program, &files, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
        VESK_WARN("could not start the removal of %s: %s", folder.c_str(), std::strerror(failed));
    // Not waited for: it ends after this process, and init takes it over.
    return failed == 0;
}

std::optional<int> runAsScratchRemover(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], kRemoverOption) != 0) return std::nullopt;
    return vesk::utils::fs::removeScratchFolderOnceLetGo(argv[2], vesk::utils::fs::kPrivateDirectoryStem) ? 0
                                                                                                          : 1;
}

} // namespace morva

#include "morva/CommandLine.h"

#include "vesk/foundation/Version.h"

#include <cstdio>
#include <string_view>

namespace morva::commandline {

namespace {

constexpr std::string_view kEndOfOptions = "--";

bool isOption(std::string_view argument) {
    return argument.size() > 1 && argument.front() == '-';
}

void printUsage() {
    std::printf("Usage: morva [OPTION]... [FILE]...\n"
                "Edit sound files. Each FILE opens in a window of its own, in the Morva already\n"
                "running for this user when there is one.\n"
                "\n"
                "  -h, --help     show this help and exit\n"
                "  -v, --version  show the version and exit\n"
                "  --             take every later argument as a file name\n");
}

void printVersion() {
    std::printf("Morva %s (engine %s)\n", MORVA_VERSION, vesk::get_version().c_str());
}

} // namespace

std::optional<int> answerQuestions(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == kEndOfOptions) break;
        if (argument == "-h" || argument == "--help") {
            printUsage();
            return 0;
        }
        if (argument == "-v" || argument == "--version") {
            printVersion();
            return 0;
        }
    }
    return std::nullopt;
}

std::vector<std::string> fileArguments(int argc, char** argv) {
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!optionsEnded && argument == kEndOfOptions) {
            optionsEnded = true;
            continue;
        }
        if (optionsEnded || !isOption(argument)) files.emplace_back(argument);
    }
    return files;
}

bool refuseUnknownOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == kEndOfOptions) break;
        if (!isOption(argument)) continue;
        std::fprintf(stderr,
                     "morva: unknown option \u201C%s\u201D (a file whose name starts with \u201C-\u201D "
                     "goes after \u201C--\u201D)\nTry \u201Cmorva --help\u201D.\n",
                     argv[i]);
        return true;
    }
    return false;
}

} // namespace morva::commandline

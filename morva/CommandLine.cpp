/*
 * Sorts the arguments before a window exists: answers help and version, refuses unknown options,
 * picks out file names and checks that a display is named. The functions that scan argv start at 1
 * and take "--" as the end of the options. The display is handled in two halves, a look at the
 * settings beforehand and a message handler kept in place while the toolkit connects.
 * answerQuestions() has to run before refuseUnknownOption(), which does not know the help and
 * version options.
 */
#include "morva/CommandLine.h"

#include "vesk/foundation/Version.h"

#include <QtGlobal>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace morva::commandline {

namespace {

constexpr std::string_view kEndOfOptions = "--";

// A lone "-" and an empty argument are not options, so fileArguments() keeps them as file names.
bool isOption(std::string_view argument) {
    return argument.size() > 1 && argument.front() == '-';
}

// The options the toolkit takes out of the command line itself (it also reads them with two dashes).
constexpr std::array<std::string_view, 16> kToolkitOptionsWithValue = {"-platform",
                                                                       "-platformpluginpath",
                                                                       "-platformtheme",
                                                                       "-plugin",
                                                                       "-qwindowgeometry",
                                                                       "-geometry",
                                                                       "-qwindowicon",
                                                                       "-icon",
                                                                       "-qwindowtitle",
                                                                       "-title",
                                                                       "-session",
                                                                       "-display",
                                                                       "-name",
                                                                       "-style",
                                                                       "-stylesheet",
                                                                       "-visual"};
constexpr std::array<std::string_view, 6> kToolkitFlags = {"-reverse", "-widgetcount", "-nograb",
                                                           "-dograb",  "-sync",        "-testability"};
// These carry their value in the same argument: "-style=x" uses up one argument where "-style x"
// uses two.
constexpr std::array<std::string_view, 3> kToolkitOptionsJoined = {
    "-qmljsdebugger=", "-style=", "-stylesheet="};

// Takes off one dash at most, so "--style" and "-style" compare equal.
std::string_view singleDashed(std::string_view argument) {
    if (argument.starts_with("--")) argument.remove_prefix(1);
    return argument;
}

bool takesValue(std::string_view argument) {
    for (std::string_view option : kToolkitOptionsWithValue)
        if (singleDashed(argument) == option) return true;
    return false;
}

bool isToolkitFlag(std::string_view argument) {
    argument = singleDashed(argument);
    for (std::string_view flag : kToolkitFlags)
        if (argument == flag) return true;
    for (std::string_view option : kToolkitOptionsJoined)
        if (argument.starts_with(option)) return true;
    return false;
}

// The value given to one of the toolkit's options, or nothing.
const char* toolkitOptionValue(int argc, char** argv, std::string_view option) {
    // Stops one short of the end, so an option given last, without a value, counts as not given.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == kEndOfOptions) break;
        if (singleDashed(argument) == option) return argv[i + 1];
    }
    return nullptr;
}

bool isSet(const char* value) {
    return value && *value;
}

// Platforms other than the desktop's window systems (offscreen, vnc, eglfs ...) need no display.
bool needsDisplay(std::string_view platforms) {
    if (platforms.empty()) return true;
    // Entries are parted by ";" and an entry's own settings follow ":". One entry that needs no
    // display settles it: "xcb;offscreen" gives false, "wayland;xcb" gives true.
    while (!platforms.empty()) {
        const size_t end = platforms.find(';');
        std::string_view platform = platforms.substr(0, end);
        platform = platform.substr(0, platform.find(':'));
        if (platform != "xcb" && !platform.starts_with("wayland")) return false;
        platforms = end == std::string_view::npos ? std::string_view() : platforms.substr(end + 1);
    }
    return true;
}

bool waylandSocketExists() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    // wayland-0 is the name Wayland clients try when WAYLAND_DISPLAY is not set. With the error
    // code, a folder that cannot be looked into counts as no socket instead of throwing.
    return isSet(runtime) && std::filesystem::exists(std::filesystem::path(runtime) / "wayland-0", ec);
}

QtMessageHandler g_handlerBeforeDisplay = nullptr;

void messageBeforeDisplay(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Comes before the category test below, which would drop a fatal message from qt.qpa. While
    // this handler is installed, every fatal message is told as a display failure, so
    // displayReached() has to follow soon after the connection.
    if (type == QtFatalMsg) {
        const char* display = std::getenv("DISPLAY");
        if (!isSet(display)) display = std::getenv("WAYLAND_DISPLAY");
        std::fprintf(stderr, "morva: the display \u201C%s\u201D cannot be reached, so no window can open.\n",
                     display ? display : "");
        // _Exit need not flush streams, hence this first. Returning from a fatal message instead
        // would let Qt abort.
        std::fflush(stderr);
        std::_Exit(1);
    }
    // What the toolkit says about its window system while it looks for one is not the user's.
    if (context.category && std::string_view(context.category).starts_with("qt.qpa")) return;
    if (g_handlerBeforeDisplay) g_handlerBeforeDisplay(type, context, message);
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
        // The first question found decides, even behind file names: "a.wav -v -h" prints the
        // version.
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
        // Only the first "--" is dropped; a later one is a file name.
        if (!optionsEnded && argument == kEndOfOptions) {
            optionsEnded = true;
            continue;
        }
        // Steps over the option and its value: "-title x a.wav -- -b.wav" gives a.wav and -b.wav.
        if (!optionsEnded && takesValue(argument))
            ++i;
        else if (optionsEnded || !isOption(argument))
            files.emplace_back(argument);
    }
    return files;
}

bool refuseUnknownOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == kEndOfOptions) break;
        if (!isOption(argument) || isToolkitFlag(argument)) continue;
        // The value is skipped unjudged, so one that starts with "-" is not refused.
        if (takesValue(argument)) {
            ++i;
            continue;
        }
        std::fprintf(stderr,
                     "morva: unknown option \u201C%s\u201D (a file whose name starts with \u201C-\u201D "
                     "goes after \u201C--\u201D)\nTry \u201Cmorva --help\u201D.\n",
                     argv[i]);
        return true;
    }
    return false;
}

bool refuseWithoutDisplay(int argc, char** argv) {
    const char* platform = toolkitOptionValue(argc, argv, "-platform");
    // The option on the command line outranks the variable, as it does in Qt.
    if (!platform) platform = std::getenv("QT_QPA_PLATFORM");
    if (!needsDisplay(platform ? platform : "")) return false;
    // One of these is enough to go on. Whether the display answers is not tried here; that comes
    // out when the toolkit connects, under tellUnreachableDisplay().
    if (isSet(std::getenv("DISPLAY")) || isSet(std::getenv("WAYLAND_DISPLAY")) ||
        toolkitOptionValue(argc, argv, "-display") || waylandSocketExists())
        return false;
    std::fprintf(stderr, "morva: no display to open windows on (neither DISPLAY nor WAYLAND_DISPLAY is "
                         "set): start Morva from a desktop session.\n");
    return true;
}

// Call it once before displayReached(): a second call in between would save messageBeforeDisplay()
// as the earlier handler, and it would then call itself without end.
void tellUnreachableDisplay() {
    g_handlerBeforeDisplay = qInstallMessageHandler(messageBeforeDisplay);
}

void displayReached() {
    qInstallMessageHandler(g_handlerBeforeDisplay);
}

} // namespace morva::commandline

// The engine's small helpers: strings, files and temporary places, alerts on the main thread and
// decibel and time arithmetic. Stateless and callable from any thread, except where noted.
#pragma once

#include "vesk/foundation/Path.h"
#include "vesk/foundation/Types.h"
#include "vesk/foundation/optional.h"

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::utils {

namespace str {
// Byte-wise ASCII lower-casing.
std::string lowercase(std::string text);
// Fields between delimiters: empty fields between two delimiters stay, a trailing delimiter adds
// no empty field, an empty text gives none.
std::vector<std::string> split(const std::string& text, char delimiter);
// True when the bytes are well-formed UTF-8 sequences.
bool isValidUtf8(const std::string& text);
enum class LineBreaks { AsSpaces, Kept };
// A value from a file, a setting or another program as a message may show it: valid UTF-8, line
// breaks (unless kept) and tabs as spaces, other control and direction-changing characters as
// U+FFFD, and at most `characters` characters, the middle given up for "…" so that a path keeps
// its start and its name. Costs time in proportion to what it keeps, however long the value.
std::string excerpt(std::string_view value, size_t characters = 80,
                    LineBreaks lineBreaks = LineBreaks::AsSpaces);
// The last component of a path as a message names a file: an excerpt in curly quotes.
std::string quotedName(const Path& path);
// Letters and digits picked at random: a part of a new file's name that no one else chose.
std::string randomName(size_t length);
} // namespace str

namespace fs {
// The lower-cased text after the last dot of the last component; "" when there is none.
std::string pathExtension(const Path& path);
bool pathExists(const Path& path);
bool isDirectory(const Path& path);
// Every item below a directory that is not itself a directory, depth first; empty otherwise.
std::vector<Path> enumerateDirectoryAtPath(const Path& path);
// Creates the directory and missing parents; an existing directory counts as success.
bool createDir(const Path& path);
// Copies a file or directory tree, replacing what is at destination only once the copy stands.
// Refuses (false) a destination equal to, inside or enclosing the source. A destination that is a
// symbolic link is replaced as the link; what it points to is never touched.
bool copyItemAtPath(const Path& source, const Path& destination);
// Removes a file or a whole directory tree.
bool deleteItemAtPath(const Path& path);
// A resource shipped beside the program (<program directory>/resources/<name>), or an empty path.
Path bundlePathForFilename(const std::string& filename);

// The process's private scratch directory (mode 0700, made with mkdtemp under $TMPDIR or /tmp on
// first use); an empty path when none can be made.
Path temporaryDirectory();
// Whether the path lies inside the private scratch directory (temporary bundles do).
bool isTemporaryPath(const Path& path);
// A fresh, unused name inside the private directory with the extension; nothing is created.
// An empty path when there is no private directory.
Path tempFilePathWithFileExtension(const std::string& extension);
// An anonymous read-write scratch file that vanishes when closed; nullptr when none can be made.
FILE* createTempfile();
void destroyTempfile(FILE* file);
} // namespace fs

namespace os {
// Shows an alert with a message, an informative text and one "OK" button, and returns when it is
// dismissed (the application's may instead keep it for one alert listing those that came while
// another was up, and return at once). Runs on the main thread; installed by the application, the
// default writes the alert to stderr and returns at once.
using AlertPresenter = std::function<void(const std::string& message, const std::string& informativeText)>;
// An empty function puts the default back.
void setAlertPresenter(AlertPresenter presenter);

// On the main thread runs the presenter directly; from any other thread runs it on the main
// queue and waits, so it must not be called from work the main thread is waiting for.
void messageBox(const std::string& message, const std::string& informativeText);
// Queues the alert on the main queue and returns at once.
void messageBox_async(const std::string& message, const std::string& informativeText);
// Queues an alert describing the error, with the support address to write to; returns at once.
void displayError(const pxo::Error& error);
bool isMainThread();
} // namespace os

namespace math {
struct TimeInfo {
    double seconds = 0; // the part below one minute
    Int64 minutes = 0;
    Int64 hours = 0;
};

float decibelToLinear(float decibel);
// No floor: 0 gives negative infinity.
float linearToDecibel(float factor);
// Position of a level on a meter of the given length whose 0 is at floorDecibel and whose end
// is at 0 dB; levels above 0 dB are full scale, levels below the floor 0.
float linearProjectDecibelOnPointOnRay(float levelDecibel, float length, float floorDecibel);
TimeInfo timeInfoFromSeconds(double seconds);
} // namespace math

} // namespace vesk::utils

// What the plug-in scanner (CatalogueScanner.cpp) and the catalogue reading it (CatalogueReader.cpp)
// say to each other. The scanner reads its bundle folders on its standard input, one a line, each
// marked "+" (load and describe its effects) or "=" (load only, so that plug-ins are known as lilv
// knows them), and tells each step on its report pipe, one line per message, the fields split by
// tabs. Every message about a bundle names it by its place in that list, so the reader knows which
// bundle the scanner was in when it died or fell silent. Folders, names and makers are escaped, so
// any byte but the zero passes.
#pragma once

#include "platform/plugins/PluginWorld.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace plugins {

// The scanner's report pipe, where it finds it open.
inline constexpr int kScanReportDescriptor = 3;
inline constexpr char kDescribeMark = '+';
inline constexpr char kLoadOnlyMark = '=';

enum class ScanStep {
    Reading,    // about to load the bundle's manifest (and run its dynamic manifest, if any); once
                // every manifest is read, about to read the LV2 extension descriptions it names
    Shared,     // every bundle's manifest and its extension descriptions read; about to load the data
                // they share (the descriptions, plug-in classes) together
    Loaded,     // every bundle loaded; no bundle named
    Describing, // about to describe the bundle's effects
    Effect,     // one of the bundle's effects
    Described,  // the bundle's effects are all told
    Done,       // all is told: whatever ends the scanner after this is no bundle's doing
};

struct ScanMessage {
    ScanStep step = ScanStep::Loaded;
    size_t bundle = 0;
    PluginInfo effect; // for ScanStep::Effect; its bundle folder is not sent
};

// The message as one line, ending in a newline.
std::string encodeScanMessage(const ScanMessage& message);
// A line without its newline; nothing for a line that is no message.
std::optional<ScanMessage> decodeScanMessage(std::string_view line);

// One line of the scanner's input, ending in a newline.
std::string encodeBundleLine(const std::string& folder, bool describe);
struct BundleLine {
    std::string folder;
    bool describe = false;
};
// A line without its newline; nothing for one that names no folder.
std::optional<BundleLine> decodeBundleLine(std::string_view line);

} // namespace plugins

// What the plug-in scanner (CatalogueScanner.cpp) and the catalogue reading it (CatalogueReader.cpp)
// say to each other. The scanner is given bundle folders as arguments, each marked "+" (load and
// describe its effects) or "=" (load only, so that plug-ins are known as lilv knows them), and
// tells each step on its report pipe, one line per message, the fields split by tabs. Every
// message names a bundle by its place among the arguments, so the reader knows which bundle the
// scanner was in when it died or fell silent.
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
    Reading,    // about to load the bundle's manifest (and run its dynamic manifest, if any)
    Loaded,     // every bundle loaded; no bundle named
    Describing, // about to describe the bundle's effects
    Effect,     // one of the bundle's effects
    Described,  // the bundle's effects are all told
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

} // namespace plugins

/*
 * Turns scan messages and bundle lines into single lines of text and back, keeping no state
 * between calls. Encoding writes the step's word, then tab-separated fields, with free text
 * escaped so that a raw tab or newline is only ever a separator. Decoding splits at the tabs first
 * and unescapes each text field afterwards; the other order would let an escaped tab split a
 * field. Encoders add the closing newline, while decoders expect it already removed and return
 * nothing for a malformed line.
 */
#include "platform/plugins/CatalogueMessages.h"

#include <array>
#include <charconv>
#include <vector>

namespace plugins {

namespace {

// Indexed by the value of ScanStep, in both directions, so the order here must match the enum's.
constexpr std::array<std::string_view, 7> kStepNames = {"reading", "shared",    "loaded", "describing",
                                                        "effect",  "described", "done"};

// Folder names and the plug-ins' own text may hold any byte: tabs and newlines must not split
// fields or lines, and other control characters are kept out of the report as well.
void appendEscaped(std::string& out, std::string_view text) {
    constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative, pass the test below as
        // control characters and index kHex out of range. As unsigned they go through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '%' || byte < 0x20 || byte == 0x7f) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        } else {
            out += c;
        }
    }
}

// Upper case only, which is all appendEscaped writes.
std::optional<int> hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

std::optional<std::string> unescaped(std::string_view field) {
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            text += field[i];
            continue;
        }
        // Both digits must lie inside the field: "%4" has size 2, and 0 + 2 >= 2 refuses it.
        if (i + 2 >= field.size()) return std::nullopt;
        const auto high = hexDigit(field[i + 1]), low = hexDigit(field[i + 2]);
        if (!high || !low) return std::nullopt;
        // "%09" gives 0 << 4 | 9 = 9, a tab again.
        text += static_cast<char>(*high << 4 | *low);
        i += 2;
    }
    return text;
}

// The whole field must be the number: an empty field, "12x" or a value too large for the type
// gives nothing.
template <typename Number> std::optional<Number> number(std::string_view field) {
    Number value{};
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
}

// The views point into the line, which must outlive them. Even an empty line yields one empty
// field, so fields[0] exists.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(
            line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// Encoder and decoder both ask this, so they agree on whether a bundle field follows the step.
bool namesBundle(ScanStep step) {
    return step != ScanStep::Shared && step != ScanStep::Loaded && step != ScanStep::Done;
}

} // namespace

std::string encodeScanMessage(const ScanMessage& message) {
    std::string line(kStepNames[static_cast<size_t>(message.step)]);
    // Field by field: GCC 12 at -O3 takes "\t" + std::to_string(...) for an overlapping copy.
    const auto field = [&line](long long value) {
        line += '\t';
        line += std::to_string(value);
    };
    if (namesBundle(message.step)) field(static_cast<long long>(message.bundle));
    if (message.step == ScanStep::Effect) {
        const PluginInfo& info = message.effect;
        // The order of these fields is the one decodeScanMessage reads by position.
        for (const std::string* text : {&info.uri, &info.name, &info.maker}) {
            line += '\t';
            appendEscaped(line, *text);
        }
        field(info.kind == PluginKind::MusicEffect ? 1 : 0);
        field(info.audioInputs);
        field(info.audioOutputs);
        field(info.requiredFeaturesProvided ? 1 : 0);
    }
    line += '\n';
    return line;
}

std::optional<ScanMessage> decodeScanMessage(std::string_view line) {
    const std::vector<std::string_view> fields = fieldsOf(line);
    ScanMessage message;
    size_t step = 0;
    while (step < kStepNames.size() && kStepNames[step] != fields[0])
        ++step;
    if (step == kStepNames.size()) return std::nullopt;
    message.step = static_cast<ScanStep>(step);
    // An effect has nine fields: step, bundle, three texts and four numbers.
    const size_t expected = !namesBundle(message.step) ? 1 : message.step == ScanStep::Effect ? 9 : 2;
    if (fields.size() != expected) return std::nullopt;
    if (!namesBundle(message.step)) return message;
    // Only the syntax is checked here; ScannerRun::heard compares the place with its list.
    const auto bundle = number<size_t>(fields[1]);
    if (!bundle) return std::nullopt;
    message.bundle = *bundle;
    if (message.step != ScanStep::Effect) return message;

    PluginInfo& info = message.effect;
    const auto uri = unescaped(fields[2]), name = unescaped(fields[3]), maker = unescaped(fields[4]);
    const auto kind = number<int>(fields[5]), inputs = number<int>(fields[6]),
               outputs = number<int>(fields[7]), usable = number<int>(fields[8]);
    // Name and maker may be empty, but not the URI.
    if (!uri || uri->empty() || !name || !maker || !kind || !inputs || !outputs || !usable || *inputs < 1 ||
        *outputs < 1)
        return std::nullopt;
    info.uri = *uri;
    info.name = *name;
    info.maker = *maker;
    info.kind = *kind ? PluginKind::MusicEffect : PluginKind::Effect;
    info.audioInputs = *inputs;
    info.audioOutputs = *outputs;
    info.requiredFeaturesProvided = *usable != 0;
    return message;
}

std::string encodeBundleLine(const std::string& folder, bool describe) {
    std::string line(1, describe ? kDescribeMark : kLoadOnlyMark);
    appendEscaped(line, folder);
    line += '\n';
    return line;
}

std::optional<BundleLine> decodeBundleLine(std::string_view line) {
    if (line.size() < 2 || (line[0] != kDescribeMark && line[0] != kLoadOnlyMark)) return std::nullopt;
    auto folder = unescaped(line.substr(1));
    // A path ends at its first zero byte, so a folder holding one, even written as "%00", is
    // refused.
    if (!folder || folder->empty() || folder->find('\0') != std::string::npos) return std::nullopt;
    return BundleLine{std::move(*folder), line[0] == kDescribeMark};
}

} // namespace plugins

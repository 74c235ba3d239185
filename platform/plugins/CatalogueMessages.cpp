#include "platform/plugins/CatalogueMessages.h"

#include <array>
#include <charconv>
#include <vector>

namespace plugins {

namespace {

constexpr std::array<std::string_view, 5> kStepNames = {"reading", "loaded", "describing", "effect",
                                                        "described"};

// Names and makers are the plug-ins' own text: tabs and newlines in them must not split fields.
void appendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '\t')
            out += "%09";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
}

std::optional<std::string> unescaped(std::string_view field) {
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '%') {
            text += field[i];
            continue;
        }
        const std::string_view code = field.substr(i + 1, 2);
        if (code == "25")
            text += '%';
        else if (code == "09")
            text += '\t';
        else if (code == "0A")
            text += '\n';
        else
            return std::nullopt;
        i += 2;
    }
    return text;
}

template <typename Number> std::optional<Number> number(std::string_view field) {
    Number value{};
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
}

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

} // namespace

std::string encodeScanMessage(const ScanMessage& message) {
    std::string line(kStepNames[static_cast<size_t>(message.step)]);
    // Field by field: GCC 12 at -O3 takes "\t" + std::to_string(...) for an overlapping copy.
    const auto field = [&line](long long value) {
        line += '\t';
        line += std::to_string(value);
    };
    if (message.step != ScanStep::Loaded) field(static_cast<long long>(message.bundle));
    if (message.step == ScanStep::Effect) {
        const PluginInfo& info = message.effect;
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
    const size_t expected = message.step == ScanStep::Loaded ? 1 : message.step == ScanStep::Effect ? 9 : 2;
    if (fields.size() != expected) return std::nullopt;
    if (message.step == ScanStep::Loaded) return message;
    const auto bundle = number<size_t>(fields[1]);
    if (!bundle) return std::nullopt;
    message.bundle = *bundle;
    if (message.step != ScanStep::Effect) return message;

    PluginInfo& info = message.effect;
    const auto uri = unescaped(fields[2]), name = unescaped(fields[3]), maker = unescaped(fields[4]);
    const auto kind = number<int>(fields[5]), inputs = number<int>(fields[6]),
               outputs = number<int>(fields[7]), usable = number<int>(fields[8]);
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

} // namespace plugins

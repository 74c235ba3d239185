/*
 * Turns a stream of values into XML property list text, held in one buffer that either grows until
 * it is handed back or is emptied into a file piece by piece. Keys, values and nested containers
 * pass through shared steps that first write any opening tag still waiting, then indent by the
 * number of open containers. Begin and end calls must therefore balance, and finish must come
 * last, since it adds the footer and writes out the rest. The atomic variant runs a callback
 * against such a writer and commits the replacement file only if every write succeeded.
 */
#include "platform/foundation/PropertyListWriter.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>

namespace foundation {

namespace {

constexpr size_t kOutputPiece = size_t{1} << 20;

// Base64 lines of data are indented by at most this many tabs and narrow by eight columns per tab.
constexpr size_t kDeepestDataIndent = 8;
// Counts tabs as eight columns: at depth 3 a line has 76 - 24 = 52 characters, which hold 39
// bytes. At the limit of eight tabs 12 characters remain, so the width never reaches zero.
constexpr size_t kWidestDataLine = 76;

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Text up to its first NUL, as a C string would carry it.
std::string_view untilNul(std::string_view text) {
    const auto nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

} // namespace

PropertyListWriter::PropertyListWriter() {
    m_text.assign(kXmlPropertyListHeader);
}

PropertyListWriter::PropertyListWriter(File& output) : PropertyListWriter() {
    m_output = &output;
    // The buffer is checked only before a line starts, so it can run past a piece by the last
    // element; the extra quarter absorbs that without reallocating in ordinary cases.
    m_text.reserve(kOutputPiece + kOutputPiece / 4);
}

// Without an output file this does nothing and the text accumulates. A short write counts as
// failure, and the failure sticks: later pieces are dropped unwritten, so memory stays bounded and
// nothing lands after a gap.
void PropertyListWriter::writeOutOnce(size_t atLeast) {
    if (!m_output || m_text.size() < atLeast) return;
    if (!m_outputFailed) {
        const ssize_t written = m_output->write(m_text.data(), m_text.size());
        m_outputFailed = written < 0 || static_cast<size_t>(written) != m_text.size();
    }
    m_text.clear();
}

void PropertyListWriter::indent(size_t depth) {
    m_text.append(depth, '\t');
}

void PropertyListWriter::openPendingContainer() {
    if (!m_pendingOpen) return;
    m_pendingOpen = false;
    // The pending container is already on the stack, so its own tag sits one level shallower than
    // the stack's size.
    indent(m_open.size() - 1);
    m_text.append(m_open.back() ? "<dict>\n" : "<array>\n");
}

void PropertyListWriter::startLine() {
    writeOutOnce(kOutputPiece);
    openPendingContainer();
    indent(m_open.size());
}

// Copies unescaped runs whole: for "a<b" it appends "a", then "&lt;", then the remaining "b".
void PropertyListWriter::escaped(std::string_view text) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '<' && c != '>' && c != '&') continue;
        m_text.append(text.substr(start, i - start));
        m_text.append(c == '<' ? "&lt;" : c == '>' ? "&gt;" : "&amp;");
        start = i + 1;
    }
    m_text.append(text.substr(start));
}

void PropertyListWriter::simpleElement(std::string_view open, std::string_view body, std::string_view close) {
    startLine();
    m_text.append(open);
    m_text.append(body);
    m_text.append(close);
}

// A container's opening tag waits for its first member: an empty one is written as "<dict/>".
void PropertyListWriter::beginContainer(bool dictionary) {
    // Must precede the push, because it takes the waiting tag's kind and depth from the top of the
    // stack.
    openPendingContainer();
    m_open.push_back(dictionary);
    m_pendingOpen = true;
}

// Needs an open container. If the opening tag is still waiting, there were no members and the
// short form replaces both tags.
void PropertyListWriter::endContainer() {
    indent(m_open.size() - 1);
    if (m_pendingOpen)
        m_text.append(m_open.back() ? "<dict/>\n" : "<array/>\n");
    else
        m_text.append(m_open.back() ? "</dict>\n" : "</array>\n");
    m_pendingOpen = false;
    m_open.pop_back();
}

void PropertyListWriter::key(std::string_view name) {
    startLine();
    m_text.append("<key>");
    escaped(untilNul(name));
    m_text.append("</key>\n");
}

void PropertyListWriter::boolean(bool value) {
    simpleElement(value ? "<true/>" : "<false/>", "", "\n");
}

void PropertyListWriter::integer(int64_t value) {
    // The longest value, the minimum int64_t, takes 20 characters.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    simpleElement("<integer>", std::string_view(digits, static_cast<size_t>(end - digits)), "</integer>\n");
}

// Seventeen significant digits let any finite double read back exactly; 0.1 becomes
// 0.10000000000000001. Negative zero equals 0.0 and so loses its sign.
void PropertyListWriter::real(double value) {
    char digits[40];
    std::string_view body;
    if (std::isnan(value))
        body = "nan";
    else if (std::isinf(value))
        body = value > 0 ? "+infinity" : "-infinity";
    else if (value == 0.0)
        body = "0.0";
    else
        body = std::string_view(
            digits,
            static_cast<size_t>(
                std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 17).ptr -
                digits));
    simpleElement("<real>", body, "</real>\n");
}

void PropertyListWriter::string(std::string_view text) {
    startLine();
    m_text.append("<string>");
    escaped(untilNul(text));
    m_text.append("</string>\n");
}

void PropertyListWriter::data(const uint8_t* bytes, size_t count) {
    startLine();
    m_text.append("<data>\n");
    const size_t depth = m_open.size();
    const size_t tabs = std::min(depth, kDeepestDataIndent);
    // Rounded down to whole groups of three bytes, so "=" padding can occur only at the end of the
    // last line.
    const size_t bytesPerLine = (kWidestDataLine - 8 * tabs) / 4 * 3;
    for (size_t line = 0; line < count; line += bytesPerLine) {
        indent(tabs);
        const size_t end = std::min(count, line + bytesPerLine);
        for (size_t i = line; i < end; i += 3) {
            const uint32_t left = static_cast<uint32_t>(end - i);
            // Missing bytes count as zero bits: a lone 0x4D gives 0x4D0000, whose first two
            // indexes are 19 and 16, written as "TQ==".
            const uint32_t group = (uint32_t{bytes[i]} << 16) | (left > 1 ? uint32_t{bytes[i + 1]} << 8 : 0) |
                                   (left > 2 ? uint32_t{bytes[i + 2]} : 0);
            m_text.push_back(kBase64[(group >> 18) & 63]);
            m_text.push_back(kBase64[(group >> 12) & 63]);
            m_text.push_back(left > 1 ? kBase64[(group >> 6) & 63] : '=');
            m_text.push_back(left > 2 ? kBase64[group & 63] : '=');
        }
        m_text.push_back('\n');
    }
    indent(depth);
    m_text.append("</data>\n");
}

std::string PropertyListWriter::finish() {
    m_text.append(kXmlPropertyListFooter);
    // A threshold of zero writes out whatever is left, so a writer with a file returns an empty
    // string and one without returns the whole list.
    writeOutOnce(0);
    std::string text = std::move(m_text);
    m_text.assign(kXmlPropertyListHeader);
    m_open.clear();
    m_pendingOpen = false;
    return text;
}

bool writePropertyListAtomically(const std::function<void(PropertyListWriter&)>& write,
                                 const std::string& path, std::string* error, Links links) {
    Replacement replacement;
    if (!replacement.begin(path, links, error)) return false;
    PropertyListWriter writer(replacement.file());
    write(writer);
    (void)writer.finish();
    // Checked after finish, which writes the last piece; a failed write skips the commit.
    if (!writer.outputFailed() && replacement.commit()) return true;
    if (error) *error = "cannot write " + path + ": " + std::strerror(errno != 0 ? errno : EIO);
    replacement.discard();
    return false;
}

} // namespace foundation

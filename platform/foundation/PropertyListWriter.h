// Writes XML property lists element by element, without building a value tree first, so that a
// list of hundreds of thousands of entries costs one pass over its text. The text is the same, byte
// for byte, as libplist's XML writer gives for the same values (tabs per nesting level, empty
// containers as "<dict/>", integers signed, reals like "%.17g" with libplist's special cases).
#pragma once

#include "platform/foundation/File.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// The text every XML list starts and ends with.
inline constexpr std::string_view kXmlPropertyListHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
    "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";
inline constexpr std::string_view kXmlPropertyListFooter = "</plist>\n";

// Calls must form one well-nested value: inside a dictionary every value follows its key().
// finish() closes the document and hands out its text; the writer then starts a new one.
class PropertyListWriter {
public:
    PropertyListWriter();
    // Writes the text to output in pieces of about a mebibyte as it grows, instead of holding it.
    explicit PropertyListWriter(File& output);

    void beginDictionary() { beginContainer(true); }
    void endDictionary() { endContainer(); }
    void beginArray() { beginContainer(false); }
    void endArray() { endContainer(); }
    void key(std::string_view name);

    void boolean(bool value);
    void integer(int64_t value);
    void real(double value);
    void string(std::string_view text);
    void data(const uint8_t* bytes, size_t count);

    // The whole document (empty when it went to an output); the writer starts over empty.
    std::string finish();
    // Whether every piece reached the output (errno tells why not).
    bool outputFailed() const { return m_outputFailed; }

private:
    void beginContainer(bool dictionary);
    void endContainer();
    void openPendingContainer();
    void startLine(); // opens a waiting container and indents the next element
    void simpleElement(std::string_view open, std::string_view body, std::string_view close);
    void indent(size_t depth);
    void escaped(std::string_view text);
    void writeOutOnce(size_t atLeast);

    std::string m_text;
    std::vector<bool> m_open;   // per open container: whether it is a dictionary
    bool m_pendingOpen = false; // the innermost container has not written its opening tag yet
    File* m_output = nullptr;
    bool m_outputFailed = false;
};

// Writes the list that `write` streams to a temporary file beside path and renames it over path,
// as writePropertyListAtomically does, never holding the whole text. False (with error) leaves
// path untouched.
bool writePropertyListAtomically(const std::function<void(PropertyListWriter&)>& write,
                                 const std::string& path, std::string* error = nullptr,
                                 Links links = Links::Follow);

} // namespace foundation

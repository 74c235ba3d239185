// Reads property lists, XML and binary, by walking them and reporting each value to a consumer,
// without building a value tree: a list of hundreds of thousands of entries costs one pass over
// its bytes. The value tree of PropertyList.h is one such consumer.
#pragma once

#include "platform/foundation/File.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace foundation {

// Receives a list's values in document order: a container opens, its members follow (in a
// dictionary every value right after its key) and it closes. Views handed to a call are valid
// only during it. Each call returns false to stop the read there; the consumer keeps its reason.
// A consumer serves one read at a time, on the thread that reads.
class PropertyListConsumer {
public:
    virtual ~PropertyListConsumer() = default;

    virtual bool beginDictionary() = 0;
    virtual bool endDictionary() = 0;
    virtual bool beginArray() = 0;
    virtual bool endArray() = 0;
    virtual bool key(std::string_view name) = 0;

    virtual bool boolean(bool value) = 0;
    virtual bool integer(int64_t value) = 0;
    virtual bool real(double value) = 0;
    virtual bool string(std::string_view text) = 0;
    virtual bool data(const uint8_t* bytes, size_t count) = 0;
    // Seconds since 2001-01-01. Nothing we store is a date, so by default it reads as that real.
    virtual bool date(double seconds) { return real(seconds); }
};

// Walks the XML or binary list at path, XML in pieces of about a mebibyte, with the bounds of
// PropertyList.h (nesting, objects, expansion). When the list is refused, returns false and sets
// error to a sentence saying why (as readPropertyList gives it); when the consumer stops the
// read, returns false and leaves error as it is. A FIFO or device at path is refused without
// waiting; with Links::Refuse so is a symbolic link.
bool readPropertyList(const std::string& path, PropertyListConsumer& consumer, std::string* error = nullptr,
                      Links links = Links::Follow);
// The same for a list in memory.
bool parsePropertyList(std::string_view bytes, PropertyListConsumer& consumer, std::string* error = nullptr);

namespace testing {
// Reads XML files in pieces of this many bytes (at least 16) instead of a mebibyte, so that tests
// reach every piece boundary with small lists; 0 restores the mebibyte. Set it while no read runs.
void setXmlPieceSize(size_t bytes);
} // namespace testing

} // namespace foundation

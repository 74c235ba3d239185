// The engine's value-or-error result. A value and an error are kept side by side: a result may
// hold a value, an error, neither (default-made) or both (a value assigned over a failure).
// Success is decided by whether a value is held.
#pragma once

#include <cassert>
#include <cstdint>
#include <new>
#include <source_location>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pxo {

class bad_optional_access : public std::logic_error {
public:
    explicit bad_optional_access(const std::string& what) : std::logic_error(what) {}
    ~bad_optional_access() override = default;
};

// Whose fault a failure is. It is decided where the failure is made, since only there is it known,
// and it decides how the user is told: a fault of the program is reported with its code, location
// and call stack; anything else says in words what happened and what the user can do about it.
enum class Cause : uint8_t {
    Program,      // the program's own fault
    File,         // the user's file: damaged, or of a kind or shape the program does not take
    Storage,      // the disk or folder: full, read-only, gone, not permitted
    OtherProcess, // another process holds what was needed
};

// A failure: its number, where it happened, a message and the call stack when it was made.
// Making one leaves a trace for developers in the engine's log, never a plain line on a terminal:
// whoever handles the failure tells the user. Copies leave none.
struct Error {
    int32_t code = 0;
    std::string context;
    std::string description;
    std::vector<std::string> callstack;
    Cause cause = Cause::Program;
    // For a cause outside the program, in words for the user: what happened and what to do. The
    // description stays the developer's.
    std::string happened;
    std::string advice;

    Error() = default;
    Error(const int32_t& code, const std::string& context, const std::string& description);

    // Marks the failure as caused outside the program, saying what happened and what to do.
    Error& because(Cause outside, std::string whatHappened, std::string whatToDo) & {
        cause = outside;
        happened = std::move(whatHappened);
        advice = std::move(whatToDo);
        return *this;
    }
    Error&& because(Cause outside, std::string whatHappened, std::string whatToDo) && {
        return std::move(because(outside, std::move(whatHappened), std::move(whatToDo)));
    }
    // Takes the cause and words of an inner failure this one wraps.
    Error& causedBy(const Error& inner) & { return because(inner.cause, inner.happened, inner.advice); }
    Error&& causedBy(const Error& inner) && { return std::move(causedBy(inner)); }
    bool causedOutsideProgram() const { return cause != Cause::Program; }

private:
    void recordCallstack();
};

// "<signature>\nFile: <file> Line: <line>\n", the context every engine error carries.
inline std::string errorContext(const char* signature, const char* file, int line) {
    return std::string(signature) + "\nFile: " + file + " Line: " + std::to_string(line) + "\n";
}
// The same context for the place `where` names (GCC's function_name() is __PRETTY_FUNCTION__'s text).
inline std::string errorContext(const std::source_location& where) {
    return errorContext(where.function_name(), where.file_name(), static_cast<int>(where.line()));
}

template <typename T> union storage_t {
    unsigned char dummy_;
    T value_;
    constexpr storage_t() noexcept : dummy_() {}
    ~storage_t() {}
};

template <typename T> class optional_base {
protected:
    bool init_ = false;
    storage_t<T> storage_;

    optional_base() = default;
    optional_base(const optional_base&) = delete;
    optional_base& operator=(const optional_base&) = delete;
    ~optional_base() {
        if (init_) storage_.value_.~T();
    }

    template <typename... Args> void construct(Args&&... args) {
        assert(!init_ && "!OptionalBase<T>::init_");
        ::new (static_cast<void*>(&storage_.value_)) T(std::forward<Args>(args)...);
        init_ = true;
    }
    void destroy() {
        if (init_) {
            storage_.value_.~T();
            init_ = false;
        }
    }
};

template <typename T> class [[nodiscard]] optional : private optional_base<T> {
    using base = optional_base<T>;
    using base::construct;
    using base::destroy;
    using base::init_;
    using base::storage_;

    Error error_;
    bool has_error_ = false;

public:
    optional() = default;
    optional(const T& value) { construct(value); }
    optional(T&& value) { construct(std::move(value)); }
    optional(const Error& error) : error_(error), has_error_(true) {}
    optional(const Error&& error) : error_(error), has_error_(true) {}

    optional(const optional& other) : error_(other.error_), has_error_(other.has_error_) {
        if (other.init_) construct(other.storage_.value_);
    }
    // The error is copied, not moved: a moved-from failure still describes itself.
    optional(optional&& other) : error_(other.error_), has_error_(other.has_error_) {
        if (other.init_) construct(std::move(other.storage_.value_));
    }

    optional& operator=(const optional& other) {
        copyErrorFrom(other);
        assignValue(other, other.storage_.value_);
        return *this;
    }
    optional& operator=(optional&& other) {
        copyErrorFrom(other);
        assignValue(other, std::move(other.storage_.value_));
        return *this;
    }
    optional& operator=(const T& value) {
        if (init_)
            storage_.value_ = value;
        else
            construct(value);
        return *this;
    }
    optional& operator=(T&& value) {
        if (init_)
            storage_.value_ = std::move(value);
        else
            construct(std::move(value));
        return *this;
    }

    ~optional() = default;

    explicit operator bool() const { return init_; }
    bool has_value() const { return init_; }
    bool has_error() const { return has_error_; }

    T& value() & {
        requireValue();
        return storage_.value_;
    }
    const T& value() const& {
        requireValue();
        return storage_.value_;
    }
    T&& value() && {
        requireValue();
        return std::move(storage_.value_);
    }

    template <typename U> T value_or(U&& fallback) const& {
        return init_ ? storage_.value_ : T(std::forward<U>(fallback));
    }
    template <typename U> T value_or(U&& fallback) && {
        return init_ ? std::move(storage_.value_) : T(std::forward<U>(fallback));
    }

    Error error_or(const int32_t& code, const std::string& context, const std::string& description) const {
        return has_error_ ? error_ : Error(code, context, description);
    }
    // The held error, or a default-made one; for callers that already know the result failed.
    const Error& error() const { return error_; }

private:
    void requireValue() const {
        if (!init_) throw bad_optional_access("bad optional access");
    }
    void copyErrorFrom(const optional& other) {
        has_error_ = other.has_error_;
        error_.code = other.error_.code;
        error_.context = other.error_.context;
        error_.description = other.error_.description;
        error_.cause = other.error_.cause;
        if (this != &other) {
            error_.callstack = other.error_.callstack;
            error_.happened = other.error_.happened;
            error_.advice = other.error_.advice;
        }
    }
    template <typename V> void assignValue(const optional& other, V&& value) {
        if (init_ && other.init_)
            storage_.value_ = std::forward<V>(value);
        else if (init_)
            destroy();
        else if (other.init_)
            construct(std::forward<V>(value));
    }
};

} // namespace pxo

template <typename T> using Result = pxo::optional<T>;
template <typename T> using Optional = pxo::optional<T>;

namespace vesk {
using status = pxo::optional<bool>;
}

// Makes a pxo::Error whose context names the calling function, file and line.
#define PXO_ERROR(code, description)                                                                         \
    ::pxo::Error((code), ::pxo::errorContext(__PRETTY_FUNCTION__, __FILE__, __LINE__), (description))

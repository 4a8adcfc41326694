#pragma once
// The exception classes. Every error the system raises derives from Exception
// and carries its message.

#include <stdexcept>
#include <string>
#include <string_view>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message), message_(message) {}

    const char* what() const noexcept override { return message_.c_str(); }

    // Puts before (typically the file being read) in front of the message
    // and after behind it, and makes the whole message one line (SingleLine).
    // Used where an error leaves a reader, so that it keeps its class and
    // gains the file's name.
    void AddContext(const std::string& before, const std::string& after = "");

private:
    std::string message_;
};

// File content that is not what its reader expects: a damaged or foreign file.
class EInvalidData : public Exception {
public:
    using Exception::Exception;
};

// Work stopped on request, not a failure: the run is ending (a signal came).
// Code that reports failures lets it pass to whoever asked for the stop.
class ECancelled : public Exception {
public:
    using Exception::Exception;
};

// A failed internal check: "<message> (<file>, line <n>)".
class EAssertionFailed : public Exception {
public:
    EAssertionFailed(const std::string& message, const char* file, int line);
};

// A stream that ended before a value could be read.
class EReadError : public EInvalidData {
public:
    EReadError() : EInvalidData("Stream read error") {}
};

// Names the file in an error that leaves its reader, keeping the error's
// class: a data error (EInvalidData) becomes
// "Invalid <kind> file "<name>"<where>: <message>", any other error
// "Cannot load <kind> file "<name>"<where>: <message>"; a stream read error
// also says that the file ends early. The result is one line (SingleLine).
void NameFileInError(Exception& error, const std::string& kind, const std::string& fileName,
                     const std::string& where = "");

// The text on one line and printable, for a message (PrintableText): a line
// break becomes a blank, other controls and invalid UTF-8 visible escapes.
std::string SingleLine(std::string_view text);

// text in double quotes for a message, printable (PrintableText), cut to at
// most maxLength bytes (marked with "...") so that a long field of a damaged
// file cannot flood it.
std::string QuotedExcerpt(std::string_view text, std::size_t maxLength = 40);

// Raises EAssertionFailed with "Assertion failure (file, line n)" unless condition holds.
#define VELDT_ASSERT(condition)                                                            \
    do {                                                                                   \
        if (!(condition)) throw EAssertionFailed("Assertion failure", __FILE__, __LINE__); \
    } while (false)

// The same with a message of the check's own in place of "Assertion failure".
#define VELDT_ASSERT_MSG(condition, message)                                     \
    do {                                                                         \
        if (!(condition)) throw EAssertionFailed((message), __FILE__, __LINE__); \
    } while (false)

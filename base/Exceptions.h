#pragma once
// The exception classes. Every error the system raises derives from Exception
// and carries its message.

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// A failed internal check: "<message> (<file>, line <n>)".
class EAssertionFailed : public Exception {
public:
    EAssertionFailed(const std::string& message, const char* file, int line);
};

// A stream that ended before a value could be read.
class EReadError : public Exception {
public:
    EReadError() : Exception("Stream read error") {}
};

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

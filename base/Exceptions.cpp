#include "base/Exceptions.h"

#include <filesystem>

namespace {

std::string FormatAssertion(const std::string& message, const char* file, int line) {
    const std::string name = std::filesystem::path(file).filename().string();
    return message + " (" + name + ", line " + std::to_string(line) + ")";
}

}  // namespace

EAssertionFailed::EAssertionFailed(const std::string& message, const char* file, int line)
    : Exception(FormatAssertion(message, file, line)) {}

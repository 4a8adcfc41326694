#include "base/Exceptions.h"

#include <filesystem>

namespace {

std::string FormatAssertion(const std::string& message, const char* file, int line) {
    const std::string name = std::filesystem::path(file).filename().string();
    return message + " (" + name + ", line " + std::to_string(line) + ")";
}

bool IsControl(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code < 0x20 || code == 0x7F;
}

}  // namespace

void Exception::AddContext(const std::string& before, const std::string& after) {
    message_ = SingleLine(before + message_ + after);
}

EAssertionFailed::EAssertionFailed(const std::string& message, const char* file, int line)
    : Exception(FormatAssertion(message, file, line)) {}

void NameFileInError(Exception& error, const std::string& kind, const std::string& fileName,
                     const std::string& where) {
    const bool invalid = dynamic_cast<const EInvalidData*>(&error) != nullptr;
    const std::string context =
        (invalid ? "Invalid " : "Cannot load ") + kind + " file \"" + fileName + "\"" + where + ": ";
    if (dynamic_cast<const EReadError*>(&error)) error.AddContext(context + "the file ends early (", ")");
    else error.AddContext(context);
}

std::string SingleLine(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        line += IsControl(text[i]) ? ' ' : text[i];
    }
    return line;
}

std::string QuotedExcerpt(std::string_view text, std::size_t maxLength) {
    if (text.size() <= maxLength) return "\"" + std::string(text) + "\"";
    return "\"" + std::string(text.substr(0, maxLength)) + "...\"";
}

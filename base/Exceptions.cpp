/*
 * Builds the wording of error messages: where an assertion failed, which file could not be loaded,
 * and short quotes of bad input.
 */
#include "base/Exceptions.h"

#include <filesystem>

#include "base/PrintableText.h"

namespace {

std::string FormatAssertion(const std::string& message, const char* file, int line) {
    const std::string name = std::filesystem::path(file).filename().string();
    return message + " (" + name + ", line " + std::to_string(line) + ")";
}

}  // namespace

// Wraps the message as it stands, so with repeated calls the latest context is outermost.
void Exception::AddContext(const std::string& before, const std::string& after) {
    message_ = SingleLine(before + message_ + after);
}

EAssertionFailed::EAssertionFailed(const std::string& message, const char* file, int line)
    : Exception(FormatAssertion(message, file, line)) {}

void NameFileInError(Exception& error, const std::string& kind, const std::string& fileName,
                     const std::string& where) {
    // The error's run-time type picks the wording, so callers may pass it as a plain Exception.
    const bool invalid = dynamic_cast<const EInvalidData*>(&error) != nullptr;
    const std::string context =
        (invalid ? "Invalid " : "Cannot load ") + kind + " file \"" + fileName + "\"" + where + ": ";
    if (dynamic_cast<const EReadError*>(&error)) error.AddContext(context + "the file ends early (", ")");
    else error.AddContext(context);
}

std::string SingleLine(std::string_view text) { return PrintableText(text); }

std::string QuotedExcerpt(std::string_view text, std::size_t maxLength) {
    if (text.size() <= maxLength) return "\"" + PrintableText(text) + "\"";
    // Cut before a character that the cut would split, not inside it.
    std::size_t cut = maxLength;
    // UTF-8 continuation bytes have the form 10xxxxxx, at most three per character. With maxLength
    // 4, "abcé" plus more text has the second byte of "é" at index 4, so the cut moves to 3.
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back) --cut;
    // Still inside a continuation run: the text is not valid UTF-8, so it is cut at the full
    // length.
    if ((static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) cut = maxLength;
    return "\"" + PrintableText(text.substr(0, cut)) + "...\"";
}

/*
 * Parses text in three separate steps: bytes to a line, a line to fields, and text to an integer.
 * The end of the stream comes back as an empty optional, while a line over the limit or a
 * malformed number throws. The splitter rejects nothing and makes fields of whatever it is given.
 */
#include "base/TextReading.h"

#include <algorithm>
#include <limits>
#include <streambuf>

std::optional<std::string> ReadCrLfLine(std::istream& stream, std::size_t maxLength) {
    std::string line;
    // Taking bytes straight from the buffer bypasses the stream's own bookkeeping, so eofbit and
    // failbit are set by hand below.
    std::streambuf* buffer = stream.rdbuf();
    if (!stream.good() || buffer == nullptr) {
        stream.setstate(std::ios::failbit);
        return std::nullopt;
    }
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            stream.setstate(std::ios::eofbit | std::ios::failbit);
            return std::nullopt;
        }
        if (c == '\n' && !line.empty() && line.back() == '\r') {
            line.pop_back();
            return line;
        }
        // The line's final CR is held until the LF after it shows whether it ends the line.
        if (line.size() >= maxLength && !(line.size() == maxLength && c == '\r')) {
            // With maxLength 3, "abc" CR LF passes: the CR is held as a fourth byte and dropped at
            // the LF. Any other byte after that CR ends up here.
            throw EInvalidData("Line longer than " + std::to_string(maxLength) + " bytes");
        }
        line.push_back(static_cast<char>(c));
    }
}

namespace {

bool IsBlankOrControl(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

}  // namespace

std::vector<std::string> SplitCommaText(const std::string& line) {
    // Everything from a NUL on is not part of the text.
    const std::size_t end = std::min(line.find('\0'), line.size());
    std::vector<std::string> fields;
    std::size_t p = 0;
    while (p < end && IsBlankOrControl(line[p])) ++p;
    while (p < end) {
        std::string field;
        if (line[p] == '"') {
            ++p;
            while (p < end) {
                if (line[p] == '"') {
                    if (p + 1 < end && line[p + 1] == '"') {
                        field.push_back('"');
                        p += 2;
                        continue;
                    }
                    ++p;  // the closing quote
                    break;
                }
                field.push_back(line[p++]);
            }
        } else {
            // An unquoted field may be empty: in "a,,b" the scan stops at once on the second
            // comma.
            const std::size_t first = p;
            while (p < end && !IsBlankOrControl(line[p]) && line[p] != ',') ++p;
            field.assign(line, first, p - first);
        }
        fields.push_back(std::move(field));
        while (p < end && IsBlankOrControl(line[p])) ++p;
        if (p < end && line[p] == ',') {
            // The outer loop stops at the end of the text, so the empty field after a last comma
            // is added here: "a," gives "a" and "".
            if (p + 1 == end) fields.emplace_back();
            ++p;
            while (p < end && IsBlankOrControl(line[p])) ++p;
        }
    }
    return fields;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int32_t StrToInt(const std::string& text) {
    const auto fail = [&text]() { return EConvertError("'" + text + "' is not a valid integer value"); };
    std::size_t p = 0;
    while (p < text.size() && text[p] == ' ') ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    bool hex = false;
    if (p < text.size() && (text[p] == '$' || text[p] == 'x' || text[p] == 'X')) {
        hex = true;
        ++p;
    } else if (p + 1 < text.size() && text[p] == '0' && (text[p + 1] == 'x' || text[p + 1] == 'X')) {
        hex = true;
        p += 2;
    }
    // A sign or prefix without digits, such as "-" or "$", fails here.
    if (p == text.size()) throw fail();
    uint64_t value = 0;
    const uint64_t limit = hex ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    for (; p < text.size(); ++p) {
        const int digit = hex ? HexDigit(text[p]) : (text[p] >= '0' && text[p] <= '9' ? text[p] - '0' : -1);
        if (digit < 0) throw fail();
        value = value * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        // Checking after each digit keeps value within 32 bits before the next multiplication, so
        // the 64-bit arithmetic cannot wrap however long the text is.
        if (value > limit) throw fail();
    }
    // Hexadecimal digits give a 32-bit pattern; the sign then negates it.
    const auto pattern = static_cast<uint32_t>(value);
    // "-2147483648" has the pattern 0x80000000, which unsigned negation leaves unchanged and the
    // cast turns into the lowest int32_t; "-$FFFFFFFF" gives 1.
    const uint32_t result = negative ? 0u - pattern : pattern;
    return static_cast<int32_t>(result);
}

#pragma once
// Reading text: lines ended by CR LF, comma-separated fields and integers
// written in decimal or hexadecimal.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "base/Exceptions.h"

// A text that is not a number: "'<text>' is not a valid integer value".
class EConvertError : public EInvalidData {
public:
    using EInvalidData::EInvalidData;
};

// Reads bytes up to and including the next CR LF and returns them without
// that CR LF. A lone CR or LF is part of the line. Returns nothing when the
// stream ends before a CR LF (the bytes read so far are then consumed). A line
// longer than maxLength bytes raises Exception "Line longer than <n> bytes",
// so that an endless stream without line ends cannot exhaust memory.
std::optional<std::string> ReadCrLfLine(std::istream& stream, std::size_t maxLength = SIZE_MAX);

// Splits a line into fields. Characters with codes 1 to 32 before, between
// and after fields are skipped; a comma, blanks, or a comma with blanks around
// it separate two fields; two commas in a row give an empty field between them
// and a comma at the very end one empty field after it. A field that begins
// with a double quote runs to the matching quote, with "" standing for one
// quote and commas and blanks kept; without its closing quote it runs to the
// end of the line. A NUL character ends the text.
std::vector<std::string> SplitCommaText(const std::string& line);

// Converts text to a 32-bit integer: optional leading blanks, an optional sign,
// then decimal digits, or hexadecimal digits after "$", "x" or "0x" (read as a
// 32-bit pattern, so $FFFFFFFF is -1); nothing may follow. Anything else, and a
// decimal value outside the 32-bit range, raises EConvertError.
int32_t StrToInt(const std::string& text);

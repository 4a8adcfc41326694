/*
 * Turns arbitrary bytes into valid UTF-8 that stays on one line. The text is decoded one character
 * at a time, and each is copied, turned into a blank or written as an escape.
 */
#include "base/PrintableText.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at text[i] and the character it
// encodes; 0 when the bytes there are not one (overlong forms, surrogates
// and characters past U+10FFFF included).
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& character) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        character = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // Leads C0 and C1 are left out, as they could only start overlong forms. The length bits
        // are masked off and the rest begins the character.
        length = 2;
        character = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        character = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        character = lead & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return 0;
        character = (character << 6) | (byte(k) & 0x3F);
    }
    // E2 82 AC gives 0x2, 0x82, then 0x20AC and passes. E0 80 80 gives 0, below the minimum 0x800,
    // and is refused as overlong; ED A0 80 gives the surrogate 0xD800.
    if (character < minimum || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) return 0;
    return length;
}

// Line and paragraph separators, and the marks, embeddings, overrides and isolates that change the
// direction in which text is shown.
bool TurnsTheLine(char32_t c) {
    return c == 0x2028 || c == 0x2029 || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool BreaksTheLine(char32_t c) { return c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f'; }

void AppendEscape(std::string& out, const char* format, unsigned value) {
    // Enough for the longest escape, a backslash, u and four digits plus the final null: 7 bytes.
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

}  // namespace

std::string PrintableText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(text, i, c);
        if (length == 0) {
            // Only one byte is consumed, so decoding resumes at the next and a valid character
            // after a broken sequence survives.
            AppendEscape(out, "\\x%02X", static_cast<unsigned char>(text[i]));
            ++i;
            continue;
        }
        if (BreaksTheLine(c)) {
            out += ' ';
            // A CR LF pair gives one blank, not two.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c < 0x20 || c == 0x7F) {
            AppendEscape(out, "\\x%02X", static_cast<unsigned>(c));
        } else if ((c >= 0x80 && c <= 0x9F) || TurnsTheLine(c)) {
            AppendEscape(out, "\\u%04X", static_cast<unsigned>(c));
        } else {
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

#pragma once
// Outside text (file names, names read from model files, option values) made
// safe to print: whatever it holds, the result is valid UTF-8 on one line
// without a character a terminal would act on.

#include <string>
#include <string_view>

// text with every character a terminal could act on made visible:
// - a line break or tab (LF, CR, a CR LF pair, TAB, VT, FF) becomes one blank;
// - every other C0 control and DEL becomes "\xHH" (ESC is "\x1B");
// - C1 controls (U+0080 to U+009F) and the characters that turn or break the
//   line's direction (U+2028, U+2029, U+200E, U+200F, U+202A to U+202E,
//   U+2066 to U+2069) become "\uHHHH";
// - every byte that is not part of valid UTF-8 (a lone 0x9B among them)
//   becomes "\xHH".
// Everything else, UTF-8 letters included, is kept as it is.
std::string PrintableText(std::string_view text);

#include <gtest/gtest.h>

#include <string>

#include "base/Exceptions.h"
#include "base/PrintableText.h"

// Every character a terminal could act on comes out visible, whatever the
// text's source; printable text, UTF-8 letters included, is kept as it is.
TEST(PrintableText, MakesControlsAndInvalidUtf8Visible) {
    struct Case {
        const char* what;
        std::string text;
        std::string printable;
    };
    const Case cases[] = {
        {"plain", "waste.md2", "waste.md2"},
        {"UTF-8 letters and a backslash", "Gr\xC3\xA4s \xE2\x82\xAC \\x41", "Gr\xC3\xA4s \xE2\x82\xAC \\x41"},
        {"ESC starting a colour", "a\x1B[31mred", "a\\x1B[31mred"},
        {"BEL", "ding\x07", "ding\\x07"},
        {"NUL and DEL", std::string("a\0b\x7F", 4), "a\\x00b\\x7F"},
        {"LF", "line\nnext", "line next"},
        {"CR", "over\rwrite", "over write"},
        {"CR LF, one blank", "a\r\nb", "a b"},
        {"TAB, VT and FF", "a\tb\vc\fd", "a b c d"},
        {"U+009B, the C1 CSI", "x\xC2\x9B" "2J", "x\\u009B2J"},
        {"U+0085, next line", "x\xC2\x85y", "x\\u0085y"},
        {"a raw 0x9B byte", "x\x9B" "2J", "x\\x9B2J"},
        {"a lone continuation byte", "\x80", "\\x80"},
        {"an overlong slash", "\xC0\xAF", "\\xC0\\xAF"},
        {"a surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"a sequence cut at the end", "ok\xE2\x82", "ok\\xE2\\x82"},
        {"a right-to-left override", "abc\xE2\x80\xAE" "fdp.exe", "abc\\u202Efdp.exe"},
        {"a line separator", "a\xE2\x80\xA8" "b", "a\\u2028b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintableText(c.text), c.printable) << c.what;
        // Printable text stays as it is.
        EXPECT_EQ(PrintableText(c.printable), c.printable) << c.what;
    }
}

// The message helpers go through it: a name from a file that holds controls
// reaches a message only as printable text, and an excerpt is cut between
// characters, not inside one.
TEST(PrintableText, MessagesUseIt) {
    EXPECT_EQ(SingleLine("bad\x1B]0;title\x07name\r\n"), "bad\\x1B]0;title\\x07name ");
    EXPECT_EQ(QuotedExcerpt("skin\xC2\x9B.pcx"), "\"skin\\u009B.pcx\"");
    EXPECT_EQ(QuotedExcerpt("ab\xC3\xA4" "cd", 3), "\"ab...\"");
    EXPECT_EQ(QuotedExcerpt("a\x9B" "bcd", 2), "\"a\\x9B...\"");

    Exception error("cannot read");
    NameFileInError(error, "MD2", "/tmp/\x1B[2Jx.md2");
    EXPECT_EQ(std::string(error.what()), "Cannot load MD2 file \"/tmp/\\x1B[2Jx.md2\": cannot read");
}

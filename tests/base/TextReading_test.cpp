/*
 * Checks three steps of reading text: ReadCrLfLine takes a line from a stream, SplitCommaText cuts
 * a line into fields, and StrToInt turns a text into a 32-bit integer. Each is tested alone on
 * strings made here. The end of the input is an ordinary false result of the line reader, whereas
 * an overlong line or a text that is no integer throws, with a message the tests compare in full.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/TextReading.h"

TEST(ReadCrLfLine, OnlyCrLfEndsALine) {
    std::istringstream stream("AAF\r\na\rb\nc\r\r\n\r\nlast\r\ntail");
    std::vector<std::string> lines;
    while (auto line = ReadCrLfLine(stream)) lines.push_back(*line);
    // A lone CR or LF is part of the text. In "c\r\r\n" only the last CR belongs to the ending, so
    // the first one stays. The empty line is a result of its own and does not end the loop.
    const std::vector<std::string> expected = {"AAF", "a\rb\nc\r", "", "last"};
    EXPECT_EQ(lines, expected);
    // The unterminated "tail" gives no line, and nothing is read after it.
    EXPECT_FALSE(ReadCrLfLine(stream));
}

TEST(ReadCrLfLine, RefusesLinesLongerThanTheLimit) {
    struct Case {
        std::string text;
        bool accepted;
    };
    // The limit of 3 leaves out the CR LF. Four CRs and an LF are thus three bytes of text and an
    // ending, and "ab\r\r\n" also holds three. In "abc\rx" the CR turns out to be text, which
    // makes the line too long.
    const Case cases[] = {
        {"abc\r\n", true}, {"\r\r\r\r\n", true}, {"abcd\r\n", false}, {"abc\rx\r\n", false}, {"ab\r\r\n", true}};
    for (const Case& c : cases) {
        std::istringstream stream(c.text);
        if (c.accepted) {
            EXPECT_EQ(ReadCrLfLine(stream, 3), c.text.substr(0, c.text.size() - 2));
        } else {
            try {
                ReadCrLfLine(stream, 3);
                // Unlike FAIL, ADD_FAILURE does not leave the test, so the remaining cases still
                // run.
                ADD_FAILURE() << "accepted: " << c.text;
            } catch (const Exception& e) {
                EXPECT_STREQ(e.what(), "Line longer than 3 bytes");
            }
        }
    }
}

TEST(ReadCrLfLine, KeepsNulAndHighBytes) {
    // The length is given because the NUL would otherwise end the literal after "a".
    const std::string text("a\0b\xff\r\n", 6);
    std::istringstream stream(text);
    EXPECT_EQ(ReadCrLfLine(stream), std::string("a\0b\xff", 4));
}

// Outside quotes, blanks separate fields as commas do, and blanks around a comma add no field. A
// doubled quote inside quotes stands for one quote, and a closing quote ends its field, so "ab"cd
// gives two. A NUL ends the line.
TEST(SplitCommaText, FollowsTheCommaTextRules) {
    struct Case {
        std::string line;
        std::vector<std::string> fields;
    };
    // clang-format off
    const Case cases[] = {
        {"run,40,45", {"run", "40", "45"}},
        {"run 40 45", {"run", "40", "45"}},
        {"run, 40, 45", {"run", "40", "45"}},
        {"  \trun ,40 ,  45  ", {"run", "40", "45"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"a, ", {"a"}},  // the comma is not the line's last character
        {",a", {"", "a"}},
        {"", {}},
        {"   ", {}},
        {"\"big jump\",1,2", {"big jump", "1", "2"}},
        {"\"say \"\"hi\"\", ok\",3", {"say \"hi\", ok", "3"}},
        {"\"\",1", {"", "1"}},
        {"\"ab\"cd,1", {"ab", "cd", "1"}},
        {"\"unclosed, to the end", {"unclosed, to the end"}},
        {"\"", {""}},
        {std::string("a,b\0,c", 6), {"a", "b"}},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(SplitCommaText(c.line), c.fields) << "line: " << c.line;
}

TEST(StrToInt, ReadsDecimalAndHexadecimal) {
    struct Case {
        std::string text;
        int32_t value;
    };
    // Hexadecimal digits fill the 32 bits as a two's complement pattern, so $FFFFFFFF is -1, while
    // a decimal number must fit the signed range. The sign comes before the prefix. The lowest
    // value is written as a subtraction because 2147483648 does not fit an int.
    const Case cases[] = {
        {"0", 0},
        {"66", 66},
        {"  -12", -12},
        {"+7", 7},
        {"007", 7},
        {"$1F", 31},
        {"x1f", 31},
        {"X10", 16},
        {"0x10", 16},
        {"0X10", 16},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"$7FFFFFFF", 2147483647},
        {"$FFFFFFFF", -1},
        {"$80000000", -2147483647 - 1},
    };
    for (const Case& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << c.text;
}

// Leading blanks are accepted, but a leading tab or a trailing blank is not. A prefix or a sign
// needs digits after it, and $100000000 is refused because it needs 33 bits.
TEST(StrToInt, RejectsWhatIsNoIntegerWithTheText) {
    // clang-format off
    const std::string bad[] = {"", " ", "x", "$", "0x", "-", "12 ", "1.5", "1e3", "\t5", "5a",
                               "2147483648", "-2147483649", "$100000000", "--1", "+-1", "0x-1",
                               "1\x01", "99999999999999999999999"};
    // clang-format on
    for (const std::string& text : bad) {
        try {
            StrToInt(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + text + "' is not a valid integer value");
        }
    }
}

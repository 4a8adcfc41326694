#pragma once
// JSON output that cannot fail on the text it carries. Names in our outputs
// come from files and command lines as bytes, which need not be UTF-8; JSON
// text must be, so such bytes are replaced and the output says so.

#include <string>

#include <nlohmann/json.hpp>

// The member an object gains when a text in it was changed (see DumpJson).
inline constexpr const char* kInvalidUtf8ReplacedKey = "invalid_utf8_replaced";

// The JSON text of value, indented as nlohmann's dump (-1: compact). A string
// holding bytes that are not UTF-8 has them replaced by U+FFFD instead of the
// dump failing; an object value then gains "invalid_utf8_replaced": true, as
// its last member.
std::string DumpJson(const nlohmann::json& value, int indent);
std::string DumpJson(const nlohmann::ordered_json& value, int indent);

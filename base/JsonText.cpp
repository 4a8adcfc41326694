/*
 * Dumps strictly first and replaces bad bytes only after a type_error, so valid text costs one
 * dump and no copy.
 */
#include "base/JsonText.h"

namespace {

template <typename Json>
std::string Dump(const Json& value, int indent) {
    try {
        return value.dump(indent, ' ', false, Json::error_handler_t::strict);
    } catch (const typename Json::type_error&) {
        // Only a string that is not UTF-8 makes a dump fail.
    }
    // An array or a bare string has no member to carry the mark.
    if (!value.is_object()) return value.dump(indent, ' ', false, Json::error_handler_t::replace);
    // The caller's value stays unmarked.
    Json marked = value;
    marked[kInvalidUtf8ReplacedKey] = true;
    return marked.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string DumpJson(const nlohmann::json& value, int indent) { return Dump(value, indent); }
std::string DumpJson(const nlohmann::ordered_json& value, int indent) { return Dump(value, indent); }

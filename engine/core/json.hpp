// JSON text exactly as the page writes it (JSON.stringify): member order kept,
// numbers in JavaScript's shortest form, the same escapes. Stored projects and
// exported files go through here, so a record read and written back unchanged
// gives the same bytes. Include only where JSON values are handled: the
// library is heavy.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/value.hpp>

namespace cv {

namespace json = boost::json;

// Parses JSON text as JSON.parse reads it, numbers exactly; nullopt when it is
// not JSON. The document's memory comes from `sp` (a monotonic resource makes
// large documents quick to build and to free).
std::optional<json::value> parseJson(std::string_view text, json::storage_ptr sp = {});
// JSON.stringify: compact, or indented by `indent` spaces.
std::string stringify(const json::value& v, int indent = 0);
void stringifyTo(std::string& out, const json::value& v);
// One text as a JSON string literal, one number as JSON.stringify writes them
// (a number that is not finite as null).
void appendQuoted(std::string& out, std::string_view s);
void appendNumber(std::string& out, double d);
// A deep copy as writing and reading back JSON makes it: numbers that JSON
// can't hold become null.
json::value clone(const json::value& v);
// A text member of a JSON object text, if it has one.
std::optional<std::string> jsonMemberText(std::string_view objectJson, std::string_view key);
// What String(v) gives in the page, for values read from JSON.
std::string textOf(const json::value& v);

}  // namespace cv

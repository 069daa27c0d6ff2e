// A case's expected state: the members of its NAME.json held against the state document of
// the run. Only the members the file gives are compared; an object in it is compared member
// by member, anything else (an array, a string, a number) as a whole.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/runner/json_reader.h"

struct MemberDifference {
    std::string path;      // "readouts.vt.number"
    std::string expected;  // the value as JSON text
    std::string actual;    // as JSON text; "(none)" when the document lacks the member
};

std::vector<MemberDifference> state_differences(const JsonValue& expected, const JsonValue& actual);

// The expectation with each of its members given the value the document has, for an update;
// none when the document lacks one of them.
std::optional<JsonValue> updated_expectation(const JsonValue& expected, const JsonValue& actual);

// value as compact JSON text (objects in their member order).
std::string json_text(const JsonValue& value);
// value as a file: one member a line at the top level, a line break at the end.
std::string json_file_text(const JsonValue& value);

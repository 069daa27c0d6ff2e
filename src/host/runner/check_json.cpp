/*
 * Compares an expected JSON value with the one a run produced, and writes values back as text. The
 * walk goes down as long as both sides are objects and follows the expected members only; below
 * that, values must be equal as a whole. An update walks the same way but takes over the actual
 * values. Text is built by one recursive writer, used both for the messages and for rewritten
 * files.
 */
#include "host/runner/check_json.h"

#include <charconv>

#include "host/common/files/state_json.h"

namespace {

// Strict equality: arrays must agree in order and length, objects in their set of members but not
// in member order. An object inside an array is therefore compared with all its members, unlike
// one reached through objects alone.
bool same(const JsonValue& a, const JsonValue& b) {
    if (a.type != b.type) return false;
    switch (a.type) {
        case JsonValue::NUL:
            return true;
        case JsonValue::BOOL:
            return a.boolean == b.boolean;
        case JsonValue::NUMBER:
            // Integers beyond a double's 53 bits are compared exactly.
            return a.integral && b.integral ? a.number == b.number : a.real == b.real;
        case JsonValue::STRING:
            return a.text == b.text;
        case JsonValue::ARRAY:
            if (a.items.size() != b.items.size()) return false;
            for (std::size_t i = 0; i < a.items.size(); ++i) {
                if (!same(a.items[i], b.items[i])) return false;
            }
            return true;
        case JsonValue::OBJECT:
            if (a.members.size() != b.members.size()) return false;
            for (const auto& [name, value] : a.members) {
                const JsonValue* other = b.find(name);
                if (other == nullptr || !same(value, *other)) return false;
            }
            return true;
    }
    return false;
}

// path grows with each level, from "" to "readouts" to "readouts.vt". Members that only actual has
// are passed over, so expected {"a":1} against {"a":1,"b":2} gives no difference, and an empty
// expected object matches any object.
void differences(const std::string& path, const JsonValue& expected, const JsonValue& actual,
                 std::vector<MemberDifference>& out) {
    if (expected.type == JsonValue::OBJECT && actual.type == JsonValue::OBJECT) {
        for (const auto& [name, value] : expected.members) {
            const std::string at = path.empty() ? name : path + "." + name;
            const JsonValue* member = actual.find(name);
            if (member == nullptr) {
                out.push_back({at, json_text(value), "(none)"});
            } else {
                differences(at, value, *member, out);
            }
        }
        return;
    }
    if (!same(expected, actual)) out.push_back({path, json_text(expected), json_text(actual)});
}

void append_text(std::string& out, const JsonValue& value) {
    switch (value.type) {
        case JsonValue::NUL:
            out += "null";
            return;
        case JsonValue::BOOL:
            out += value.boolean ? "true" : "false";
            return;
        case JsonValue::NUMBER: {
            if (value.integral) {
                out += std::to_string(value.number);
                return;
            }
            // The shortest text that reads back as the same double.
            char digits[32];
            // The shortest form of a double takes at most 24 characters, so the buffer is large
            // enough and the error code need not be looked at.
            const auto end = std::to_chars(digits, digits + sizeof digits, value.real).ptr;
            out.append(digits, end);
            return;
        }
        case JsonValue::STRING:
            out += json_quote(value.text);
            return;
        case JsonValue::ARRAY:
            out += '[';
            for (std::size_t i = 0; i < value.items.size(); ++i) {
                if (i > 0) out += ", ";
                append_text(out, value.items[i]);
            }
            out += ']';
            return;
        case JsonValue::OBJECT:
            out += '{';
            for (std::size_t i = 0; i < value.members.size(); ++i) {
                if (i > 0) out += ", ";
                out += json_quote(value.members[i].first);
                out += ": ";
                append_text(out, value.members[i].second);
            }
            out += '}';
            return;
    }
}

}  // namespace

std::vector<MemberDifference> state_differences(const JsonValue& expected,
                                                const JsonValue& actual) {
    std::vector<MemberDifference> out;
    // The root has an empty path, so when either document is not an object, the one difference
    // reported has no path.
    differences("", expected, actual, out);
    return out;
}

// Objects keep the members and order of the expectation: {"a":1} updated from {"a":2,"b":3}
// becomes {"a":2}. A value that is not an object on both sides is replaced whole.
std::optional<JsonValue> updated_expectation(const JsonValue& expected, const JsonValue& actual) {
    if (expected.type != JsonValue::OBJECT || actual.type != JsonValue::OBJECT) return actual;
    JsonValue updated = expected;
    for (auto& [name, value] : updated.members) {
        const JsonValue* member = actual.find(name);
        // One missing member gives up the whole update through every level, so no half-updated
        // expectation comes back. The changes are made in a copy, and expected stays as it was.
        if (member == nullptr) return std::nullopt;
        auto inner = updated_expectation(value, *member);
        if (!inner.has_value()) return std::nullopt;
        value = std::move(*inner);
    }
    return updated;
}

std::string json_text(const JsonValue& value) {
    std::string out;
    append_text(out, value);
    return out;
}

std::string json_file_text(const JsonValue& value) {
    // An empty object or a value of another type has no members to put on lines and is written
    // compactly.
    if (value.type != JsonValue::OBJECT || value.members.empty()) return json_text(value) + "\n";
    std::string out = "{";
    for (std::size_t i = 0; i < value.members.size(); ++i) {
        // The separator goes before each member, so none trails after the last. Only the top level
        // is broken into lines; nested objects stay on one.
        out += i == 0 ? "\n  " : ",\n  ";
        out += json_quote(value.members[i].first);
        out += ": ";
        append_text(out, value.members[i].second);
    }
    out += "\n}\n";
    return out;
}

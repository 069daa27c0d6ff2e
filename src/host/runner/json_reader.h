// A small strict JSON reader for state documents (check's expectations, the tests): objects,
// arrays, strings (with every escape), numbers (integers also exactly), true, false and null.
// Anything else, or anything after the document but white space, is a failure; so a reader of
// a document also checks that it is well formed.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct JsonValue {
    enum Type { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } type = NUL;
    bool boolean = false;
    std::int64_t number = 0;  // when integral
    double real = 0;          // every number
    bool integral = false;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members;  // in document order

    // Special members defined below the class: the member list's element type needs JsonValue
    // complete, and some compilers instantiate what these use already inside it.
    JsonValue() = default;
    JsonValue(const JsonValue&);
    JsonValue(JsonValue&&) noexcept;
    JsonValue& operator=(const JsonValue&);
    JsonValue& operator=(JsonValue&&) noexcept;
    ~JsonValue();

    // The member called name, or null when there is none (or this is not an object).
    const JsonValue* find(std::string_view name) const;
    // The member at a path of names ("readouts", "vt", "unit"); null when any step is missing.
    const JsonValue* at(std::initializer_list<std::string_view> path) const;
};

inline JsonValue::JsonValue(const JsonValue&) = default;
inline JsonValue::JsonValue(JsonValue&&) noexcept = default;
inline JsonValue& JsonValue::operator=(const JsonValue&) = default;
inline JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;
inline JsonValue::~JsonValue() = default;

inline const JsonValue* JsonValue::find(std::string_view name) const {
    for (const auto& [key, value] : members) {
        if (key == name) return &value;
    }
    return nullptr;
}

inline const JsonValue* JsonValue::at(std::initializer_list<std::string_view> path) const {
    const JsonValue* v = this;
    for (const std::string_view name : path) {
        v = v->find(name);
        if (v == nullptr) return nullptr;
    }
    return v;
}

namespace json_detail {

class Reader {
   public:
    explicit Reader(std::string_view text) : s_(text) {}

    bool document(JsonValue& out) {
        if (!value(out, 0)) return false;
        space();
        return i_ == s_.size();
    }

   private:
    void space() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) {
            ++i_;
        }
    }
    bool take(char c) {
        space();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    bool word(std::string_view w) {
        if (s_.substr(i_, w.size()) != w) return false;
        i_ += w.size();
        return true;
    }
    static int hex(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    bool string(std::string& out) {
        if (!take('"')) return false;
        while (i_ < s_.size()) {
            const char c = s_[i_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return false;
            const char e = s_[i_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'u': {
                    if (i_ + 4 > s_.size()) return false;
                    int code = 0;
                    for (int k = 0; k < 4; ++k) {
                        const int h = hex(s_[i_++]);
                        if (h < 0) return false;
                        code = code * 16 + h;
                    }
                    if (code > 0xFF) return false;  // the state document never needs more
                    out += static_cast<char>(code);
                    break;
                }
                default:
                    return false;
            }
        }
        return false;
    }
    // JSON's number grammar; a number with a fraction or an exponent is held as real only.
    bool number(JsonValue& out) {
        const std::size_t begin = i_;
        const auto digits = [this] {
            const std::size_t from = i_;
            while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
            return i_ - from;
        };
        if (i_ < s_.size() && s_[i_] == '-') ++i_;
        const std::size_t int_start = i_;
        const std::size_t int_digits = digits();
        if (int_digits == 0) return false;
        if (s_[int_start] == '0' && int_digits > 1) return false;  // no leading zeros
        bool integral = true;
        if (i_ < s_.size() && s_[i_] == '.') {
            ++i_;
            if (digits() == 0) return false;
            integral = false;
        }
        if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
            ++i_;
            if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
            if (digits() == 0) return false;
            integral = false;
        }
        const std::string text(s_.substr(begin, i_ - begin));
        out.real = std::strtod(text.c_str(), nullptr);
        out.integral = integral && int_digits <= 18;
        if (out.integral) out.number = std::stoll(text);
        return integral ? int_digits <= 18 : true;
    }
    bool value(JsonValue& out, int depth) {
        if (depth > 32) return false;
        space();
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '{') {
            ++i_;
            out.type = JsonValue::OBJECT;
            if (take('}')) return true;
            do {
                std::string key;
                if (!string(key) || !take(':')) return false;
                JsonValue member;
                if (!value(member, depth + 1)) return false;
                out.members.emplace_back(std::move(key), std::move(member));
            } while (take(','));
            return take('}');
        }
        if (c == '[') {
            ++i_;
            out.type = JsonValue::ARRAY;
            if (take(']')) return true;
            do {
                JsonValue item;
                if (!value(item, depth + 1)) return false;
                out.items.push_back(std::move(item));
            } while (take(','));
            return take(']');
        }
        if (c == '"') {
            out.type = JsonValue::STRING;
            return string(out.text);
        }
        if (word("true")) {
            out.type = JsonValue::BOOL;
            out.boolean = true;
            return true;
        }
        if (word("false")) {
            out.type = JsonValue::BOOL;
            return true;
        }
        if (word("null")) return true;
        out.type = JsonValue::NUMBER;
        return number(out);
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace json_detail

// The document in text, or none when text is not one well-formed JSON value.
inline std::optional<JsonValue> parse_json(std::string_view text) {
    JsonValue v;
    json_detail::Reader reader(text);
    if (!reader.document(v)) return std::nullopt;
    return v;
}

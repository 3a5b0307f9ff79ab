#include "json_value.h"

#include <charconv>
#include <cstdint>

namespace {

constexpr int kMaxDepth = 64;

class TParser {
public:
    explicit TParser(std::string_view text) : text_(text) {}

    std::optional<TJsonValue> Document(std::string& error) {
        TJsonValue value;
        SkipBlanks();
        if (Value(value, 0)) {
            SkipBlanks();
            if (pos_ == text_.size()) return value;
            Fail("text after the end of the value");
        }
        error = problem_ + " at character " + std::to_string(pos_ + 1);
        return std::nullopt;
    }

private:
    bool Fail(const char* what) {
        if (problem_.empty()) problem_ = what;
        return false;
    }
    bool AtEnd() const { return pos_ >= text_.size(); }
    char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
    void SkipBlanks() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r')) ++pos_;
    }
    bool Word(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return Fail("not a JSON value");
        pos_ += word.size();
        return true;
    }

    bool Value(TJsonValue& value, int depth) {
        if (depth > kMaxDepth) return Fail("nested too deeply");
        switch (Peek()) {
        case '{':
            return Object(value, depth);
        case '[':
            return Array(value, depth);
        case '"':
            value.kind = TJsonValue::TKind::String;
            return String(value.text);
        case 't':
            value.kind = TJsonValue::TKind::Bool;
            value.boolean = true;
            return Word("true");
        case 'f':
            value.kind = TJsonValue::TKind::Bool;
            return Word("false");
        case 'n':
            value.kind = TJsonValue::TKind::Null;
            return Word("null");
        default:
            value.kind = TJsonValue::TKind::Number;
            return Number(value.number);
        }
    }

    bool Object(TJsonValue& value, int depth) {
        value.kind = TJsonValue::TKind::Object;
        ++pos_;
        SkipBlanks();
        if (Peek() == '}') return ++pos_, true;
        while (true) {
            std::string key;
            if (Peek() != '"') return Fail("a member name was expected");
            if (!String(key)) return false;
            SkipBlanks();
            if (Peek() != ':') return Fail("':' was expected");
            ++pos_;
            SkipBlanks();
            value.members.emplace_back(std::move(key), TJsonValue{});
            if (!Value(value.members.back().second, depth + 1)) return false;
            SkipBlanks();
            if (Peek() == '}') return ++pos_, true;
            if (Peek() != ',') return Fail("',' or '}' was expected");
            ++pos_;
            SkipBlanks();
        }
    }

    bool Array(TJsonValue& value, int depth) {
        value.kind = TJsonValue::TKind::Array;
        ++pos_;
        SkipBlanks();
        if (Peek() == ']') return ++pos_, true;
        while (true) {
            value.items.emplace_back();
            if (!Value(value.items.back(), depth + 1)) return false;
            SkipBlanks();
            if (Peek() == ']') return ++pos_, true;
            if (Peek() != ',') return Fail("',' or ']' was expected");
            ++pos_;
            SkipBlanks();
        }
    }

    bool Number(double& number) {
        // JSON's grammar: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
        const std::size_t start = pos_;
        const auto digits = [this] {
            const std::size_t from = pos_;
            while (Peek() >= '0' && Peek() <= '9') ++pos_;
            return pos_ > from;
        };
        if (Peek() == '-') ++pos_;
        if (Peek() == '0') {
            ++pos_;
        } else if (!digits()) {
            return Fail("not a JSON value");
        }
        if (Peek() == '.') {
            ++pos_;
            if (!digits()) return Fail("a digit was expected");
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++pos_;
            if (Peek() == '+' || Peek() == '-') ++pos_;
            if (!digits()) return Fail("a digit was expected");
        }
        const auto [end, failed] = std::from_chars(text_.data() + start, text_.data() + pos_, number);
        if (failed != std::errc() || end != text_.data() + pos_) return Fail("a number out of range");
        return true;
    }

    bool Hex4(std::uint32_t& code) {
        if (pos_ + 4 > text_.size()) return Fail("a short \\u escape");
        const auto [end, failed] = std::from_chars(text_.data() + pos_, text_.data() + pos_ + 4, code, 16);
        if (failed != std::errc() || end != text_.data() + pos_ + 4) return Fail("a bad \\u escape");
        pos_ += 4;
        return true;
    }

    static void AppendUtf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool String(std::string& out) {
        ++pos_;
        while (true) {
            if (AtEnd()) return Fail("an unterminated string");
            const char c = text_[pos_++];
            if (c == '"') return true;
            if (static_cast<unsigned char>(c) < 0x20) return Fail("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            const char escaped = Peek();
            ++pos_;
            switch (escaped) {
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
                std::uint32_t code = 0;
                if (!Hex4(code)) return false;
                if (code >= 0xD800 && code < 0xDC00) {
                    std::uint32_t low = 0;
                    if (text_.substr(pos_, 2) != "\\u") return Fail("a lone surrogate");
                    pos_ += 2;
                    if (!Hex4(low)) return false;
                    if (low < 0xDC00 || low >= 0xE000) return Fail("a lone surrogate");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code < 0xE000) {
                    return Fail("a lone surrogate");
                }
                AppendUtf8(out, code);
                break;
            }
            default:
                return Fail("a bad escape in a string");
            }
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string problem_;
};

}  // namespace

const TJsonValue* TJsonValue::Find(std::string_view key) const {
    for (const auto& [name, value] : members)
        if (name == key) return &value;
    return nullptr;
}

std::optional<TJsonValue> ParseJson(std::string_view text, std::string& error) { return TParser(text).Document(error); }

#pragma once
// A small JSON reader, for the pose and recording files.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TJsonValue {
    enum class TKind { Null, Bool, Number, String, Array, Object };
    TKind kind = TKind::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<TJsonValue> items;                            // of an array
    std::vector<std::pair<std::string, TJsonValue>> members;  // of an object, in file order

    bool Is(TKind wanted) const { return kind == wanted; }
    // The member `key` of an object; nullptr when there is none.
    const TJsonValue* Find(std::string_view key) const;
};

// One JSON text with nothing but blanks around it; nullopt with the reason
// and the place in `error` for anything else. Nesting deeper than 64 is
// refused, so no file can exhaust the stack.
std::optional<TJsonValue> ParseJson(std::string_view text, std::string& error);

#pragma once
// The document outline: a tree of entries that mirrors the node tree under
// the document element, searched for names in pre-order. Both programs read
// target files through it, so any file, hand-edited ones included, is read
// alike by both.

#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

class TDocumentOutline {
public:
    // An entry, as returned by the operations below; kNone for none.
    using TEntry = int;
    static constexpr TEntry kNone = -1;

    // Removes every entry; the cursor goes back to 0.
    void Clear();

    // Appends an entry for `node` as last child of `parent` (kNone: a new
    // top-level entry), then one for each of the node's children in document
    // order, recursively. Attributes are not part of the outline. Returns
    // the entry made for `node`.
    TEntry AddOutlineNode(TEntry parent, pugi::xml_node node);

    // Clear, then AddOutlineNode(kNone, document element).
    void Build(const pugi::xml_document& document);

    // First entry whose text equals key with ASCII letters compared without
    // case, searching from entry 0; moves the cursor to the entry after it.
    TEntry FindFirstNode(std::string_view key);
    // As FindFirstNode, but searching from the cursor.
    TEntry FindNextNode(std::string_view key);

    // Position in the pre-order sequence where FindNextNode starts. After a
    // match at position k it holds k + 1, or the last position when k is the
    // last; it never goes past the last entry.
    int nodepoint = 0;

    int Count() const { return static_cast<int>(entries_.size()); }
    bool Empty() const { return entries_.empty(); }
    // The element's name, a text node's text, or the DOM node name of any
    // other kind of node ("#cdata-section", "#comment", a PI's target).
    const std::string& Text(TEntry entry) const { return entries_.at(Index(entry)).text; }
    TEntry Parent(TEntry entry) const { return entries_.at(Index(entry)).parent; }
    int ChildCount(TEntry entry) const;
    // The k-th child entry, or kNone when there is none.
    TEntry Child(TEntry entry, int k) const;
    const std::vector<TEntry>& TopLevel() const { return top_; }
    // Every entry in pre-order; position p holds the entry that the cursor
    // value p stands for.
    const std::vector<TEntry>& PreOrder() const;

private:
    struct TItem {
        std::string text;
        TEntry parent = kNone;
        std::vector<TEntry> children;
    };

    static std::size_t Index(TEntry entry) { return static_cast<std::size_t>(entry); }
    TEntry Scan(std::size_t from, std::string_view key);

    std::vector<TItem> entries_;
    std::vector<TEntry> top_;
    // Built on demand: an entry may be added under any earlier one.
    mutable std::vector<TEntry> order_;
    mutable bool orderValid_ = true;
};

// The text of an entry's first child entry; the empty text when the entry
// has no child, so an element saved with an empty value reads as empty.
std::string ValueOf(const TDocumentOutline& outline, TDocumentOutline::TEntry entry);

// The k-th child entry (0, 1, 2) of an "OperatingRange" entry, whatever that
// child is named; TTargetFileError when it has no such child.
TDocumentOutline::TEntry RangeEntryOf(const TDocumentOutline& outline, TDocumentOutline::TEntry range, int k);
// The value of that child entry.
std::string RangeValueOf(const TDocumentOutline& outline, TDocumentOutline::TEntry range, int k);

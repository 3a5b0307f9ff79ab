#include "document_outline.h"

#include <algorithm>
#include <utility>

#include "value_text.h"

namespace {

std::string EntryText(pugi::xml_node node) {
    switch (node.type()) {
    case pugi::node_pcdata:
        return node.value();
    case pugi::node_cdata:
        return "#cdata-section";
    case pugi::node_comment:
        return "#comment";
    case pugi::node_document:
        return "#document";
    default:
        return node.name();  // an element's name, a PI's target
    }
}

// Nodes in the subtree of `top`, counted without a stack of any kind.
std::size_t NodesUnder(pugi::xml_node top) {
    std::size_t count = 0;
    pugi::xml_node node = top;
    for (;;) {
        ++count;
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != top && !node.next_sibling()) node = node.parent();
        if (node == top) return count;
        node = node.next_sibling();
    }
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

}  // namespace

void TDocumentOutline::Clear() {
    entries_.clear();
    top_.clear();
    order_.clear();
    orderValid_ = true;
    nodepoint = 0;
}

TDocumentOutline::TEntry TDocumentOutline::AddOutlineNode(TEntry parent, pugi::xml_node node) {
    if (!node) return kNone;
    if (parent != kNone) (void)entries_.at(Index(parent));
    orderValid_ = false;

    // A file of hundreds of thousands of devices has millions of entries:
    // made in place at once, not moved through every doubling of the list.
    entries_.reserve(entries_.size() + NodesUnder(node));

    // Depth first with a stack of its own: a deeply nested file must not
    // exhaust the call stack.
    const TEntry first = Count();
    std::vector<std::pair<pugi::xml_node, TEntry>> pending{{node, parent}};
    while (!pending.empty()) {
        const auto [current, under] = pending.back();
        pending.pop_back();
        const TEntry entry = Count();
        entries_.push_back({EntryText(current), under, {}});
        if (under == kNone)
            top_.push_back(entry);
        else
            entries_[Index(under)].children.push_back(entry);
        // Pushed last to first, so they are taken in document order.
        const std::size_t mark = pending.size();
        for (pugi::xml_node child = current.first_child(); child; child = child.next_sibling())
            pending.emplace_back(child, entry);
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(mark), pending.end());
    }
    return first;
}

void TDocumentOutline::Build(const pugi::xml_document& document) {
    Clear();
    AddOutlineNode(kNone, document.document_element());
}

int TDocumentOutline::ChildCount(TEntry entry) const {
    return static_cast<int>(entries_.at(Index(entry)).children.size());
}

TDocumentOutline::TEntry TDocumentOutline::Child(TEntry entry, int k) const {
    const auto& children = entries_.at(Index(entry)).children;
    if (k < 0 || static_cast<std::size_t>(k) >= children.size()) return kNone;
    return children[static_cast<std::size_t>(k)];
}

const std::vector<TDocumentOutline::TEntry>& TDocumentOutline::PreOrder() const {
    if (orderValid_) return order_;
    order_.clear();
    order_.reserve(entries_.size());
    std::vector<TEntry> pending(top_.rbegin(), top_.rend());
    while (!pending.empty()) {
        const TEntry entry = pending.back();
        pending.pop_back();
        order_.push_back(entry);
        const auto& children = entries_[Index(entry)].children;
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    orderValid_ = true;
    return order_;
}

TDocumentOutline::TEntry TDocumentOutline::Scan(std::size_t from, std::string_view key) {
    const auto& order = PreOrder();
    const int last = Count() - 1;
    for (std::size_t position = from; position < order.size(); ++position) {
        if (nodepoint < last) ++nodepoint;
        if (EqualsIgnoringAsciiCase(entries_[Index(order[position])].text, key)) return order[position];
    }
    return kNone;
}

TDocumentOutline::TEntry TDocumentOutline::FindFirstNode(std::string_view key) {
    if (Empty()) return kNone;
    nodepoint = 0;
    return Scan(0, key);
}

TDocumentOutline::TEntry TDocumentOutline::FindNextNode(std::string_view key) {
    if (Empty()) return kNone;
    // A cursor set from outside to a place the outline does not have starts
    // the search at the last entry, where it would have come to rest.
    if (nodepoint < 0 || nodepoint > Count() - 1) nodepoint = Count() - 1;
    return Scan(static_cast<std::size_t>(nodepoint), key);
}

std::string ValueOf(const TDocumentOutline& outline, TDocumentOutline::TEntry entry) {
    const TDocumentOutline::TEntry first = outline.Child(entry, 0);
    return first == TDocumentOutline::kNone ? std::string() : outline.Text(first);
}

TDocumentOutline::TEntry RangeEntryOf(const TDocumentOutline& outline, TDocumentOutline::TEntry range, int k) {
    static constexpr const char* kPlaces[] = {"first", "second", "third"};
    const TDocumentOutline::TEntry child = outline.Child(range, k);
    if (child == TDocumentOutline::kNone) {
        const char* place = (k >= 0 && k < 3) ? kPlaces[k] : "requested";
        throw TTargetFileError("'" + ExcerptOf(outline.Text(range)) + "' has no " + place + " entry");
    }
    return child;
}

std::string RangeValueOf(const TDocumentOutline& outline, TDocumentOutline::TEntry range, int k) {
    return ValueOf(outline, RangeEntryOf(outline, range, k));
}

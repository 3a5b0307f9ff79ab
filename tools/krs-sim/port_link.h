#pragma once
// A pseudo-terminal published as a virtual port: a symbolic link named
// after the port in the virtual port folder, removed again at the end.

#include <filesystem>
#include <string>

namespace krs_sim {

// A name that a link in the folder can have: not empty, no '/', not
// beginning with '.'.
bool IsPortName(const std::string& name);

class TPortLink {
public:
    // Links `folder`/`name` to `target`. A link left behind by a simulator
    // that has ended (its target gone) is replaced; a live one is not.
    // Throws std::runtime_error when the link cannot be made.
    TPortLink(const std::filesystem::path& folder, const std::string& name, const std::filesystem::path& target);
    // Removes the link, unless something else has taken its place.
    ~TPortLink();
    TPortLink(const TPortLink&) = delete;
    TPortLink& operator=(const TPortLink&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    std::filesystem::path target_;
};

}  // namespace krs_sim

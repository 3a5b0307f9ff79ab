#pragma once
// A client's view of the block: opens an existing block by name and maps
// it for reading and writing. Used by tests and by the command-line client.

#include <string>

#include "dbserver/memmap.h"

class TBlockClient {
public:
    TBlockClient() = default;
    ~TBlockClient();
    TBlockClient(TBlockClient&& other) noexcept;
    TBlockClient& operator=(TBlockClient&& other) noexcept;
    TBlockClient(const TBlockClient&) = delete;
    TBlockClient& operator=(const TBlockClient&) = delete;

    // Opens and maps the block `name`; on failure IsOpen() is false and
    // Error() says why.
    static TBlockClient Open(const std::string& name = DBS_MEMMAP_NAME);

    bool IsOpen() const { return map_ != nullptr; }
    PMemMap Map() const { return map_; }
    const std::string& Error() const { return error_; }
    // What another process's resizing of the block, since the last call
    // (here or on an access), left.
    enum class TResize {
        None,
        Restored,  // the size was put right
        Lost,      // it could not be: parts of this view are no longer shared
    };
    // Restores the block's size when another process changed it.
    TResize KeepWhole();
    const std::string& Name() const { return name_; }

private:
    void Close();

    int handle_ = -1;
    PMemMap map_ = nullptr;
    std::string name_;
    std::string error_;
};

// How named kernel objects meet across processes: one name table per process,
// and files in the runtime folder for what the machine shares. Inside the
// layer only; the system's code uses the calls of sync.h.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win/handles.h"
#include "platform/win/types.h"

namespace win::named {

// "Global\X" -> "global", "X"; "Local\X" and "X" -> "local", "X". The file
// stem is "<kind>-<space>-<name>" with every byte outside [A-Za-z0-9_{}-]
// written as %XX, so no name can leave the runtime folder or meet another's
// file; over-long names end in a hash of the whole.
std::filesystem::path ObjectFile(std::string_view kind, std::u16string_view name,
                                 std::string_view extension);

// A machine-wide hold on a name: a shared flock on the name's ".ref" file,
// released by close or by the death of the process.
class NameHold {
public:
    explicit NameHold(int fd) : m_Fd(fd) {}
    ~NameHold();
    NameHold(const NameHold&) = delete;
    NameHold& operator=(const NameHold&) = delete;

private:
    int m_Fd;
};

// What OpenOrCreate passes to the maker of a new object of this process.
struct Found {
    std::filesystem::path file;   // ObjectFile(kind, name, ".lock"), for the kind's own use
    bool existedElsewhere = false;
    std::shared_ptr<NameHold> hold;
};

// The one path for Create*W and Open*W of a named object. An object of this
// process under the name is shared (a different kind fails with
// ERROR_INVALID_HANDLE); else, with the machine-wide name table locked, the
// name is held and `make` builds the object (it runs under that lock, so it may
// take the object's first state without a race). With create false a name that
// no process holds fails with ERROR_FILE_NOT_FOUND. Sets ERROR_ALREADY_EXISTS
// or ERROR_SUCCESS as the Create calls report.
using Maker = std::function<std::shared_ptr<KernelObject>(const Found&)>;
using IsKind = std::function<bool(const KernelObject&)>;
HANDLE OpenOrCreate(std::string_view kind, std::u16string_view name, bool create,
                    const IsKind& isKind, const Maker& make);

}  // namespace win::named

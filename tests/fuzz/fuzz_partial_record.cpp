// Any bytes as the record of folders with partial files: the reader never crashes, names only
// full folders, each once, and what it read survives being written and read again.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "base/partial_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::wstring> folders = ParsePartialRecord(bytes);
    std::set<std::wstring> seen;
    std::string written;
    for (const std::wstring& folder : folders) {
        if (!IsRecordableFolder(folder) || !seen.insert(folder).second) std::abort();
        if (FolderRoot(folder).empty() || !folder.starts_with(FolderRoot(folder))) std::abort();
        written += PartialRecordLine(folder);
    }
    if (ParsePartialRecord(written) != folders || PartialRecordWithout(bytes, {}) != written) std::abort();
    if (!folders.empty() && ParsePartialRecord(PartialRecordWithout(bytes, {folders[0]})).size() != folders.size() - 1)
        std::abort();
    return 0;
}

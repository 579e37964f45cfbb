#include "base/partial_files.h"

#include <cstdint>
#include <set>

#include "base/file_paths.h"
#include "base/text.h"

namespace {

constexpr std::wstring_view kPartialPrefix = L"~tarvix-";
constexpr std::wstring_view kPartialSuffix = L".tmp";
constexpr std::wstring_view kExtendedPrefix = L"\\\\?\\";
// UTF-8 spends at most three bytes on a UTF-16 unit: a longer line cannot be a path.
constexpr size_t kMaxRecordLineBytes = kMaxSystemPath * 3;

bool IsHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); }
bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Digits with no leading zero (a lone "0" aside), as the name's writer prints them.
bool IsPlainNumber(std::wstring_view digits, size_t maxDigits, bool (*isDigit)(wchar_t)) {
    if (digits.empty() || digits.size() > maxDigits || (digits.size() > 1 && digits[0] == L'0')) return false;
    for (wchar_t c : digits)
        if (!isDigit(c)) return false;
    return true;
}

// One name between separators: not empty, not "." or "..", no character a file name cannot hold
// (a ':' would name a stream, a wildcard would widen the listing).
bool IsPlainPart(std::wstring_view part) {
    if (part.empty() || part.size() > kMaxNameLength || part == L"." || part == L"..") return false;
    for (wchar_t c : part)
        if (c < 0x20 || c == L'/' || c == L':' || c == L'*' || c == L'?' || c == L'"' || c == L'<' || c == L'>' ||
            c == L'|')
            return false;
    return true;
}

// The next part of `rest` up to its separator, which is consumed; false when there is none.
bool TakePart(std::wstring_view& rest, std::wstring_view& part) {
    const size_t slash = rest.find(L'\\');
    if (slash == std::wstring_view::npos) return false;
    part = rest.substr(0, slash);
    rest.remove_prefix(slash + 1);
    return IsPlainPart(part);
}

// The length of the folder's root with its separator (prefix, "C:\" or "\\server\share\"); 0 when
// it has none of these forms.
size_t RootLength(std::wstring_view folder) {
    std::wstring_view rest = folder;
    bool unc = false;
    if (rest.starts_with(kExtendedPrefix)) {
        rest.remove_prefix(kExtendedPrefix.size());
        if (rest.starts_with(L"UNC\\")) {
            rest.remove_prefix(4);
            unc = true;
        }
    } else if (rest.starts_with(L"\\\\")) {
        rest.remove_prefix(2);
        unc = true;
    }
    if (unc) {
        std::wstring_view server, share;
        if (!TakePart(rest, server) || !TakePart(rest, share)) return 0;
    } else {
        const wchar_t d = rest.size() >= 3 ? rest[0] : 0;
        if (!((d >= L'A' && d <= L'Z') || (d >= L'a' && d <= L'z')) || rest[1] != L':' || rest[2] != L'\\') return 0;
        rest.remove_prefix(3);
    }
    return folder.size() - rest.size();
}

}  // namespace

std::optional<unsigned long> PartialFileOwner(std::wstring_view name) {
    if (!name.starts_with(kPartialPrefix) || !name.ends_with(kPartialSuffix)) return std::nullopt;
    const std::wstring_view body =
        name.substr(kPartialPrefix.size(), name.size() - kPartialPrefix.size() - kPartialSuffix.size());
    const size_t dash = body.find(L'-');
    if (dash == std::wstring_view::npos) return std::nullopt;
    const std::wstring_view pid = body.substr(0, dash);
    const std::wstring_view serial = body.substr(dash + 1);
    // A process id and a serial are 32-bit values on the system that writes these names.
    if (!IsPlainNumber(pid, 8, IsHexDigit) || !IsPlainNumber(serial, 10, IsDigit)) return std::nullopt;
    uint64_t serialValue = 0;
    for (wchar_t c : serial) serialValue = serialValue * 10 + static_cast<uint64_t>(c - L'0');
    if (serialValue > 0xFFFFFFFFu) return std::nullopt;
    unsigned long owner = 0;
    for (wchar_t c : pid) owner = owner * 16 + static_cast<unsigned long>(IsDigit(c) ? c - L'0' : c - L'a' + 10);
    return owner;
}

bool IsRecordableFolder(std::wstring_view folder) {
    if (folder.size() > kMaxSystemPath || folder.empty() || folder.back() != L'\\') return false;
    const size_t root = RootLength(folder);
    if (root == 0) return false;
    std::wstring_view rest = folder.substr(root);
    std::wstring_view part;
    while (!rest.empty())
        if (!TakePart(rest, part)) return false;
    return true;
}

std::wstring FolderRoot(std::wstring_view folder) { return std::wstring(folder.substr(0, RootLength(folder))); }

std::string PartialRecordLine(std::wstring_view folder) { return WideToUtf8(folder) + "\r\n"; }

std::vector<std::wstring> ParsePartialRecord(std::string_view bytes) {
    if (bytes.size() > kMaxPartialRecordBytes) bytes = bytes.substr(0, kMaxPartialRecordBytes);
    std::vector<std::wstring> folders;
    std::set<std::wstring> seen;
    size_t start = 0;
    // A last line without its line feed was cut off while written: its folder never got a file.
    for (size_t end; (end = bytes.find('\n', start)) != std::string_view::npos; start = end + 1) {
        std::string_view line = bytes.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.size() > kMaxRecordLineBytes) continue;
        std::wstring folder;
        if (!Utf8ToWide(line, folder) || !IsRecordableFolder(folder)) continue;
        if (seen.insert(folder).second) folders.push_back(std::move(folder));
    }
    return folders;
}

std::string PartialRecordWithout(std::string_view bytes, const std::vector<std::wstring>& done) {
    const std::set<std::wstring> gone(done.begin(), done.end());
    std::string out;
    for (const std::wstring& folder : ParsePartialRecord(bytes))
        if (!gone.contains(folder)) out += PartialRecordLine(folder);
    return out;
}

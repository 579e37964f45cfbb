#include "config/general_settings.h"

#include "base/text.h"

namespace {

// The section and its keys, read and written under these names only.
const wchar_t kSection[] = L"General";
const wchar_t kTapMsKey[] = L"TapMs";
const wchar_t kExcludedAppsKey[] = L"ExcludedApps";
const wchar_t kSkipFullScreenKey[] = L"SkipFullScreen";

wchar_t AsciiLower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// The reader's own blanks: an entry that kept one would lose it at the next load.
std::wstring_view Trim(std::wstring_view s) { return TrimIniBlanks(s); }

// Calls fn with each non-empty entry of a ';' list, reduced to its file name.
template <class Fn>
void ForEachApp(std::wstring_view list, Fn fn) {
    while (!list.empty()) {
        size_t end = list.find(L';');
        std::wstring_view entry = list.substr(0, end);
        list = end == std::wstring_view::npos ? std::wstring_view{} : list.substr(end + 1);
        size_t slash = entry.find_last_of(L"\\/");
        if (slash != std::wstring_view::npos) entry.remove_prefix(slash + 1);
        entry = Trim(entry);
        if (!entry.empty()) fn(entry);
    }
}

}  // namespace

bool ParseTapMs(std::wstring_view text, uint32_t& out) {
    text = Trim(text);
    if (text.empty() || text.size() > 5) return false;
    uint32_t n = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        n = n * 10 + static_cast<uint32_t>(c - L'0');
    }
    if (n > kMaxTapMs) return false;
    out = n;
    return true;
}

std::wstring CleanExcludedApps(std::wstring_view list) {
    std::wstring out;
    ForEachApp(list, [&](std::wstring_view name) {
        if (!out.empty()) out += L';';
        out += name;
    });
    return out;
}

std::vector<std::wstring> ExcludedAppNames(std::wstring_view list) {
    std::vector<std::wstring> names;
    ForEachApp(list, [&](std::wstring_view name) {
        std::wstring lower(name);
        for (wchar_t& c : lower) c = AsciiLower(c);
        names.push_back(std::move(lower));
    });
    return names;
}

GeneralRead ReadGeneralSettings(const IniDocument& doc, GeneralSettings& out) {
    GeneralRead read;
    out = GeneralSettings{};
    if (const std::wstring* tap = IniFind(doc, kSection, kTapMsKey)) {
        if (!ParseTapMs(*tap, out.tapMs))
            read.problems.push_back(FormatString(L"%ls=%ls is not a whole number from 0 to %u, using %u", kTapMsKey,
                                                 tap->c_str(), kMaxTapMs, kDefaultTapMs));
    } else {
        read.complete = false;
    }
    if (const std::wstring* skip = IniFind(doc, kSection, kSkipFullScreenKey)) {
        if (*skip == L"0" || *skip == L"1") out.skipFullScreen = *skip == L"1";
        else read.problems.push_back(FormatString(L"%ls=%ls is neither 0 nor 1, using 1", kSkipFullScreenKey, skip->c_str()));
    } else {
        read.complete = false;
    }
    if (IniFind(doc, kSection, kExcludedAppsKey))
        out.excludedApps = CleanExcludedApps(IniGetString(doc, kSection, kExcludedAppsKey));
    else read.complete = false;
    return read;
}

std::string SerializeConfigFile(const WheelConfig& config, const GeneralSettings& general) {
    std::string out = SerializeWheelConfig(config);
    // After the layers, so that the bytes an earlier version wrote stay the file's beginning.
    AppendUtf8(out, FormatString(L"\r\n[%ls]\r\n%ls=%u\r\n", kSection, kTapMsKey, general.tapMs));
    // Appended whole rather than through "%ls", which would stop at an embedded zero.
    AppendUtf8(out, std::wstring(kExcludedAppsKey) + L"=" + general.excludedApps + L"\r\n");
    AppendUtf8(out, FormatString(L"%ls=%d\r\n", kSkipFullScreenKey, general.skipFullScreen ? 1 : 0));
    return out;
}

GeneralSettings generalSettings;

/*
 * Holds the fixed tables of media actions, sub-wheel sectors and site glyphs, and answers lookups
 * against them. ResolveMediaTarget walks kActions in table order: a Pixels row matches by prefix
 * and then parses its number, and any other row must equal the whole target. GlyphForTarget sends
 * web-layer targets and any target starting with "http" to host matching, and resolves the rest
 * against kActions. Row order matters: ApplyDefaultWheelConfig copies the first
 * kDefaultMediaActions rows as the media layer's defaults.
 */
#include "config/wheel_actions.h"

#include <cwctype>
#include <iterator>

namespace {

using enum ActionArgument;

// Adding an action is one line here and one case where the platform layer runs it.
constexpr ActionRow kActions[] = {
    {L"action:format", None, L"", L"Format Image", L"Ubah format gambar (PNG / JPG / WebP)", L"action:format",
     L"\u27F3", SubWheel::Format, MediaAction::None},
    {L"action:pdf", None, L"", L"Image to PDF", L"Gabungkan gambar menjadi satu PDF", L"action:pdf", L"\u25A4",
     SubWheel::None, MediaAction::Pdf},
    {L"action:screenshot", None, L"", L"Screenshot", L"Tangkapan layar (area / layar penuh)", L"action:screenshot",
     L"\u25A3", SubWheel::Snip, MediaAction::None},
    {L"action:compress", None, L"", L"Compress", L"Kompres gambar ke JPEG", L"action:compress", L"\u25BC",
     SubWheel::None, MediaAction::Compress},
    {L"action:split", None, L"", L"PDF Split", L"Pisah PDF menjadi gambar per halaman", L"action:split", L"\u2702",
     SubWheel::None, MediaAction::Split},
    {L"action:resize:", Pixels, L"", L"Ubah Ukuran", L"Perkecil gambar (sisi terpanjang N piksel)",
     L"action:resize:1600", L"\u21F2", SubWheel::None, MediaAction::Resize},
    {L"action:rotate:90", Fixed, L"90", L"Putar Kanan", L"Putar 90\u00B0 searah jarum jam", L"action:rotate:90",
     L"\u21BB", SubWheel::None, MediaAction::Rotate},
    {L"action:rotate:180", Fixed, L"180", L"Putar 180\u00B0", L"Putar 180\u00B0", L"action:rotate:180", L"\u21C5",
     SubWheel::None, MediaAction::Rotate},
    {L"action:rotate:270", Fixed, L"270", L"Putar Kiri", L"Putar 90\u00B0 berlawanan arah jarum jam",
     L"action:rotate:270", L"\u21BA", SubWheel::None, MediaAction::Rotate},
    {L"action:strip", None, L"", L"Hapus Lokasi", L"Hapus lokasi (GPS), nomor seri dan thumbnail", L"action:strip",
     L"\u2298", SubWheel::None, MediaAction::Strip},
};

// The glyph of the back sector ending each sub-wheel list.
constexpr std::wstring_view kBackGlyph = L"\u21A9";

constexpr SubWheelItem kFormatItems[] = {
    {L"PNG", MediaAction::Convert, L"png", kNoGlyph},
    {L"JPG", MediaAction::Convert, L"jpg", kNoGlyph},
    {L"WebP", MediaAction::Convert, L"webp", kNoGlyph},
    {L"Kembali", MediaAction::None, L"", kBackGlyph},
};

constexpr SubWheelItem kSnipItems[] = {
    {L"Area Crop", MediaAction::AreaCrop, L"", kNoGlyph},
    {L"Full Screen", MediaAction::FullScreen, L"", kNoGlyph},
    {L"Kembali", MediaAction::None, L"", kBackGlyph},
};

struct SiteGlyph {
    std::wstring_view host;
    std::wstring_view glyph;
};

constexpr SiteGlyph kSiteGlyphs[] = {
    {L"youtube.com", L"\u25B6"}, {L"youtu.be", L"\u25B6"},   {L"netflix.com", L"\u25C9"},
    {L"github.com", L"\u2699"},  {L"chatgpt.com", L"\u2728"}, {L"chat.openai.com", L"\u2728"},
    {L"google.com", L"\u2315"},
};

// substr clamps to the length of s, so an s shorter than prefix compares unequal.
bool StartsWith(std::wstring_view s, std::wstring_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A count of pixels as the user types it: decimal digits only, no sign, no leading zero.
std::optional<uint32_t> ParsePixels(std::wstring_view text) {
    // The five-digit cap keeps value below 100000 before the loop, so it cannot overflow. The
    // leading-zero test refuses "0" and "0800" alike.
    if (text.empty() || text.size() > 5 || text[0] == L'0') return std::nullopt;
    uint32_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - L'0');
    }
    // "1600" gives 1600; a number above kMaxResizeEdge is refused even though it parsed.
    if (value < 1 || value > kMaxResizeEdge) return std::nullopt;
    return value;
}

// The host of an address, lower case, without a leading "www.".
std::wstring HostOf(std::wstring_view url) {
    // A target with no scheme yields an empty host, which matches no site.
    size_t scheme = url.find(L"://");
    if (scheme == std::wstring_view::npos) return {};
    std::wstring_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of(L"/:?#"));
    size_t at = rest.rfind(L'@');
    if (at != std::wstring_view::npos) rest = rest.substr(at + 1);
    std::wstring host;
    for (wchar_t c : rest) host.push_back(static_cast<wchar_t>(std::towlower(c)));
    if (StartsWith(host, L"www.")) host.erase(0, 4);
    return host;
}

}  // namespace

std::span<const ActionRow> MediaActionTable() { return kActions; }

// SubWheel::None has no items, so the span is empty.
std::span<const SubWheelItem> SubWheelItems(SubWheel sub) {
    switch (sub) {
    case SubWheel::Format: return kFormatItems;
    case SubWheel::Snip: return kSnipItems;
    case SubWheel::None: break;
    }
    return {};
}

std::wstring_view SubWheelTitle(SubWheel sub) {
    return sub == SubWheel::Format ? L"FORMAT" : sub == SubWheel::Snip ? L"SNIP" : L"";
}

// The first matching row decides. A target with the resize prefix but a bad number, such as
// "action:resize:0", returns nothing at once rather than trying later rows. "action:resize:800"
// gives argument "800", and a None row gives an empty argument.
std::optional<ResolvedAction> ResolveMediaTarget(std::wstring_view target) {
    for (const ActionRow& row : kActions) {
        if (row.argument == Pixels) {
            if (!StartsWith(target, row.target)) continue;
            std::optional<uint32_t> pixels = ParsePixels(target.substr(row.target.size()));
            if (!pixels) return std::nullopt;
            return ResolvedAction{&row, std::to_wstring(*pixels)};
        }
        if (target == row.target) return ResolvedAction{&row, std::wstring(row.fixedArgument)};
    }
    return std::nullopt;
}

std::wstring_view GlyphForWebTarget(std::wstring_view target) {
    const std::wstring host = HostOf(target);
    // A subdomain only matches when a dot sits right before the site host, so "notyoutube.com"
    // does not pick up the youtube.com glyph.
    for (const SiteGlyph& site : kSiteGlyphs) {
        if (host == site.host) return site.glyph;
        // Any subdomain of the site: music.youtube.com, m.youtube.com.
        if (host.size() > site.host.size() + 1 && host.ends_with(site.host) &&
            host[host.size() - site.host.size() - 1] == L'.')
            return site.glyph;
    }
    return kNoGlyph;
}

// The glyphs come in table order, with one entry per host, so a glyph shared by two hosts appears
// twice.
std::vector<std::wstring_view> SiteGlyphs() {
    std::vector<std::wstring_view> glyphs;
    for (const SiteGlyph& site : kSiteGlyphs) glyphs.push_back(site.glyph);
    return glyphs;
}

std::wstring_view GlyphForTarget(int layer, std::wstring_view target) {
    // An "http" target takes the web path even on the media layer, and a web-layer target is never
    // resolved as an action.
    if (layer == kLayerWeb || StartsWith(target, L"http")) return GlyphForWebTarget(target);
    if (std::optional<ResolvedAction> resolved = ResolveMediaTarget(target)) return resolved->row->glyph;
    return kNoGlyph;
}

// True for a target that is neither an address nor a resolvable action, including a resize target
// whose number is out of range.
bool IsUnknownMediaTarget(std::wstring_view target) {
    return !StartsWith(target, L"http") && !ResolveMediaTarget(target).has_value();
}

// Every action the wheel can run, declared once: its target in the configuration, the name the
// settings window offers for it, its label and glyph, the sub-wheel it opens, and which operation
// runs it. The wheel, the dispatcher, the settings window and the configuration's checks read this.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/wheel_config.h"
#include "imaging/photo_edit.h"

// The operations the wheel starts; the platform layer maps each to its function in one switch.
enum class MediaAction { None, Convert, Pdf, Compress, Split, AreaCrop, FullScreen, Resize, Rotate, Strip };

enum class SubWheel { None, Format, Snip };

// What the target carries: nothing, a fixed argument of the entry, or a pixel count (1..16384)
// after the entry's prefix.
enum class ActionArgument { None, Fixed, Pixels };


struct ActionRow {
    std::wstring_view target;   // the whole target; for Pixels the part before the number
    ActionArgument argument;
    std::wstring_view fixedArgument;  // for Fixed: what the action gets ("90")
    std::wstring_view label;    // the default label of a sector for it
    std::wstring_view name;     // what the settings window offers, in the program's language
    std::wstring_view example;  // the target the settings window fills in for it
    std::wstring_view glyph;
    SubWheel sub;               // opened instead of running an action
    MediaAction action;
};

// One sector of a sub-wheel; MediaAction::None is its back sector ("Kembali").
struct SubWheelItem {
    std::wstring_view label;
    MediaAction action;
    std::wstring_view argument;
    std::wstring_view glyph;
};

std::span<const ActionRow> MediaActionTable();
// The table's first entries, in order, are the media layer's defaults.
inline constexpr size_t kDefaultMediaActions = 5;
std::span<const SubWheelItem> SubWheelItems(SubWheel sub);
std::wstring_view SubWheelTitle(SubWheel sub);

// A media-layer target resolved against the table: the entry and its argument ("800", "90").
struct ResolvedAction {
    const ActionRow* row = nullptr;
    std::wstring argument;
};
// Exact, case-sensitive; an argument outside its range resolves to nothing.
std::optional<ResolvedAction> ResolveMediaTarget(std::wstring_view target);

// Glyphs of web sectors follow the address's site, so a renamed sector keeps its icon.
std::wstring_view GlyphForWebTarget(std::wstring_view target);
// The glyphs of the sites GlyphForWebTarget knows.
std::vector<std::wstring_view> SiteGlyphs();
// The glyph of a main-wheel sector by its layer and target; kNoGlyph when the target has none.
std::wstring_view GlyphForTarget(int layer, std::wstring_view target);
inline constexpr std::wstring_view kNoGlyph = L"\u25CB";

// A media target that is neither an action of the table nor an address: the dispatcher can do
// nothing with it.
bool IsUnknownMediaTarget(std::wstring_view target);

// The action table as the wheel, the dispatcher and the configuration's checks read it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/settings_rules.h"
#include "config/wheel_actions.h"
#include "wheel/wheel_logic.h"
#include "wheel/wheel_picture.h"

namespace {

// Casts each wide character to char, which is enough to print the ASCII targets in failure
// messages.
std::string Narrow(std::wstring_view w) { return std::string(w.begin(), w.end()); }

}  // namespace

// One row per media target: what a release on a sector holding it does, the glyph it shows under
// any label, and whether the configuration's check reports it as unknown.
TEST(ActionTable, EveryMediaTargetDispatchesAndDrawsByTargetNotLabel) {
    using K = DispatchKind;
    using A = MediaAction;
    // One expected outcome per target: the dispatch kind, the media action, the argument passed
    // with it and the glyph drawn on its sector.
    struct Row {
        const wchar_t* target;
        K kind;
        A action;
        const wchar_t* argument;
        const wchar_t* glyph;
    };
    // The glyph drawn for any target the table does not know.
    const wchar_t* ring = L"\u25CB";
    // The rows pin the grammar: resize takes 1 through 16384 without leading zeros, sign or unit,
    // rotate takes only 90, 180 and 270, action names match exactly in letter case with no
    // trailing blank or extra argument, and a web target needs its scheme and is passed whole as
    // the argument.
    const Row rows[] = {
        {L"action:format", K::EnterFormatSub, A::None, L"", L"\u27F3"},
        {L"action:pdf", K::RunAction, A::Pdf, L"", L"\u25A4"},
        {L"action:screenshot", K::EnterSnipSub, A::None, L"", L"\u25A3"},
        {L"action:compress", K::RunAction, A::Compress, L"", L"\u25BC"},
        {L"action:split", K::RunAction, A::Split, L"", L"\u2702"},
        {L"action:resize:800", K::RunAction, A::Resize, L"800", L"\u21F2"},
        {L"action:resize:1", K::RunAction, A::Resize, L"1", L"\u21F2"},
        {L"action:resize:16384", K::RunAction, A::Resize, L"16384", L"\u21F2"},
        {L"action:resize:1600", K::RunAction, A::Resize, L"1600", L"\u21F2"},
        {L"action:rotate:90", K::RunAction, A::Rotate, L"90", L"\u21BB"},
        {L"action:rotate:180", K::RunAction, A::Rotate, L"180", L"\u21C5"},
        {L"action:rotate:270", K::RunAction, A::Rotate, L"270", L"\u21BA"},
        {L"action:strip", K::RunAction, A::Strip, L"", L"\u2298"},
        {L"https://www.youtube.com/", K::OpenUrl, A::None, L"https://www.youtube.com/", L"\u25B6"},
        // Unknown: nothing happens, no glyph.
        {L"action:resize:0", K::Nothing, A::None, L"", ring},
        {L"action:resize:16385", K::Nothing, A::None, L"", ring},
        {L"action:resize:0800", K::Nothing, A::None, L"", ring},
        {L"action:resize:-5", K::Nothing, A::None, L"", ring},
        {L"action:resize:800px", K::Nothing, A::None, L"", ring},
        {L"action:resize:", K::Nothing, A::None, L"", ring},
        {L"action:resize", K::Nothing, A::None, L"", ring},
        {L"action:rotate:45", K::Nothing, A::None, L"", ring},
        {L"action:rotate:-90", K::Nothing, A::None, L"", ring},
        {L"action:rotate", K::Nothing, A::None, L"", ring},
        {L"action:Strip", K::Nothing, A::None, L"", ring},
        {L"action:strip ", K::Nothing, A::None, L"", ring},
        {L"action:pdf:1", K::Nothing, A::None, L"", ring},
        {L"www.example.com", K::Nothing, A::None, L"", ring},
        {L"", K::Nothing, A::None, L"", ring},
    };
    std::set<std::wstring> covered;
    for (const Row& row : rows) {
        // A fresh config without the defaults; the first sector's label says nothing about its
        // target, so its glyph must come from the target, and the second sector makes two faces.
        WheelConfig c;
        AppendSector(c, kLayerMedia, {L"Renamed", row.target});
        AppendSector(c, kLayerMedia, {L"Other", L"action:pdf"});
        WheelState s;
        // Hovering sector 0 makes DecideDispatch judge the row's target.
        s.hovered = 0;
        const DispatchDecision d = DecideDispatch(s, c);
        EXPECT_EQ(d.kind, row.kind) << Narrow(row.target);
        EXPECT_EQ(d.action, row.action) << Narrow(row.target);
        EXPECT_EQ(d.argument, row.argument) << Narrow(row.target);
        const std::vector<SectorFace> faces = WheelFaces(s, c);
        ASSERT_EQ(faces.size(), 2u);
        EXPECT_EQ(faces[0].glyph, row.glyph) << Narrow(row.target);
        EXPECT_EQ(faces[0].label, L"Renamed");
        // The configuration's check must call a target unknown exactly when dispatching it does
        // nothing.
        EXPECT_EQ(IsUnknownMediaTarget(row.target), row.kind == K::Nothing) << Narrow(row.target);
        covered.insert(row.target);
    }
    // Every action the settings window offers is a row above, and fills in a target of its own.
    std::set<std::wstring> names;
    // Every action the table offers must have its example among the targets tested above, carry a
    // name no other action has, resolve back to this very row by address, and have a label that
    // fits the settings field.
    for (const ActionRow& row : MediaActionTable()) {
        EXPECT_TRUE(covered.count(std::wstring(row.example))) << "no row for " << Narrow(row.example);
        EXPECT_TRUE(names.insert(std::wstring(row.name)).second) << "two actions offered as one name";
        const std::optional<ResolvedAction> resolved = ResolveMediaTarget(row.example);
        ASSERT_TRUE(resolved) << Narrow(row.example);
        EXPECT_EQ(resolved->row, &row);
        EXPECT_LE(row.label.size(), kSettingsLabelChars);
    }
    // The defaults stay the five sectors they always were.
    WheelConfig defaults;
    // The default media layer must list these five sectors in this order, numbered from 1.
    ApplyDefaultWheelConfig(defaults);
    EXPECT_EQ(SectorListLines(defaults, kLayerMedia),
              (std::vector<std::wstring>{L"[1] Format Image  ->  action:format", L"[2] Image to PDF  ->  action:pdf",
                                         L"[3] Screenshot  ->  action:screenshot", L"[4] Compress  ->  action:compress",
                                         L"[5] PDF Split  ->  action:split"}));
}

/*
 * Tests the rules the settings window applies when a press edits a WheelConfig: adding, updating
 * and deleting sectors within each layer's limits, resetting both layers, mapping tabs to layers,
 * formatting list lines and cleaning typed fields. Each test builds a config from the defaults
 * through WithLayer, calls one rule function and checks the SettingsEdit it returns (notice,
 * clearFields, refreshList) together with the layer's labels read back through Labels. A refusal
 * must leave the whole config equal to the copy taken before the press, and the layer not being
 * edited must never change.
 */
#include <gtest/gtest.h>

#include <string>

#include "config/settings_rules.h"

namespace {

// Starting from the defaults keeps the other layer filled, so the untouched-layer check compares
// real sectors; the chosen layer is then emptied and refilled with count sectors, so a count of 3
// gives labels S0,S1,S2 and targets t0,t1,t2.
WheelConfig WithLayer(int layer, int count) {
    WheelConfig c;
    ApplyDefaultWheelConfig(c);
    ClearLayer(c, layer);
    for (int i = 0; i < count; ++i)
        AppendSector(c, layer, {L"S" + std::to_wstring(i), L"t" + std::to_wstring(i)});
    return c;
}

// Every label is followed by a comma, so an empty layer gives an empty string and a missing or
// extra sector changes the result.
std::wstring Labels(const WheelConfig& c, int layer) {
    std::wstring out;
    for (const auto& s : c.layers[layer]) out += s.label + L",";
    return out;
}

}  // namespace

// One row per press: the layer before, the press, the box it asks for and the layer after.
TEST(SettingsRules, AddUpdateAndDeleteFollowTheLimits) {
    // Chooses which rule function the loop calls: Add goes to AddOrUpdateSector, Delete to
    // DeleteSelectedSector.
    enum Press { Add, Delete };
    // count is the layer's size before the press, selection -1 means no list line is selected,
    // label is null on Delete rows because only Add reads it, and after is the expected Labels
    // output.
    struct Row {
        const char* name;
        int count;
        Press press;
        int selection;
        const wchar_t* label;
        SettingsNotice notice;
        bool clearFields;
        const wchar_t* after;
    };
    // The rows pin the limits: eight sectors is full and an add is refused unless a selection
    // inside the layer turns it into an update, a selection of 8 on eight sectors counts as none,
    // a delete is refused at two or fewer, and a blank label is refused before the size is looked
    // at.
    const Row rows[] = {
        {"full layer, no selection: refused", 8, Add, -1, L"New", SettingsNotice::LayerFull, false,
         L"S0,S1,S2,S3,S4,S5,S6,S7,"},
        {"full layer, selection: updates", 8, Add, 7, L"New", SettingsNotice::None, false,
         L"S0,S1,S2,S3,S4,S5,S6,New,"},
        {"selection past the end counts as none", 8, Add, 8, L"New", SettingsNotice::LayerFull, false,
         L"S0,S1,S2,S3,S4,S5,S6,S7,"},
        {"five is no longer full", 5, Add, -1, L"New", SettingsNotice::None, false, L"S0,S1,S2,S3,S4,New,"},
        {"room left: appends", 3, Add, -1, L"New", SettingsNotice::None, false, L"S0,S1,S2,New,"},
        {"empty label refused before the limit", 5, Add, -1, L"", SettingsNotice::EmptyLabel, false,
         L"S0,S1,S2,S3,S4,"},
        {"blank label is empty", 3, Add, 0, L" \t ", SettingsNotice::EmptyLabel, false, L"S0,S1,S2,"},
        {"delete at 2 refused", 2, Delete, 1, nullptr, SettingsNotice::LayerAtMinimum, false, L"S0,S1,"},
        {"delete of a single loaded sector refused", 1, Delete, 0, nullptr, SettingsNotice::LayerAtMinimum, false,
         L"S0,"},
        {"delete line 2 of 3", 3, Delete, 1, nullptr, SettingsNotice::None, true, L"S0,S2,"},
        {"delete without selection: nothing, no box", 3, Delete, -1, nullptr, SettingsNotice::None, false,
         L"S0,S1,S2,"},
    };
    for (const Row& row : rows) {
        // Every row runs on both layers; 1 - layer below names the other one, which relies on the
        // two layer constants being 0 and 1.
        for (int layer : {kLayerMedia, kLayerWeb}) {
            WheelConfig c = WithLayer(layer, row.count);
            const WheelConfig before = c;
            // Every add uses the target "x", so only the label tells the sectors apart in the
            // after column.
            SettingsEdit edit = row.press == Add ? AddOrUpdateSector(c, layer, row.selection, row.label, L"x")
                                                 : DeleteSelectedSector(c, layer, row.selection);
            EXPECT_EQ(edit.notice, row.notice) << row.name;
            EXPECT_EQ(edit.clearFields, row.clearFields) << row.name;
            EXPECT_EQ(Labels(c, layer), row.after) << row.name;
            EXPECT_EQ(c.layers[1 - layer], before.layers[1 - layer]) << row.name << ": the other layer is untouched";
            // On a refusal the whole config, both layers included, must compare equal to the copy
            // taken before the press.
            if (row.notice != SettingsNotice::None) {
                EXPECT_TRUE(c == before) << row.name << ": a refusal changes nothing";
            }
        }
    }
}

TEST(SettingsRules, SecondPressAfterAnUpdateAppendsACopy) {
    WheelConfig c = WithLayer(kLayerWeb, 3);
    // The refresh after the update leaves the list without a selection, so the window passes -1.
    ASSERT_TRUE(AddOrUpdateSector(c, kLayerWeb, 1, L"Docs", L"https://docs").refreshList);
    ASSERT_EQ(AddOrUpdateSector(c, kLayerWeb, -1, L"Docs", L"https://docs").notice, SettingsNotice::None);
    EXPECT_EQ(Labels(c, kLayerWeb), L"S0,Docs,S2,Docs,");
    EXPECT_EQ(c.layers[kLayerWeb][3].target, L"https://docs");
    // List lines number sectors from 1 and join label and target with two spaces, an arrow and two
    // spaces.
    EXPECT_EQ(SectorListLines(c, kLayerWeb)[3], L"[4] Docs  ->  https://docs");
    for (const wchar_t* label : {L"Five", L"Six", L"Seven", L"Eight"})
        EXPECT_EQ(AddOrUpdateSector(c, kLayerWeb, -1, label, L"").notice, SettingsNotice::None) << "empty target is fine";
    EXPECT_EQ(AddOrUpdateSector(c, kLayerWeb, -1, L"Nine", L"").notice, SettingsNotice::LayerFull);
}

// The media layer is cut to 2 sectors and web sector 0 is changed, yet one reset must bring both
// layers back to the defaults; only tab 0 maps to the media layer, and any other value, -1 and 7
// included, maps to the web layer.
TEST(SettingsRules, ResetRestoresBothLayersWhicheverTabIsShown) {
    WheelConfig c = WithLayer(kLayerMedia, 2);
    UpdateSector(c, kLayerWeb, 0, L"Mine", L"https://mine");
    EXPECT_TRUE(ResetBothLayers(c).refreshList);
    WheelConfig defaults;
    ApplyDefaultWheelConfig(defaults);
    EXPECT_TRUE(c == defaults);
    EXPECT_EQ(LayerForTab(0), kLayerMedia);
    for (int tab : {1, -1, 7}) EXPECT_EQ(LayerForTab(tab), kLayerWeb) << tab;
}

TEST(SettingsRules, ListLinesAndFieldsKeepWhatTheFileCanHold) {
    WheelConfig c;
    ApplyDefaultWheelConfig(c);
    EXPECT_EQ(SectorListLines(c, kLayerMedia)[0], L"[1] Format Image  ->  action:format");
    EXPECT_EQ(SectorListLines(c, kLayerWeb).size(), 5u);
    // A 600-character label must still give a line of exactly kSectorLineChars characters.
    EXPECT_EQ(SectorListLine(0, {std::wstring(600, L'a'), L"t"}).size(), kSectorLineChars);

    struct Case {
        std::wstring in;
        size_t limit;
        std::wstring out;
    } cases[] = {
        {L"  Caf\u00E9  ", 127, L"Caf\u00E9"},
        {L"evil\r\nCount=9", 127, L"evil"},
        {L"one\ntwo", 127, L"one"},
        {std::wstring(126, L'a') + L" b", 127, std::wstring(126, L'a')},
        {std::wstring(600, L'q'), 511, std::wstring(511, L'q')},
        // The window's buffer already cut a pair: the lone first half goes.
        {std::wstring(126, L'a') + wchar_t(0xD83D), 127, std::wstring(126, L'a')},
    };
    // CleanSettingsField trims blanks at both ends, keeps only the text before the first line
    // break, clips to the limit, and drops a lone first half of a surrogate pair left at the end.
    for (const Case& k : cases) EXPECT_EQ(CleanSettingsField(k.in, k.limit), k.out);
    // Only with a 16-bit wchar_t is the emoji two units: 125 letters, a blank and the pair make
    // 128 units, clipping to 127 leaves the first half, which goes, and then the blank is trimmed,
    // leaving 125 letters.
    if constexpr (sizeof(wchar_t) == 2) {
        // A pair cut in half at the limit loses its lone first half, then the blank before it.
        std::wstring pair = std::wstring(125, L'a') + L" \U0001F600";
        EXPECT_EQ(CleanSettingsField(pair, 127), std::wstring(125, L'a'));
    }

    // Updating through selection 0 stores label and target only after trimming their surrounding
    // blanks.
    AddOrUpdateSector(c, kLayerMedia, 0, L"  Spaced  ", L" action:pdf ");
    EXPECT_EQ(c.layers[kLayerMedia][0], (WheelSector{L"Spaced", L"action:pdf"}));
}

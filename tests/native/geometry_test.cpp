/*
 * Checks the geometry of the pie-menu wheel: how many sectors each mode and layer has and how wide
 * each one is, which sector or central dead zone a window point falls in, when the hovered value
 * changes, how window size and centre scale with DPI, and where the window is placed inside a
 * monitor's work area. WithCounts and Mode build the WheelConfig and WheelState that SectorCount,
 * SectorAngle, HitTestSector and UpdateHovered take. MetricsForDpi produces the WheelMetrics that
 * PlaceWheel needs. The hit tests assume that a default state has the 96-DPI geometry: a 340-pixel
 * window centred at (170, 170).
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "wheel/geometry.h"

namespace {

// Only the number of entries per layer matters to geometry, so every entry gets the same filler
// label and target.
WheelConfig WithCounts(size_t media, size_t web) {
    WheelConfig c;
    for (size_t i = 0; i < media; ++i) AppendSector(c, kLayerMedia, {L"m", L"action:pdf"});
    for (size_t i = 0; i < web; ++i) AppendSector(c, kLayerWeb, {L"w", L"https://w"});
    return c;
}

// Other state fields keep their defaults, including the DPI, so hit points are relative to the
// 96-DPI centre at (170, 170).
WheelState Mode(WheelMode mode, int layer = 0) {
    WheelState s;
    s.mode = mode;
    s.layer = layer;
    return s;
}

}  // namespace

TEST(WheelGeometry, CountAndAnglePerModeAndLayer) {
    WheelConfig c = WithCounts(5, 2);
    // Layer 0 of the main wheel counts the media entries, so 5 sectors share 360 degrees at 72
    // each. Layer 1 counts the web entries: 2 sectors of 180 degrees.
    EXPECT_EQ(SectorCount(Mode(WheelMode::Main, 0), c), 5);
    EXPECT_FLOAT_EQ(SectorAngle(Mode(WheelMode::Main, 0), c), 72.0f);
    EXPECT_EQ(SectorCount(Mode(WheelMode::Main, 1), c), 2);
    EXPECT_FLOAT_EQ(SectorAngle(Mode(WheelMode::Main, 1), c), 180.0f);
    // The sub-wheels have fixed counts whatever the config or layer: 4 sectors of 90 degrees for
    // FormatSub and 3 of 120 for SnipSub.
    EXPECT_EQ(SectorCount(Mode(WheelMode::FormatSub, 1), c), 4);
    EXPECT_FLOAT_EQ(SectorAngle(Mode(WheelMode::FormatSub), c), 90.0f);
    EXPECT_EQ(SectorCount(Mode(WheelMode::SnipSub), c), 3);
    EXPECT_FLOAT_EQ(SectorAngle(Mode(WheelMode::SnipSub), c), 120.0f);
    WheelConfig empty;
    // An empty list still counts as one sector, so the angle is 360 and is never derived from a
    // zero count.
    EXPECT_EQ(SectorCount(Mode(WheelMode::Main), empty), 1);
    EXPECT_FLOAT_EQ(SectorAngle(Mode(WheelMode::Main), empty), 360.0f);
}

TEST(WheelHitTest, CentreDeadZoneEndsBelowRadius45) {
    WheelConfig c = WithCounts(5, 5);
    WheelState s;
    EXPECT_EQ(HitTestSector(s, c, 170, 170), kHoveredCentre);
    // 214 is 44 pixels from the centre, so it falls inside the dead zone. The zone ends before 45,
    // so a point at exactly 45 belongs to a sector.
    EXPECT_EQ(HitTestSector(s, c, 214, 170), kHoveredCentre);
    EXPECT_EQ(HitTestSector(s, c, 170 + 31, 170 + 31), kHoveredCentre);  // 43.8 from the centre
    EXPECT_EQ(HitTestSector(s, c, 215, 170), 0) << "exactly 45 is a sector";
    // 27² + 36² = 729 + 1296 = 2025 = 45², which places this point exactly on the edge.
    EXPECT_EQ(HitTestSector(s, c, 170 + 27, 170 + 36), 0) << "3-4-5 triangle: exactly 45";
}

TEST(WheelHitTest, FiveSectorsClockwiseFromThreeOClock) {
    // Screen y grows downward, so angles run clockwise. For example, (250, 160) is at atan2(-10,
    // 80) ≈ -7.1°, which becomes 352.9° and lands in sector 4 (288–360). A point one pixel above
    // the horizontal far to the right nears 360 and must still give 4, not 5.
    WheelConfig c = WithCounts(5, 5);
    WheelState s;
    struct Case {
        int x, y, expected;
    } cases[] = {{250, 170, 0}, {170, 250, 1}, {90, 170, 2}, {170, 90, 3}, {250, 160, 4},
                 {250, 171, 0}, {30000, 170, 0}, {-30000, 170, 2}, {170, 32767, 1}, {30000, 169, 4}};
    for (const Case& k : cases) EXPECT_EQ(HitTestSector(s, c, k.x, k.y), k.expected) << k.x << "," << k.y;
}

TEST(WheelHitTest, TwoSectorsSplitAtTheHorizontal) {
    WheelConfig c = WithCounts(2, 2);
    WheelState s;
    // With two halves, every point below the centre is in [0°, 180°) and so in sector 0. Every
    // point above it is in [180°, 360°) and so in sector 1.
    for (int x = 0; x < 340; x += 17) {
        if (x == 170) continue;
        EXPECT_EQ(HitTestSector(s, c, x, 250), 0) << x;
        EXPECT_EQ(HitTestSector(s, c, x, 90), 1) << x;
    }
    EXPECT_EQ(HitTestSector(s, c, 90, 170), 1) << "180 degrees belongs to the second half";
    EXPECT_EQ(HitTestSector(s, c, 250, 170), 0);
}

TEST(WheelHitTest, SubWheelsUseFixedAnglesAndEmptyListIsOneSector) {
    WheelConfig c = WithCounts(2, 2);
    // (170, 90) is at 270°. That gives 270/90 = 3 on FormatSub and 270/120 = 2.25, so sector 2, on
    // SnipSub. (90, 171) is at about 179.3°, which gives sector 1.
    EXPECT_EQ(HitTestSector(Mode(WheelMode::FormatSub), c, 170, 90), 3);
    EXPECT_EQ(HitTestSector(Mode(WheelMode::SnipSub), c, 170, 90), 2);
    EXPECT_EQ(HitTestSector(Mode(WheelMode::SnipSub), c, 90, 171), 1);
    WheelConfig empty;
    // All these points lie outside the dead zone, so an empty list maps them to its single sector
    // 0.
    for (int x : {0, 100, 339})
        for (int y : {0, 339}) EXPECT_EQ(HitTestSector(Mode(WheelMode::Main), empty, x, y), 0);
}

TEST(WheelHitTest, EveryPointOfTheWindowHitsAValidSector) {
    for (size_t n = 1; n <= 5; ++n) {
        WheelConfig c = WithCounts(n, n);
        WheelState s;
        // The grid reaches 400 pixels past the window on every side. For each sector count, any
        // point must give either the centre or an index in [0, n), never n itself.
        for (int y = -400; y <= 740; y += 3)
            for (int x = -400; x <= 740; x += 3) {
                int32_t h = HitTestSector(s, c, x, y);
                ASSERT_TRUE(h == kHoveredCentre || (h >= 0 && h < static_cast<int32_t>(n))) << x << "," << y;
            }
    }
}

TEST(WheelHitTest, RedrawOnlyWhenTheHoveredValueChanges) {
    WheelConfig c = WithCounts(5, 5);
    WheelState s;
    // A default state is not hovering sector 0, so the first move into it reports a change. (171,
    // 171) is 1.4 pixels from the centre, and (160, 165) is about 11 pixels away, so both are in
    // the dead zone.
    EXPECT_TRUE(UpdateHovered(s, c, 250, 170));
    EXPECT_EQ(s.hovered, 0);
    EXPECT_FALSE(UpdateHovered(s, c, 260, 180)) << "same sector";
    EXPECT_TRUE(UpdateHovered(s, c, 170, 250));
    EXPECT_EQ(s.hovered, 1);
    EXPECT_TRUE(UpdateHovered(s, c, 171, 171));
    EXPECT_EQ(s.hovered, kHoveredCentre);
    EXPECT_FALSE(UpdateHovered(s, c, 160, 165)) << "still in the centre";
}

TEST(WheelGeometry, MetricsPerDpiKeepAWholePixelCentre) {
    struct Case {
        int dpi, size, centre;
    } cases[] = {{96, 340, 170}, {120, 426, 213}, {144, 510, 255}, {168, 596, 298}, {192, 680, 340}, {288, 1020, 510},
                 {0, 340, 170}, {20, 340, 170}, {-96, 340, 170}, {1000000, 340, 170}};
    for (const Case& k : cases) {
        WheelMetrics m = MetricsForDpi(k.dpi);
        EXPECT_EQ(m.size, k.size) << k.dpi;
        EXPECT_EQ(m.centre, k.centre) << k.dpi;
    }
}

// At a higher DPI every point of the 96-DPI window, scaled about the centre, hits the same
// sector (or the centre). The steps keep the scaled offsets whole, so no rounding enters.
TEST(WheelHitTest, ScaledPointsHitTheSameSectorAtEveryDpi) {
    struct Case {
        int dpi, step;
    } dpis[] = {{120, 4}, {144, 2}, {192, 1}};
    for (const Case& k : dpis)
        for (size_t n = 1; n <= 5; ++n)
            for (WheelMode mode : {WheelMode::Main, WheelMode::FormatSub, WheelMode::SnipSub}) {
                // The media and web counts add up to 6, and the layer alternates with n, so both
                // layers are tried with different counts.
                WheelConfig c = WithCounts(n, 6 - n);
                WheelState base = Mode(mode, static_cast<int>(n) % 2);
                WheelState scaled = base;
                scaled.dpi = k.dpi;
                const int centre = MetricsForDpi(k.dpi).centre;
                const int num = k.dpi, den = 96;
                for (int dy = -200; dy <= 200; dy += k.step)
                    for (int dx = -200; dx <= 200; dx += k.step) {
                        int32_t want = HitTestSector(base, c, 170 + dx, 170 + dy);
                        int32_t got = HitTestSector(scaled, c, centre + dx * num / den, centre + dy * num / den);
                        ASSERT_EQ(got, want) << "dpi " << k.dpi << " n " << n << " at " << dx << "," << dy;
                    }
            }
    // The dead zone's edge at 144 DPI: radius 67.5 about (255, 255).
    WheelConfig c = WithCounts(5, 5);
    WheelState s;
    s.dpi = 144;
    // At 144 DPI, 67 pixels is inside the 67.5 radius and 68 is outside. 68 pixels to the right is
    // 0°, which is sector 0. 68 pixels above is 270°, which is sector 3 of five.
    EXPECT_EQ(HitTestSector(s, c, 255 + 67, 255), kHoveredCentre);
    EXPECT_EQ(HitTestSector(s, c, 255 + 68, 255), 0);
    EXPECT_EQ(HitTestSector(s, c, 255, 255 - 67), kHoveredCentre);
    EXPECT_EQ(HitTestSector(s, c, 255, 255 - 68), 3);
}

// Work areas of real layouts: the primary at the origin with the taskbar on each side, a monitor
// left of and one above the primary (negative coordinates), and scales of 100, 150 and 200 %.
TEST(WheelPlacement, InsideTheWorkAreaOfTheMonitorUnderThePress) {
    // A work area is given as left, top, right, bottom, and the window's far edges may reach right
    // and bottom. For example, bottomBar stops 40 pixels above the screen's foot, so the lowest
    // origin is 1040 − 340 = 700.
    const WorkArea bottomBar{0, 0, 1920, 1040}, topBar{0, 40, 1920, 1080}, leftBar{62, 0, 1920, 1080},
        rightBar{0, 0, 1858, 1080}, leftOfPrimary{-2560, -200, 0, 1240}, abovePrimary{0, -2160, 3840, -48},
        tiny{100, 100, 400, 350};
    struct Case {
        const char* what;
        WorkArea work;
        int dpi;
        ScreenPoint press, origin, centre;
    } cases[] = {
        {"middle: centred on the press", bottomBar, 96, {960, 500}, {790, 330}, {960, 500}},
        {"right edge", bottomBar, 96, {1919, 500}, {1580, 330}, {1750, 500}},
        {"top-left corner", bottomBar, 96, {0, 0}, {0, 0}, {170, 170}},
        {"just above the bottom taskbar", bottomBar, 96, {960, 1039}, {790, 700}, {960, 870}},
        {"on the bottom taskbar itself", bottomBar, 96, {960, 1070}, {790, 700}, {960, 870}},
        {"under the top taskbar", topBar, 96, {300, 45}, {130, 40}, {300, 210}},
        {"beside the left taskbar", leftBar, 96, {70, 600}, {62, 430}, {232, 600}},
        {"beside the right taskbar", rightBar, 96, {1850, 1079}, {1518, 740}, {1688, 910}},
        {"exactly fits at the corner", bottomBar, 96, {170, 170}, {0, 0}, {170, 170}},
        {"one pixel short of fitting", bottomBar, 96, {169, 870}, {0, 700}, {170, 870}},
        {"left monitor, its left edge, 150 %", leftOfPrimary, 144, {-2560, 500}, {-2560, 245}, {-2305, 500}},
        {"left monitor, its right edge at x = -1", leftOfPrimary, 144, {-1, -200}, {-510, -200}, {-255, 55}},
        {"upper monitor, bottom-right, 200 %", abovePrimary, 192, {3839, -49}, {3160, -728}, {3500, -388}},
        {"upper monitor, middle, 200 %", abovePrimary, 192, {1920, -1000}, {1580, -1340}, {1920, -1000}},
        {"work area smaller than the wheel: centred on it", tiny, 96, {390, 110}, {80, 55}, {250, 225}},
        {"smaller at 150 %: centred whatever the press", tiny, 144, {101, 349}, {-5, -30}, {250, 225}},
    };
    // When the work area is smaller than the wheel, the wheel is centred on the area instead: (100
    // + 400)/2 = 250 and (100 + 350)/2 = 225. At 144 DPI the origin is then 250 − 255 = −5,
    // outside the area.
    for (const Case& k : cases) {
        const WheelMetrics m = MetricsForDpi(k.dpi);
        const WheelPlacement p = PlaceWheel(k.press, k.work, m);
        EXPECT_EQ(p.origin.x, k.origin.x) << k.what;
        EXPECT_EQ(p.origin.y, k.origin.y) << k.what;
        EXPECT_EQ(p.centre.x, k.centre.x) << k.what;
        EXPECT_EQ(p.centre.y, k.centre.y) << k.what;
        // The moved flag must be true exactly when the centre is not on the press.
        EXPECT_EQ(p.moved, k.centre.x != k.press.x || k.centre.y != k.press.y) << k.what;
    }
}

// Over every press on a work area the window fits in, it lies wholly inside, keeps its centre
// on the press wherever that fits, and otherwise moves no further than the edge demands.
TEST(WheelPlacement, WholeInsideAndMovedNoFurtherThanNeeded) {
    // The 1280 × 1024 area is larger than the biggest tested window (680 at 192 DPI), so the
    // containment assertions always apply. Presses also start 20 pixels beyond each edge.
    const WorkArea work{-1280, -300, 0, 724};  // 1280 x 1024, left of and above the primary
    for (int dpi : {96, 144, 192}) {
        const WheelMetrics m = MetricsForDpi(dpi);
        for (int32_t y = work.top - 20; y < work.bottom + 20; y += 7)
            for (int32_t x = work.left - 20; x < work.right + 20; x += 11) {
                const WheelPlacement p = PlaceWheel({x, y}, work, m);
                ASSERT_GE(p.origin.x, work.left);
                ASSERT_GE(p.origin.y, work.top);
                ASSERT_LE(p.origin.x + m.size, work.right);
                ASSERT_LE(p.origin.y + m.size, work.bottom);
                ASSERT_EQ(p.centre.x - p.origin.x, m.centre);
                // The distance moved is exactly the part of the centred window that stuck out.
                const int32_t overLeft = std::max(0, work.left - (x - m.centre));
                const int32_t overRight = std::max(0, (x - m.centre + m.size) - work.right);
                ASSERT_EQ(p.centre.x - x, overLeft - overRight) << dpi << " at " << x << "," << y;
                const int32_t overTop = std::max(0, work.top - (y - m.centre));
                const int32_t overBottom = std::max(0, (y - m.centre + m.size) - work.bottom);
                ASSERT_EQ(p.centre.y - y, overTop - overBottom) << dpi << " at " << x << "," << y;
            }
    }
}

// The area crop over several monitors: the virtual screen of a layout, and a drag anywhere on it
// (on a monitor left of or above the primary, across two, past the edge) giving exactly the
// dragged desktop pixels.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "capture/capture.h"
#include "capture/screen_area.h"

namespace {

struct Drag {
    int x0, y0, x1, y1;              // desktop coordinates of the press and the release
    std::optional<ScreenRect> want;  // the desktop rectangle captured
};

struct Layout {
    const char* name;
    std::vector<ScreenRect> monitors;  // physical pixels; the primary is the one at (0, 0)
    ScreenRect virtualScreen;
    std::vector<Drag> drags;
};

// What the overlay makes of a drag between two desktop points, as a desktop rectangle.
std::optional<ScreenRect> DragOnDesktop(const ScreenRect& frame, const Drag& d) {
    int x0, y0, x1, y1;
    ScreenToOverlay(frame, d.x0, d.y0, x0, y0);
    ScreenToOverlay(frame, d.x1, d.y1, x1, y1);
    SnipDrag drag;
    BeginDrag(drag, x0, y0);
    MoveDrag(drag, x1, y1);
    const std::optional<SelectionRect> picked = FinishDrag(drag, frame.width, frame.height);
    if (!picked) return std::nullopt;
    return SelectionOnScreen(frame, *picked);
}

}  // namespace

TEST(CaptureScreenArea, DragsOnEveryMonitorOfALayoutGiveTheDraggedDesktopPixels) {
    const Layout layouts[] = {
        {"one monitor",
         {{0, 0, 1920, 1080}},
         {0, 0, 1920, 1080},
         {{100, 100, 300, 250, ScreenRect{100, 100, 200, 150}}, {1900, 1000, 2500, 1500, ScreenRect{1900, 1000, 20, 80}}}},
        {"left of a 150 % primary",
         {{0, 0, 2560, 1440}, {-1920, 0, 1920, 1080}},
         {-1920, 0, 4480, 1440},
         {{-1800, 50, -1500, 400, ScreenRect{-1800, 50, 300, 350}},
          {-1500, 400, -1800, 50, ScreenRect{-1800, 50, 300, 350}},  // dragged up-left
          {-100, 500, 300, 700, ScreenRect{-100, 500, 400, 200}},    // across both
          {-2500, 10, -1900, 60, ScreenRect{-1920, 10, 20, 50}},     // past the left edge
          {-1920, 0, -1915, 200, std::nullopt}}},                   // 5 wide
        {"above the primary",
         {{0, 0, 1920, 1080}, {0, -1440, 2560, 1440}},
         {0, -1440, 2560, 2520},
         {{200, -1300, 700, -900, ScreenRect{200, -1300, 500, 400}},
          {600, -30, 900, 40, ScreenRect{600, -30, 300, 70}},
          {10, -2000, 40, -1400, ScreenRect{10, -1440, 30, 40}}}},
        {"left of and above a 200 % laptop",
         {{0, 0, 3840, 2160}, {-1920, -600, 1920, 1200}},
         {-1920, -600, 5760, 2760},
         {{-1920, -600, -1914, -594, ScreenRect{-1920, -600, 6, 6}},  // the very corner, 6 x 6
          {-10, -10, 10, 10, ScreenRect{-10, -10, 20, 20}},
          {3830, 2150, 3900, 2300, ScreenRect{3830, 2150, 10, 10}}}},
        {"portrait left and above, a third on the right",
         {{0, 0, 1920, 1080}, {-1080, -420, 1080, 1920}, {1920, 0, 1920, 1080}},
         {-1080, -420, 4920, 1920},
         {{-1000, -400, -200, 1400, ScreenRect{-1000, -400, 800, 1800}},
          {1800, 200, 2100, 260, ScreenRect{1800, 200, 300, 60}},
          {-1080, -420, 3840, 1500, ScreenRect{-1080, -420, 4920, 1920}}}},  // everything
    };
    for (const Layout& layout : layouts) {
        const ScreenRect vs = VirtualScreenOf(layout.monitors);
        EXPECT_EQ(vs, layout.virtualScreen) << layout.name;
        const ScreenRect frame = OverlayFrame(vs, layout.monitors[0].width, layout.monitors[0].height);
        EXPECT_EQ(frame, layout.virtualScreen) << layout.name;
        for (const Drag& d : layout.drags) {
            EXPECT_EQ(DragOnDesktop(frame, d), d.want)
                << layout.name << ": " << d.x0 << "," << d.y0 << " -> " << d.x1 << "," << d.y1;
        }
    }
}

TEST(CaptureScreenArea, AnEmptyReportFallsBackToThePrimaryScreen) {
    EXPECT_EQ(VirtualScreenOf({}), (ScreenRect{}));
    EXPECT_EQ(OverlayFrame({}, 1024, 768), (ScreenRect{0, 0, 1024, 768}));
    EXPECT_EQ(OverlayFrame({-5, -5, 0, 600}, 1024, 768), (ScreenRect{0, 0, 1024, 768}));
    EXPECT_EQ(OverlayFrame({-1280, 0, 2304, 1024}, 1024, 768), (ScreenRect{-1280, 0, 2304, 1024}));
}

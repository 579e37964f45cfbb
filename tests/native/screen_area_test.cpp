// The area crop over several monitors: a drag anywhere on the virtual screen (on a monitor left
// of or above the primary, across two, past the edge) gives exactly the dragged desktop pixels.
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
    ScreenRect virtualScreen;  // as the system reports it, in physical pixels
    std::vector<Drag> drags;
};

// What the overlay makes of a drag between two desktop points. The overlay sits on the frame's
// top-left corner, so the system hands it desktop points less that corner.
std::optional<ScreenRect> DragOnDesktop(const ScreenRect& frame, const Drag& d) {
    SnipDrag drag;
    BeginDrag(drag, d.x0 - frame.left, d.y0 - frame.top);
    MoveDrag(drag, d.x1 - frame.left, d.y1 - frame.top);
    const std::optional<SelectionRect> picked = FinishDrag(drag, frame.width, frame.height);
    if (!picked) return std::nullopt;
    return SelectionOnScreen(frame, *picked);
}

}  // namespace

TEST(CaptureScreenArea, DragsOnEveryMonitorOfALayoutGiveTheDraggedDesktopPixels) {
    const Layout layouts[] = {
        {"one monitor, 1920 x 1080",
         {0, 0, 1920, 1080},
         {{100, 100, 300, 250, ScreenRect{100, 100, 200, 150}}, {1900, 1000, 2500, 1500, ScreenRect{1900, 1000, 20, 80}}}},
        {"1920 x 1080 at 100 % left of a 2560 x 1440 primary at 150 %",
         {-1920, 0, 4480, 1440},
         {{-1800, 50, -1500, 400, ScreenRect{-1800, 50, 300, 350}},
          {-1500, 400, -1800, 50, ScreenRect{-1800, 50, 300, 350}},  // dragged up-left
          {-100, 500, 300, 700, ScreenRect{-100, 500, 400, 200}},    // across both
          {-2500, 10, -1900, 60, ScreenRect{-1920, 10, 20, 50}},     // past the left edge
          {-1920, 0, -1915, 200, std::nullopt}}},                   // 5 wide
        {"2560 x 1440 above a 1920 x 1080 primary",
         {0, -1440, 2560, 2520},
         {{200, -1300, 700, -900, ScreenRect{200, -1300, 500, 400}},
          {600, -30, 900, 40, ScreenRect{600, -30, 300, 70}},
          {10, -2000, 40, -1400, ScreenRect{10, -1440, 30, 40}}}},
        {"1920 x 1200 left of and above a 3840 x 2160 laptop at 200 %",
         {-1920, -600, 5760, 2760},
         {{-1920, -600, -1914, -594, ScreenRect{-1920, -600, 6, 6}},  // the very corner, 6 x 6
          {-10, -10, 10, 10, ScreenRect{-10, -10, 20, 20}},
          {3830, 2150, 3900, 2300, ScreenRect{3830, 2150, 10, 10}}}},
        {"portrait 1080 x 1920 left and above, a third 1920 x 1080 on the right",
         {-1080, -420, 4920, 1920},
         {{-1000, -400, -200, 1400, ScreenRect{-1000, -400, 800, 1800}},
          {1800, 200, 2100, 260, ScreenRect{1800, 200, 300, 60}},
          {-1080, -420, 3840, 1500, ScreenRect{-1080, -420, 4920, 1920}}}},  // everything
    };
    for (const Layout& layout : layouts) {
        const ScreenRect frame = OverlayFrame(layout.virtualScreen, 1920, 1080);
        EXPECT_EQ(frame, layout.virtualScreen) << layout.name;
        for (const Drag& d : layout.drags) {
            EXPECT_EQ(DragOnDesktop(frame, d), d.want)
                << layout.name << ": " << d.x0 << "," << d.y0 << " -> " << d.x1 << "," << d.y1;
        }
    }
}

TEST(CaptureScreenArea, AnEmptyReportFallsBackToThePrimaryScreen) {
    EXPECT_EQ(OverlayFrame({}, 1024, 768), (ScreenRect{0, 0, 1024, 768}));
    EXPECT_EQ(OverlayFrame({-5, -5, 0, 600}, 1024, 768), (ScreenRect{0, 0, 1024, 768}));
}

// Sector geometry and the hit test: pure single-precision arithmetic on window coordinates.
#pragma once

#include "config/wheel_actions.h"
#include "config/wheel_config.h"
#include "wheel/wheel_state.h"

// The wheel window at one DPI. Lengths scale by dpi / 96; the centre stays on a whole pixel so
// that the window can be centred on the press point, and the window is twice the centre wide.
struct WheelMetrics {
    int32_t dpi = kBaseDpi;
    float scale = 1.0f;
    int size = kWheelSize;
    int centre = kWheelCentre;
};

// A DPI outside what any display reports (a failed lookup gives 0) is taken as kBaseDpi.
WheelMetrics MetricsForDpi(int32_t dpi);
// A position of the kBaseDpi picture (window pixels) in the window at m.
inline float ScalePosition(const WheelMetrics& m, float p) {
    return static_cast<float>(m.centre) + (p - static_cast<float>(kWheelCentre)) * m.scale;
}

// The sub-wheel a mode shows; SubWheel::None on the main wheel.
SubWheel SubWheelOf(WheelMode mode);

// Sectors of the current mode; an empty main-mode list counts as one.
int SectorCount(const WheelState& state, const WheelConfig& config);
// 360 / SectorCount.
float SectorAngle(const WheelState& state, const WheelConfig& config);

// The sector index under window point (x, y) of the wheel at state.dpi, or kHoveredCentre
// inside the dead zone.
int32_t HitTestSector(const WheelState& state, const WheelConfig& config, int x, int y);
// Stores the hit in state.hovered; true when it changed (the caller then redraws).
bool UpdateHovered(WheelState& state, const WheelConfig& config, int x, int y);

// A monitor's work area on the virtual screen in physical pixels, right and bottom exclusive.
struct WorkArea {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// Where the wheel window goes for a press: its top-left corner and the screen point of its centre.
struct WheelPlacement {
    ScreenPoint origin;
    ScreenPoint centre;
    bool moved = false;  // the centre is not the press point: the pointer must be brought to it
};

// Centres the window of m.size pixels on the press point where that keeps it wholly inside the
// work area; otherwise moves it inward just enough, and centres it on the work area along an axis
// where the work area is narrower than the window. A wheel cut by the screen edge or hidden under
// the taskbar would leave sectors the pointer cannot reach.
WheelPlacement PlaceWheel(ScreenPoint press, const WorkArea& workArea, const WheelMetrics& m);

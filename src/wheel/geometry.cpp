#include "wheel/geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Beyond what displays report; also keeps the window's size far inside the int range.
constexpr int32_t kMinDpi = kBaseDpi / 2;
constexpr int32_t kMaxDpi = kBaseDpi * 8;

}  // namespace

WheelMetrics MetricsForDpi(int32_t dpi) {
    WheelMetrics m;
    if (dpi < kMinDpi || dpi > kMaxDpi) dpi = kBaseDpi;
    m.dpi = dpi;
    m.scale = static_cast<float>(dpi) / static_cast<float>(kBaseDpi);
    m.centre = static_cast<int>(std::lround(static_cast<float>(kWheelCentre) * m.scale));
    m.size = 2 * m.centre;
    return m;
}

SubWheel SubWheelOf(WheelMode mode) {
    switch (mode) {
    case WheelMode::FormatSub: return SubWheel::Format;
    case WheelMode::SnipSub: return SubWheel::Snip;
    case WheelMode::Main: break;
    }
    return SubWheel::None;
}

int SectorCount(const WheelState& state, const WheelConfig& config) {
    const SubWheel sub = SubWheelOf(state.mode);
    size_t n = sub != SubWheel::None ? SubWheelItems(sub).size() : LayerLength(config, state.layer);
    return n == 0 ? 1 : static_cast<int>(n);
}

float SectorAngle(const WheelState& state, const WheelConfig& config) {
    return 360.0f / static_cast<float>(SectorCount(state, config));
}

int32_t HitTestSector(const WheelState& state, const WheelConfig& config, int x, int y) {
    const WheelMetrics m = MetricsForDpi(state.dpi);
    float dx = static_cast<float>(x - m.centre);
    float dy = static_cast<float>(y - m.centre);
    if (std::sqrt(dx * dx + dy * dy) < kCentreRadius * m.scale) return kHoveredCentre;
    float angle = std::atan2(dy, dx) * 57.295776f;
    if (angle < 0.0f) angle += 360.0f;
    int32_t index = static_cast<int32_t>(angle / SectorAngle(state, config));
    // Rounding can only reach the count for an angle a hair below 360; keep it in the last sector.
    int count = SectorCount(state, config);
    return index < count ? index : count - 1;
}

bool UpdateHovered(WheelState& state, const WheelConfig& config, int x, int y) {
    int32_t hit = HitTestSector(state, config, x, y);
    if (hit == state.hovered) return false;
    state.hovered = hit;
    return true;
}

namespace {

// The window's start along one axis: centred on the press, else pushed inside [low, high).
int32_t PlaceAxis(int32_t press, int32_t low, int32_t high, int size, int centre) {
    const int64_t span = int64_t(high) - low;
    if (span < size) return static_cast<int32_t>(low + (span - size) / 2);
    const int64_t start = int64_t(press) - centre;
    return static_cast<int32_t>(std::clamp<int64_t>(start, low, int64_t(high) - size));
}

}  // namespace

WheelPlacement PlaceWheel(ScreenPoint press, const WorkArea& workArea, const WheelMetrics& m) {
    WheelPlacement p;
    p.origin.x = PlaceAxis(press.x, workArea.left, workArea.right, m.size, m.centre);
    p.origin.y = PlaceAxis(press.y, workArea.top, workArea.bottom, m.size, m.centre);
    p.centre = {p.origin.x + m.centre, p.origin.y + m.centre};
    p.moved = p.centre.x != press.x || p.centre.y != press.y;
    return p;
}

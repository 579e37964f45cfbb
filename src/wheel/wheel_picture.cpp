/*
 * Turns a WheelState and WheelConfig into an ordered list of DrawOps, so the platform layer only
 * has to draw them. WheelFaces picks the label and glyph of each sector in the current mode.
 * BuildWheelPicture lays out the shadow, pies, rings, sector texts and centre texts at kBaseDpi
 * and scales them through the metrics for state.dpi. FontPixelSize gives font sizes from the same
 * metrics. Text ops hold views, so the config, static strings and picture.countText must outlive
 * the ops.
 */
#include "wheel/wheel_picture.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "wheel/geometry.h"

namespace {

// More sectors than this leave labels of neighbouring sectors closer than the label box is wide.
constexpr int kWideLabelSectors = 5;

DrawOp Circle(RectF r, uint32_t fill, uint32_t pen, float penWidth) {
    DrawOp op{DrawKind::Circle, r};
    op.fill = fill;
    op.pen = pen;
    op.penWidth = penWidth;
    return op;
}

DrawOp Text(std::wstring_view text, RectF r, FontRole font, uint32_t color) {
    DrawOp op{DrawKind::Text, r};
    op.text = text;
    op.font = font;
    op.color = color;
    return op;
}

}  // namespace

std::vector<std::wstring_view> TableGlyphs() {
    std::vector<std::wstring_view> glyphs;
    auto add = [&glyphs](std::wstring_view g) {
        // The linear search keeps the order in which glyphs are first seen and skips repeats.
        if (std::find(glyphs.begin(), glyphs.end(), g) == glyphs.end()) glyphs.push_back(g);
    };
    for (const ActionRow& row : MediaActionTable()) add(row.glyph);
    for (SubWheel sub : {SubWheel::Format, SubWheel::Snip})
        for (const SubWheelItem& item : SubWheelItems(sub)) add(item.glyph);
    for (std::wstring_view g : SiteGlyphs()) add(g);
    add(kNoGlyph);
    return glyphs;
}

std::vector<SectorFace> WheelFaces(const WheelState& state, const WheelConfig& config) {
    std::vector<SectorFace> faces;
    if (const SubWheel sub = SubWheelOf(state.mode); sub != SubWheel::None) {
        for (const SubWheelItem& item : SubWheelItems(sub)) faces.push_back({item.label, item.glyph});
        return faces;
    }
    size_t n = LayerLength(config, state.layer);
    for (size_t i = 0; i < n; ++i) {
        const WheelSector* sector = SectorAt(config, state.layer, i);
        // The glyph comes from the sector's target for its layer, not from the label.
        faces.push_back({sector->label, GlyphForTarget(state.layer, sector->target)});
    }
    return faces;
}

float FontPixelSize(FontRole role, int32_t dpi) {
    const float points = role == FontRole::Icon ? kIconFontSize : role == FontRole::Small ? kSmallFontSize : kLabelFontSize;
    // Converts points to pixels at 72 points per inch, using the DPI the metrics settle on; at a
    // metrics DPI of 96, the 9.5-point label font is about 12.67 px.
    return points * static_cast<float>(MetricsForDpi(dpi).dpi) / 72.0f;
}

void BuildWheelPicture(const WheelState& state, const WheelConfig& config, size_t fileCount, WheelPicture& picture,
                       bool counting) {
    auto& ops = picture.ops;
    // Ops are rebuilt from scratch each call, so views from an earlier build are dropped with
    // them.
    ops.clear();
    const WheelMetrics m = MetricsForDpi(state.dpi);
    picture.metrics = m;
    // Every rectangle and length below is given at kBaseDpi; at that DPI both maps are the identity.
    auto at = [&m](RectF r) {
        return RectF{ScalePosition(m, r.x), ScalePosition(m, r.y), r.width * m.scale, r.height * m.scale};
    };
    auto len = [&m](float v) { return v * m.scale; };
    const std::vector<SectorFace> faces = WheelFaces(state, config);
    // An empty face list still draws one whole pie, with d = 360, while the label loop draws no
    // text.
    const int n = faces.empty() ? 1 : static_cast<int>(faces.size());
    const float d = 360.0f / static_cast<float>(n);
    const bool centreHovered = state.hovered == kHoveredCentre;

    ops.push_back(Circle(at({16, 16, 308, 308}), 0, kShadowColor, len(12.0f)));

    for (int i = 0; i < n; ++i) {
        // A negative hovered value matches no pie, so none is highlighted.
        bool hot = i == state.hovered;
        DrawOp pie{DrawKind::Pie, at({20, 20, 300, 300})};
        // Trimming 1.1 degrees at each end leaves a 2.2-degree gap between neighbours: with 6
        // sectors, d = 60 and the pies start at 1.1, 61.1 and so on, each spanning 57.8 degrees.
        pie.startAngle = static_cast<float>(i) * d + 1.1f;
        pie.sweepAngle = d - 2.2f;
        pie.fill = hot ? kHoverFill : kSectorFill;
        pie.pen = hot ? kWhite : kSectorPen;
        pie.penWidth = len(hot ? 2.0f : 1.0f);
        ops.push_back(pie);
    }

    ops.push_back(Circle(at({20, 20, 300, 300}), 0, kRimPen, len(1.5f)));
    ops.push_back(Circle(at({123, 123, 94, 94}), 0, kInnerRingPen, len(2.0f)));
    ops.push_back(Circle(at({125, 125, 90, 90}), centreHovered ? kCentreHoverFill : kCentreFill,
                         centreHovered ? kWhite : kCentrePen, len(1.5f)));

    const float centre = static_cast<float>(m.centre);
    const float labelRadius = len(kLabelRadius);
    // With many sectors a label gets the room between its neighbours' anchors, and a second line.
    float labelWidth = 96.0f, labelHeight = 22.0f;
    if (n > kWideLabelSectors) {
        // The width is the chord between neighbouring anchors minus 4, at base DPI: with 8
        // sectors, 2 × 97.5 × sin(22.5°) − 4 ≈ 70.6; with 6, it is 93.5.
        labelWidth = 2.0f * kLabelRadius * std::sin(3.1415927f / static_cast<float>(n)) - 4.0f;
        labelHeight = 36.0f;
    }
    for (size_t j = 0; j < faces.size(); ++j) {
        // Each label sits at the middle angle of its sector; multiplying by 0.017453292 turns
        // degrees into radians, and y grows downward, matching the pies' clockwise angles.
        float a = (static_cast<float>(j) + 0.5f) * d;
        float x = centre + labelRadius * std::cos(a * 0.017453292f);
        float y = centre + labelRadius * std::sin(a * 0.017453292f);
        bool hot = static_cast<int32_t>(j) == state.hovered;
        // The glyph's 70×20 box sits just above the anchor, and the label box starts 1 px below
        // it.
        ops.push_back(Text(faces[j].glyph, {x - len(35), y - len(22), len(70), len(20)}, FontRole::Icon,
                           hot ? kWhite : kGlyphColor));
        ops.push_back(Text(faces[j].label, {x - len(labelWidth / 2), y + len(1), len(labelWidth), len(labelHeight)},
                           FontRole::Label, kWhite));
    }

    // The centre's hover text takes precedence over the file count and the layer title; a release
    // there cancels, as DecideDispatch shows.
    if (centreHovered) {
        ops.push_back(Text(L"\u2715 BATAL", at({135, 156, 70, 28}), FontRole::Label, kWhite));
    } else if (state.mode == WheelMode::Main && fileCount > 0) {
        // The text is written into the picture's own buffer, so the op's view stays valid after
        // this call returns.
        FormatText32(picture.countText, L"%d FILE", static_cast<int>(fileCount));
        ops.push_back(Text(picture.countText, at({135, 154, 70, 16}), FontRole::Label, kAccent));
        ops.push_back(Text(L"\u2715 Tutup", at({135, 171, 70, 12}), FontRole::Small, kAccent));
    } else if (state.mode == WheelMode::Main) {
        ops.push_back(Text(state.layer == kLayerWeb ? L"WEB" : L"MEDIA", at({135, 156, 70, 14}), FontRole::Small, kWhite));
        // Two dots, with the accent colour on the active layer: the left dot for media, the right
        // dot for web.
        ops.push_back(Circle(at({164, 174, 4, 4}), state.layer == kLayerWeb ? kDimDot : kAccent, 0, 0.0f));
        ops.push_back(Circle(at({176, 174, 4, 4}), state.layer == kLayerWeb ? kAccent : kDimDot, 0, 0.0f));
        // The selection is still being read: a mark where the count will stand, never a number
        // that could be taken for the count.
        if (counting) ops.push_back(Text(kCountingMark, at({135, 180, 70, 14}), FontRole::Label, kAccent));
    } else {
        // In a sub-wheel, the centre shows its title and a close hint.
        ops.push_back(Text(SubWheelTitle(SubWheelOf(state.mode)), at({135, 156, 70, 14}),
                           FontRole::Small, kWhite));
        ops.push_back(Text(L"\u2715 Tutup", at({135, 172, 70, 12}), FontRole::Small, kAccent));
    }
}

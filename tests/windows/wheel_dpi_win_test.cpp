// The wheel on scaled displays and its icon glyphs, drawn by the real graphics library.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/gdiplus_flat.h"
#include "config/wheel_actions.h"
#include "config/wheel_config.h"
#include "targets/targets_win.h"
#include "wheel/geometry.h"
#include "wheel/wheel_picture.h"
#include "wheel/wheel_win.h"
#include "wheel_test_util.h"

namespace {

// No face has a glyph for an unassigned code point: the face draws its missing-glyph box.
constexpr std::wstring_view kUnassigned = L"\u0378";

// Starts GDI+ for the lifetime of a test scope and shuts it down with the token that startup
// handed back; it must outlive every painting call in the test that declares it.
class GdiplusScope {
public:
    GdiplusScope() {
        GdiplusStartupInput input;
        GdiplusStartup(&token_, &input, nullptr);
    }
    ~GdiplusScope() { GdiplusShutdown(token_); }

private:
    ULONG_PTR token_ = 0;
};

// Allocates a size-by-size buffer of zeroed, fully transparent pixels and lets the wheel renderer
// fill it. The size_t cast widens before the multiply, so 510 at 150 % gives 260100 pixels. A
// failed paint is recorded, but the buffer is still returned.
std::vector<uint32_t> Paint(const WheelPicture& picture) {
    std::vector<uint32_t> px(static_cast<size_t>(picture.metrics.size) * picture.metrics.size, 0);
    EXPECT_TRUE(PaintWheelPicture(px.data(), picture, nullptr));
    return px;
}

// A picture of one icon-font text in a glyph box the size the wheel gives it at dpi.
std::vector<uint32_t> PaintIcon(std::wstring_view text, int dpi) {
    WheelPicture p;
    p.metrics = MetricsForDpi(dpi);
    const float s = p.metrics.scale;
    // The glyph box is 70 by 20 at (100, 100) in 96-DPI units, multiplied by the metrics' scale;
    // with a scale of 1.5 it becomes 105 by 30 at (150, 150).
    DrawOp op{DrawKind::Text, {100 * s, 100 * s, 70 * s, 20 * s}};
    op.text = text;
    op.font = FontRole::Icon;
    op.color = 0xFFFFFFFF;
    p.ops.push_back(op);
    return Paint(p);
}

// The same text drawn in a named face the way the renderer draws icons, for the face's own box.
std::vector<uint32_t> PaintInFace(const std::wstring& face, std::wstring_view text, int dpi) {
    const WheelMetrics m = MetricsForDpi(dpi);
    std::vector<uint32_t> px(static_cast<size_t>(m.size) * m.size, 0);
    GpBitmap* raw = nullptr;
    // The bitmap wraps px directly with a stride of size * 4 bytes, so whatever GDI+ draws lands
    // in the returned vector. If creation fails, the all-transparent buffer comes back and the
    // callers' comparisons see no ink.
    if (GdipCreateBitmapFromScan0(m.size, m.size, m.size * 4, PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(px.data()),
                                  &raw) != Ok)
        return px;
    GdipImageHolder canvas(raw);
    GdipGraphicsHolder g;
    GdipGetImageGraphicsContext(canvas.get(), g.put());
    // Anti-aliasing and the grid-fitted ClearType hint stay the same for every face, so pixel
    // counts compare like with like.
    GdipSetSmoothingMode(g.get(), Gdiplus::SmoothingModeAntiAlias);
    GdipSetTextRenderingHint(g.get(), Gdiplus::TextRenderingHintClearTypeGridFit);
    GdipFontFamilyHolder family;
    GdipFontHolder font;
    GdipStringFormatHolder format;
    EXPECT_EQ(GdipCreateFontFamilyFromName(face.c_str(), nullptr, family.put()), Ok) << "face exists";
    GdipCreateFont(family.get(), FontPixelSize(FontRole::Icon, dpi), Gdiplus::FontStyleRegular, Gdiplus::UnitPixel,
                   font.put());
    GdipCreateStringFormat(0, LANG_NEUTRAL, format.put());
    // Centred on both axes inside the same box PaintIcon uses, so a box and a glyph land on the
    // same pixels and can be compared pixel by pixel.
    GdipSetStringFormatAlign(format.get(), Gdiplus::StringAlignmentCenter);
    GdipSetStringFormatLineAlign(format.get(), Gdiplus::StringAlignmentCenter);
    GpSolidFill* fill = nullptr;
    GdipCreateSolidFill(0xFFFFFFFF, &fill);
    GdipBrushHolder brush(fill);
    Gdiplus::RectF rect(100 * m.scale, 100 * m.scale, 70 * m.scale, 20 * m.scale);
    GdipDrawString(g.get(), text.data(), static_cast<INT>(text.size()), font.get(), &rect, format.get(), brush.get());
    // A synchronous flush makes sure all drawing has reached px before the vector is returned.
    GdipFlush(g.get(), Gdiplus::FlushIntentionSync);
    return px;
}

// Counts pixels whose alpha is above 96 of 255, so faint anti-aliased fringes do not count as ink.
int Ink(const std::vector<uint32_t>& px) {
    int n = 0;
    for (uint32_t v : px) n += (v >> 24) > 96;
    return n;
}

// Counts pixels where exactly one of the two images is inked by Ink's threshold, comparing only
// the length the two share.
int Different(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += ((a[i] >> 24) > 96) != ((b[i] >> 24) > 96);
    return n;
}

// Counts near-white, nearly opaque pixels in a rectangle whose float bounds are cut toward zero:
// left 10.7 with width 5 scans x from 10 up to 15. Indices are not checked, so the rectangle must
// lie inside the size-by-size image.
int Bright(const std::vector<uint32_t>& px, int size, float left, float top, float width, float height) {
    int n = 0;
    for (int y = static_cast<int>(top); y < static_cast<int>(top + height); ++y)
        for (int x = static_cast<int>(left); x < static_cast<int>(left + width); ++x) {
            uint32_t v = px[static_cast<size_t>(y) * size + x];
            n += (v >> 24) > 200 && ((v >> 16) & 0xFF) > 200 && ((v >> 8) & 0xFF) > 200 && (v & 0xFF) > 200;
        }
    return n;
}

}  // namespace

// Every glyph of the table is drawn in a face that has it: not as that face's box, nor as the
// label face's box, at the base DPI and at 150 %.
TEST(WheelGlyphFaces, EveryTableGlyphDrawsUnlikeTheMissingGlyphBox) {
    GdiplusScope gdiplus;
    // A plain letter resolves to the label face, which then serves as the fallback face.
    const std::wstring labelFace = IconFaceFor(L"A");  // a letter stays in the label face
    ASSERT_FALSE(labelFace.empty());
    // A code point that no face covers must not be claimed by any other face in the chain, so its
    // box is the label face's box.
    EXPECT_EQ(IconFaceFor(kUnassigned), labelFace) << "no face of the chain claims a glyph none has";
    for (int dpi : {96, 144}) {
        const std::vector<uint32_t> labelBox = PaintInFace(labelFace, kUnassigned, dpi);
        for (std::wstring_view glyph : TableGlyphs()) {
            const std::wstring& face = IconFaceFor(glyph);
            const std::vector<uint32_t> drawn = PaintIcon(glyph, dpi);
            const std::vector<uint32_t> ownBox = PaintInFace(face, kUnassigned, dpi);
            const int ink = Ink(drawn);
            // The code unit is printed in decimal, not hexadecimal.
            const std::string what = "U+" + std::to_string(static_cast<unsigned>(glyph[0])) + " at " +
                                     std::to_string(dpi) + " dpi in " + std::string(face.begin(), face.end());
            // The ink floor scales with DPI: 12 pixels at 96 and 18 at 144.
            EXPECT_GT(ink, 12 * dpi / 96) << what;
            // Differing in a good share of the drawn pixels: a shape other than the box.
            EXPECT_GT(Different(drawn, ownBox), ink / 4) << what << ": the face's own box";
            EXPECT_GT(Different(drawn, labelBox), ink / 4) << what << ": the label face's box";
        }
    }
}

// At 150 % the wheel window is 510 pixels wide, drawn and hit-tested about (255, 255).
TEST(WheelDpi, WindowPictureAndHitTestAt144Dpi) {
    ASSERT_NE(FreshWheelWindow(), nullptr) << GetLastError();
    // Clears targets so that no selection from an earlier test counts in the hit tests.
    targets.clear();

    const ScreenPoint press{500, 400};
    SendMessageW(wheelWindow, WM_APP_OPENWHEEL, PackPressPoint(press), 0);
    const WheelMetrics opened = MetricsForDpi(MonitorDpiAt(press));
    EXPECT_EQ(wheelState.dpi, MonitorDpiAt(press));
    RECT r;
    GetWindowRect(wheelWindow, &r);
    EXPECT_EQ(r.right - r.left, opened.size) << "sized for the monitor's DPI";
    // The left edge sits one centre's distance left of the press, which puts the press at the
    // window's centre.
    EXPECT_EQ(r.left, press.x - opened.centre);

    // The window follows the DPI the state is drawn at.
    wheelState.dpi = 144;
    // Rendering resizes the window to the metrics of wheelState.dpi, so changing the dpi alone
    // moves the size to 510.
    RenderWheel(wheelWindow);
    GetWindowRect(wheelWindow, &r);
    EXPECT_EQ(r.right - r.left, 510);
    EXPECT_EQ(r.bottom - r.top, 510);
    EXPECT_EQ(r.left, press.x - 255);
    EXPECT_EQ(r.top, press.y - 255);
    // Each move is in client coordinates about the centre (255, 255) with the hover index it must
    // produce. For example, 67 pixels right of centre is still the centre disc, while 68 pixels
    // right is sector 0, so at this DPI the disc's horizontal edge lies between those two
    // distances.
    struct Move {
        int x, y;
        int32_t hovered;
    } moves[] = {{255 + 150, 255 + 30, 0}, {255 + 67, 255, kHoveredCentre}, {255 + 68, 255, 0}, {255, 255 + 150, 1},
                 {255 - 200, 255, 2}, {255, 255 - 69, 3}, {255, 255 - 66, kHoveredCentre}};
    for (const Move& m : moves) {
        SendMessageW(wheelWindow, WM_MOUSEMOVE, 0, MAKELPARAM(m.x, m.y));
        EXPECT_EQ(wheelState.hovered, m.hovered) << m.x << "," << m.y;
    }
    // Hides the window so the following picture is built from a fresh state rather than from the
    // window.
    HideWheel(wheelWindow);

    // The picture: the 96-DPI sample points of the wheel, scaled, show the same colours.
    GdiplusScope gdiplus;
    WheelState s;
    s.dpi = 144;
    WheelPicture picture;
    BuildWheelPicture(s, wheelConfig, 0, picture);
    ASSERT_EQ(picture.metrics.size, 510);
    const std::vector<uint32_t> px = Paint(picture);
    // Maps a 96-DPI point to the 510-pixel image with ScalePosition for each axis, row first, then
    // indexes px as row * 510 + column.
    auto at = [&](float x96, float y96) { return px[static_cast<size_t>(ScalePosition(picture.metrics, y96)) * 510 +
                                                    static_cast<size_t>(ScalePosition(picture.metrics, x96))]; };
    EXPECT_EQ(at(3, 3) >> 24, 0u) << "corners stay transparent";
    EXPECT_EQ(at(336, 170) >> 24, 0u) << "beyond the shadow ring";
    // Alpha is the top byte; a tolerance of 3 absorbs anti-aliasing.
    EXPECT_NEAR(static_cast<int>(at(293, 192) >> 24), 0xE1, 3) << "sector 0 body";
    EXPECT_LT(static_cast<int>(at(300, 170) >> 24), 120) << "the gap between sectors 4 and 0";
    EXPECT_NEAR(static_cast<int>(at(170, 196) >> 24), 0xFE, 3) << "centre disc over sector 1";
    // Label of sector 0 drawn inside its scaled box, the layer title inside its own.
    const DrawOp& label0 = picture.ops[1 + 5 + 3 + 1];
    // The index depends on the order in which BuildWheelPicture emits its ops; this assert catches
    // it if the op at that index is no longer a label.
    ASSERT_EQ(label0.font, FontRole::Label);
    EXPECT_GT(Bright(px, 510, label0.rect.x, label0.rect.y, label0.rect.width, label0.rect.height), 30);
    // Only the corner is scaled; 105 by 21 is already given in 510-pixel units.
    EXPECT_GT(Bright(px, 510, ScalePosition(picture.metrics, 135), ScalePosition(picture.metrics, 156), 105, 21), 10);
}

// Eight sectors with the table's longest labels: at 96 and 150 % every label is drawn whole, no
// word is broken inside, no two labels' inked boxes overlap, and none shrinks below three quarters.
TEST(WheelDpi, EightLabelsStayWholeAndApart) {
    GdiplusScope gdiplus;
    std::vector<std::wstring> labels;
    for (const ActionRow& row : MediaActionTable()) labels.emplace_back(row.label);
    // Sorts the labels longest first so that the resize keeps the longest kMaxSectorsPerLayer of
    // them.
    std::sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
    labels.resize(kMaxSectorsPerLayer);
    WheelConfig c;
    for (const std::wstring& label : labels) AppendSector(c, kLayerMedia, {label, L"action:pdf"});
    for (int dpi : {96, 144}) {
        WheelState s;
        s.dpi = dpi;
        WheelPicture picture;
        BuildWheelPicture(s, c, 0, picture);
        const int size = picture.metrics.size;
        std::vector<uint32_t> px(static_cast<size_t>(size) * size);
        GpBitmap* raw = nullptr;
        ASSERT_EQ(GdipCreateBitmapFromScan0(size, size, size * 4, PixelFormat32bppPARGB,
                                            reinterpret_cast<BYTE*>(px.data()), &raw), Ok);
        GdipImageHolder canvas(raw);
        GdipGraphicsHolder g;
        GdipGetImageGraphicsContext(canvas.get(), g.put());
        GdipSetTextRenderingHint(g.get(), Gdiplus::TextRenderingHintClearTypeGridFit);
        GdipFontFamilyHolder family;
        GdipFontHolder font;
        GdipStringFormatHolder format;
        // The same face, bold style and label pixel size that the renderer uses for labels, so the
        // measurements match what is drawn.
        ASSERT_EQ(GdipCreateFontFamilyFromName(IconFaceFor(L"A").c_str(), nullptr, family.put()), Ok);
        GdipCreateFont(family.get(), FontPixelSize(FontRole::Label, dpi), Gdiplus::FontStyleBold, Gdiplus::UnitPixel,
                       font.put());
        GdipCreateStringFormat(0, LANG_NEUTRAL, format.put());
        GdipSetStringFormatAlign(format.get(), Gdiplus::StringAlignmentCenter);
        GdipSetStringFormatLineAlign(format.get(), Gdiplus::StringAlignmentCenter);
        std::vector<Gdiplus::RectF> inked;
        for (const DrawOp& op : picture.ops) {
            if (op.kind != DrawKind::Text || op.font != FontRole::Label || op.rect.y < 0) continue;
            if (std::find(labels.begin(), labels.end(), std::wstring(op.text)) == labels.end()) continue;
            const std::string what = std::string(op.text.begin(), op.text.end()) + " at " + std::to_string(dpi);
            GdipFontHolder smaller;
            // FitLabelFont may return a shrunken font owned by smaller, or the base font itself;
            // drawn must not outlive smaller.
            GpFont* drawn = FitLabelFont(g.get(), font.get(), format.get(), op.text, op.rect.width, smaller);
            Gdiplus::REAL pixels = 0;
            GdipGetFontSize(drawn, &pixels);
            EXPECT_GE(pixels, 0.75f * FontPixelSize(FontRole::Label, dpi)) << what;
            Gdiplus::RectF layout(op.rect.x, op.rect.y, op.rect.width, op.rect.height), bound;
            INT fitted = 0, lines = 0;
            GdipMeasureString(g.get(), op.text.data(), static_cast<INT>(op.text.size()), drawn, &layout,
                              format.get(), &bound, &fitted, &lines);
            // Every character fitting the label's box means the label was drawn whole, with
            // nothing clipped.
            EXPECT_EQ(fitted, static_cast<INT>(op.text.size())) << what;
            // Splits the label on spaces; start = end + 1 steps over the space, and after the last
            // word it passes the end and stops the loop.
            for (size_t start = 0; start < op.text.size();) {
                size_t end = op.text.find(L' ', start);
                if (end == std::wstring_view::npos) end = op.text.size();
                // A 10000-pixel-wide box cannot wrap, so the measurement gives the word's full
                // width, which must fit the sector's label width.
                Gdiplus::RectF open(0, 0, 10000, 1000), word;
                GdipMeasureString(g.get(), op.text.data() + start, static_cast<INT>(end - start), drawn, &open,
                                  format.get(), &word, nullptr, nullptr);
                EXPECT_LE(word.Width, op.rect.width) << what << ": a word is broken inside";
                start = end + 1;
            }
            for (const Gdiplus::RectF& other : inked) {
                // Two rectangles are apart when one lies wholly to the side of, above or below the
                // other; shared edges count as apart.
                const bool apart = bound.X + bound.Width <= other.X || other.X + other.Width <= bound.X ||
                                   bound.Y + bound.Height <= other.Y || other.Y + other.Height <= bound.Y;
                EXPECT_TRUE(apart) << what << " overlaps another label";
            }
            inked.push_back(bound);
        }
        // Every chosen label must have been found and measured exactly once per DPI.
        EXPECT_EQ(inked.size(), labels.size()) << dpi;
    }
}

/*
 * Platform-free decisions for one wheel cycle. DecideHookAction sorts raw hook events into
 * swallow-and-post decisions. ResetForOpening, ApplyScroll and ResetOnHide move a WheelState
 * through one opening. DecideDispatch only reads the state, so ApplyDispatchState must follow it
 * to enter or leave a sub-wheel. The press point rides in one word through PackPressPoint and
 * UnpackPressPoint. BeginOpening, JudgeArrival and StopWaiting number the openings, so a selection
 * read on another thread is taken only by the opening still waiting for it.
 */
#include "wheel/wheel_logic.h"

#include <algorithm>

#include "wheel/geometry.h"

namespace {

constexpr uint32_t kXButton1 = 1;
constexpr uint32_t kXButton2 = 2;

// Reads the high 16 bits as signed: 0xFF88xxxx yields -120, one notch of downward scroll.
int16_t HighWordSigned(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v >> 16)); }

DispatchDecision Make(DispatchKind kind, MediaAction action = MediaAction::None, std::wstring argument = {}) {
    DispatchDecision d;
    d.kind = kind;
    d.action = action;
    d.argument = std::move(argument);
    return d;
}

}  // namespace

HookDecision DecideHookAction(int nCode, uint32_t message, uint32_t mouseData, bool wheelVisible) {
    // A nonzero code leaves the event alone: it is neither swallowed nor posted.
    if (nCode != 0) return {};
    uint32_t button = mouseData >> 16;
    if (button == kXButton1 || button == kXButton2) {
        // Judged as a side-button event only, so a scroll whose delta reads 1 or 2 passes through.
        if (message == kMsgXButtonDown) return {true, HookPost::OpenWheel};
        // The release is swallowed even with the wheel hidden, matching the press, which is always
        // swallowed.
        if (message == kMsgXButtonUp) return {true, wheelVisible ? HookPost::WheelRelease : HookPost::None};
        return {};
    }
    if (message == kMsgMouseWheel && wheelVisible) return {true, HookPost::WheelScroll};
    return {};
}

uint32_t PackPressPoint(ScreenPoint point) {
    // Clamped, not wrapped: a point beyond the range must not jump to the opposite screen edge.
    auto word = [](int32_t v) {
        // For example, x = 40000 clamps to 32767 instead of wrapping to -25536.
        return static_cast<uint16_t>(static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)));
    };
    // For example, {-1, 2} packs to 0x0002FFFF.
    return static_cast<uint32_t>(word(point.y)) << 16 | word(point.x);
}

ScreenPoint UnpackPressPoint(uint32_t packed) {
    return {static_cast<int16_t>(static_cast<uint16_t>(packed & 0xFFFF)), HighWordSigned(packed)};
}

void ResetForOpening(WheelState& state) {
    state.mode = WheelMode::Main;
    state.layer = kLayerMedia;
    state.hovered = kHoveredNone;
    state.scrollSum = 0;
    state.scrolled = false;
}

void ResetOnHide(WheelState& state, std::vector<std::wstring>& targets) {
    std::vector<std::wstring>().swap(targets);  // gives the capacity back, not only the elements
    state.hovered = kHoveredNone;
}

void ResetOnHide(WheelState& state, std::vector<std::wstring>& targets, std::vector<std::wstring>& selectedPdfs) {
    ResetOnHide(state, targets);
    std::vector<std::wstring>().swap(selectedPdfs);
}

bool ApplyScroll(WheelState& state, uint32_t wParam) {
    const int32_t delta = HighWordSigned(wParam);
    if (delta != 0) state.scrolled = true;
    if (state.mode != WheelMode::Main || delta == 0) return false;
    // A delta against the sum's sign drops the sum, so after a reversal counting starts from zero:
    // a sum of 90 followed by -30 leaves -30 and no flip.
    if ((delta < 0) != (state.scrollSum < 0)) state.scrollSum = 0;
    state.scrollSum += delta;
    bool flipped = false;  // an even number of flips leaves the picture as it was
    // One large delta can span several notches: 360 from a sum of 0 flips three times, leaving the
    // sum at 0 and the layer changed.
    while (state.scrollSum >= kScrollNotch || state.scrollSum <= -kScrollNotch) {
        state.scrollSum += state.scrollSum > 0 ? -kScrollNotch : kScrollNotch;
        state.layer = (state.layer + 1) % 2;
        flipped = !flipped;
    }
    // An even number of flips, such as one delta of 240, needs no redraw and keeps the hovered
    // sector.
    if (!flipped) return false;
    state.hovered = kHoveredNone;
    return true;
}

DispatchDecision DecideDispatch(const WheelState& state, const WheelConfig& config) {
    const int32_t h = state.hovered;
    // kHoveredNone and kHoveredCentre are both negative, so no hover and the centre both cancel.
    if (h < 0) return Make(DispatchKind::Cancel);

    if (const SubWheel sub = SubWheelOf(state.mode); sub != SubWheel::None) {
        const std::span<const SubWheelItem> items = SubWheelItems(sub);
        // A hovered index past the sub-wheel's items cancels instead of reading out of range.
        if (static_cast<size_t>(h) >= items.size()) return Make(DispatchKind::Cancel);
        const SubWheelItem& item = items[static_cast<size_t>(h)];
        // An item without an action is the way back to the main wheel.
        if (item.action == MediaAction::None) return Make(DispatchKind::BackToMain);
        return Make(DispatchKind::RunAction, item.action, std::wstring(item.argument));
    }

    const WheelSector* sector = SectorAt(config, state.layer, static_cast<size_t>(h));
    // A hovered index with no sector does nothing, rather than cancelling.
    if (!sector) return Make(DispatchKind::Nothing);
    // The decision carries its own copy of the target: the action may outlive a settings edit.
    const std::wstring& target = sector->target;
    if (state.layer == kLayerWeb) {
        DispatchDecision d = Make(DispatchKind::OpenUrl, MediaAction::None, target);
        d.logUrl = true;
        return d;
    }
    // A target resolving to a sub-wheel row enters that sub-wheel; any other resolved row runs its
    // action with the resolved argument.
    if (std::optional<ResolvedAction> resolved = ResolveMediaTarget(target)) {
        switch (resolved->row->sub) {
        case SubWheel::Format: return Make(DispatchKind::EnterFormatSub);
        case SubWheel::Snip: return Make(DispatchKind::EnterSnipSub);
        case SubWheel::None: break;
        }
        return Make(DispatchKind::RunAction, resolved->row->action, std::move(resolved->argument));
    }
    // An unresolved media target that starts with "http" opens as an address, without logUrl.
    if (target.rfind(L"http", 0) == 0) return Make(DispatchKind::OpenUrl, MediaAction::None, target);
    return Make(DispatchKind::Nothing);
}

bool ApplyDispatchState(WheelState& state, const DispatchDecision& decision) {
    switch (decision.kind) {
    case DispatchKind::EnterFormatSub: state.mode = WheelMode::FormatSub; break;
    case DispatchKind::EnterSnipSub: state.mode = WheelMode::SnipSub; break;
    case DispatchKind::BackToMain: state.mode = WheelMode::Main; break;
    // Every other kind leaves the state as it is and asks for no redraw.
    default: return false;
    }
    state.hovered = kHoveredNone;
    return true;
}

uint32_t BeginOpening(SelectionWait& wait) {
    if (++wait.opening == 0) wait.opening = 1;  // 0 stays "no opening" even after wrapping
    wait.pending = true;
    return wait.opening;
}

SelectionArrival JudgeArrival(SelectionWait& wait, uint32_t opening, bool wheelOpen) {
    // A number other than the latest belongs to a replaced opening; pending is left alone for the
    // current one.
    if (opening != wait.opening) return SelectionArrival::Stale;
    // Either way the wait ends, so a second arrival for the same number reads Closed.
    if (!wait.pending || !wheelOpen) {
        wait.pending = false;
        return SelectionArrival::Closed;
    }
    wait.pending = false;
    return SelectionArrival::Take;
}

void StopWaiting(SelectionWait& wait) { wait.pending = false; }

/*
 * Turns the settings window's edits into changes of WheelConfig, each returning a SettingsEdit
 * that tells the window which notice to show, whether to refresh the sector list and whether to
 * clear the input fields. Field text is cleaned once here, before any check, so limits and the
 * empty-label rule see what would be stored. NoticeFor supplies the text, caption and kind for
 * each notice, and SectorListLines builds the list box lines.
 */
#include "config/settings_rules.h"

#include "base/text.h"

namespace {

// U+FEFF counts as a blank too, so it is stripped from both ends of a field.
bool IsFieldBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\f' || c == L'\v' || c == 0xFEFF; }

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

// A negative selection, such as the list box's answer when nothing is selected, counts as no
// selection.
bool ValidSelection(const WheelConfig& config, int layer, int selection) {
    return selection >= 0 && static_cast<size_t>(selection) < LayerLength(config, layer);
}

}  // namespace

NoticeText NoticeFor(SettingsNotice notice) {
    switch (notice) {
    case SettingsNotice::EmptyLabel: return {L"Label / Nama tidak boleh kosong!", L"Perhatian", NoticeKind::Warning};
    case SettingsNotice::LayerFull:
        return {L"Maksimal 8 sektor per layer wheel agar navigasi tetap akurat!", L"Batas Maksimum", NoticeKind::Warning};
    case SettingsNotice::LayerAtMinimum:
        return {L"Minimal harus ada 2 sektor per layer wheel!", L"Perhatian", NoticeKind::Warning};
    case SettingsNotice::ConfirmReset:
        return {L"Kembalikan sektor ke susunan bawaan default?", L"Konfirmasi", NoticeKind::Question};
    case SettingsNotice::SaveFailed:
        return {L"Pengaturan tidak dapat disimpan ke config.ini!\n"
                L"Perubahan tetap berlaku sampai Tarvix Tool ditutup. Coba simpan lagi nanti.",
                L"Perhatian", NoticeKind::Warning};
    case SettingsNotice::None: break;
    }
    return {L"", L"", NoticeKind::Warning};
}

// Only the media layer's own value picks the media layer; any other tab value gives the web layer.
int LayerForTab(int tab) { return tab == kLayerMedia ? kLayerMedia : kLayerWeb; }

// Keeps only the first line, cuts it to limit, drops a dangling high surrogate, then trims the
// ends; for example "  Play\r\nx" becomes "Play".
std::wstring CleanSettingsField(std::wstring_view text, size_t limit) {
    size_t lineEnd = text.find_first_of(L"\r\n");
    if (lineEnd != std::wstring_view::npos) text = text.substr(0, lineEnd);
    if (text.size() > limit) text = text.substr(0, limit);
    // A pair cut in half, here or by the edit field's own buffer, would be saved as garbage.
    if (!text.empty() && IsHighSurrogate(text.back())) text.remove_suffix(1);
    while (!text.empty() && IsFieldBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsFieldBlank(text.back())) text.remove_suffix(1);
    return std::wstring(text);
}

// A label of only blanks is empty after cleaning and is refused. With no valid selection the
// sector is appended, but never past kMaxSectorsPerLayer. Either way the fields keep their text.
SettingsEdit AddOrUpdateSector(WheelConfig& config, int layer, int selection, std::wstring_view label,
                               std::wstring_view target) {
    std::wstring cleanLabel = CleanSettingsField(label, kSettingsLabelChars);
    if (cleanLabel.empty()) return {SettingsNotice::EmptyLabel};
    std::wstring cleanTarget = CleanSettingsField(target, kSettingsTargetChars);
    if (ValidSelection(config, layer, selection)) {
        UpdateSector(config, layer, static_cast<size_t>(selection), std::move(cleanLabel), std::move(cleanTarget));
        return {SettingsNotice::None, true, false};
    }
    if (LayerLength(config, layer) >= kMaxSectorsPerLayer) return {SettingsNotice::LayerFull};
    AppendSector(config, layer, {std::move(cleanLabel), std::move(cleanTarget)});
    return {SettingsNotice::None, true, false};
}

// A layer at kMinEditableSectors or fewer keeps its sectors; a deletion also clears the fields.
SettingsEdit DeleteSelectedSector(WheelConfig& config, int layer, int selection) {
    if (!ValidSelection(config, layer, selection)) return {};
    if (LayerLength(config, layer) <= kMinEditableSectors) return {SettingsNotice::LayerAtMinimum};
    EraseSector(config, layer, static_cast<size_t>(selection));
    return {SettingsNotice::None, true, true};
}

SettingsEdit ResetBothLayers(WheelConfig& config) {
    ApplyDefaultWheelConfig(config);
    return {SettingsNotice::None, true, false};
}

// The number shown is one-based, so index 0 appears as "[1]".
std::wstring SectorListLine(size_t index, const WheelSector& sector) {
    wchar_t line[kSectorLineChars + 1];
    FormatText(line, kSectorLineChars + 1, L"[%d] %ls  ->  %ls", static_cast<int>(index + 1), sector.label.c_str(),
               sector.target.c_str());
    return line;
}

std::vector<std::wstring> SectorListLines(const WheelConfig& config, int layer) {
    std::vector<std::wstring> lines;
    for (size_t i = 0; i < LayerLength(config, layer); ++i) lines.push_back(SectorListLine(i, *SectorAt(config, layer, i)));
    return lines;
}

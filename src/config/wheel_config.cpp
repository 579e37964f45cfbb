/*
 * Owns the program's single wheelConfig and the list operations on its layers. Each operation
 * checks the layer against 0..kLayerCount and the index against the list size, and answers false,
 * null or 0 instead of going out of range. The media defaults come from the first rows of the
 * action table, using each row's label and example target. The web defaults come from kDefaultWeb.
 */
#include "config/wheel_config.h"

#include "config/wheel_actions.h"

WheelConfig wheelConfig;

namespace {

struct DefaultSector {
    const wchar_t* label;
    const wchar_t* target;
};

constexpr DefaultSector kDefaultWeb[] = {
    {L"YouTube", L"https://www.youtube.com/"}, {L"Netflix", L"https://www.netflix.com/"},
    {L"GitHub", L"https://github.com/"},       {L"ChatGPT", L"https://chatgpt.com/"},
    {L"Google", L"https://www.google.com/"},
};

// Null for a layer out of range; every mutator checks this before touching a list.
std::vector<WheelSector>* Layer(WheelConfig& config, int layer) {
    return layer >= 0 && layer < kLayerCount ? &config.layers[layer] : nullptr;
}

template <size_t N>
void Fill(std::vector<WheelSector>& list, const DefaultSector (&defaults)[N]) {
    list.clear();
    for (const DefaultSector& d : defaults) list.push_back({d.label, d.target});
}

}  // namespace

void ApplyDefaultWheelConfig(WheelConfig& config) {
    std::vector<WheelSector>& media = config.layers[kLayerMedia];
    media.clear();
    // For example, the first row gives the sector labelled "Format Image" with target
    // "action:format".
    for (const ActionRow& row : MediaActionTable().first(kDefaultMediaActions))
        media.push_back({std::wstring(row.label), std::wstring(row.example)});
    Fill(config.layers[kLayerWeb], kDefaultWeb);
}

void ApplyDefaultWebSectors(WheelConfig& config) { Fill(config.layers[kLayerWeb], kDefaultWeb); }

size_t LayerLength(const WheelConfig& config, int layer) {
    return layer >= 0 && layer < kLayerCount ? config.layers[layer].size() : 0;
}

// The pointer stays valid only until that layer's vector is appended to, erased from or cleared.
const WheelSector* SectorAt(const WheelConfig& config, int layer, size_t index) {
    if (layer < 0 || layer >= kLayerCount || index >= config.layers[layer].size()) return nullptr;
    return &config.layers[layer][index];
}

void ClearLayer(WheelConfig& config, int layer) {
    if (auto* list = Layer(config, layer)) list->clear();
}

bool AppendSector(WheelConfig& config, int layer, WheelSector&& sector) {
    auto* list = Layer(config, layer);
    if (!list) return false;
    list->push_back(std::move(sector));
    return true;
}

// The label and target are taken by value and moved in, so callers may pass temporaries without an
// extra copy.
bool UpdateSector(WheelConfig& config, int layer, size_t index, std::wstring label, std::wstring target) {
    auto* list = Layer(config, layer);
    if (!list || index >= list->size()) return false;
    (*list)[index].label = std::move(label);
    (*list)[index].target = std::move(target);
    return true;
}

bool EraseSector(WheelConfig& config, int layer, size_t index) {
    auto* list = Layer(config, layer);
    if (!list || index >= list->size()) return false;
    // Every later sector shifts down by one index.
    list->erase(list->begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

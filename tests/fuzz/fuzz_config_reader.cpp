// Any bytes as a configuration file: the reader never crashes, the loaded model always has
// 1 to 5 sectors per layer, the [General] values are in range, and what it loaded survives a
// save and a second load unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "config/config_file.h"
#include "config/general_settings.h"

namespace {

WheelConfig Load(const std::string& bytes, std::string* saved) {
    WheelConfig config;
    ConfigFileAccess access{[] { return true; },
                            [&](std::string& out) {
                                out = bytes;
                                return true;
                            },
                            [&](const WheelConfig& c) {
                                if (saved) *saved = SerializeWheelConfig(c);
                                return true;
                            }};
    LoadWheelConfigWith(access, config);
    return config;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    WheelConfig first = Load(bytes, nullptr);
    for (int l = 0; l < kLayerCount; ++l)
        if (first.layers[l].empty() || first.layers[l].size() > kMaxSectorsPerLayer) std::abort();
    for (const auto& layer : first.layers)
        for (const auto& s : layer)
            if (s.label.size() > kMaxIniValueLength || s.target.size() > kMaxIniValueLength) std::abort();

    GeneralSettings general;
    ReadGeneralSettings(ParseIni(bytes), general);
    if (general.tapMs > kMaxTapMs || general.excludedApps.size() > kMaxIniValueLength) std::abort();

    const std::string written = SerializeConfigFile(first, general);
    WheelConfig second = Load(written, nullptr);
    if (!(first == second)) std::abort();
    GeneralSettings generalAgain;
    if (!ReadGeneralSettings(ParseIni(written), generalAgain).complete || !(general == generalAgain)) std::abort();
    return 0;
}

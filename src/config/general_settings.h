// The program-wide choices of the [General] section: how short a press counts as a plain click,
// and which programs keep their side buttons.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_file.h"
#include "config/wheel_config.h"

inline constexpr uint32_t kDefaultTapMs = 250;
// Longer than any click; a press this long is an intended hold.
inline constexpr uint32_t kMaxTapMs = 1000;

struct GeneralSettings {
    uint32_t tapMs = kDefaultTapMs;  // a press released sooner is given back as a click; 0: never
    std::wstring excludedApps;       // executable file names separated by ';'
    bool skipFullScreen = true;      // a program filling its whole monitor keeps the side buttons
    bool operator==(const GeneralSettings&) const = default;
};

// The one set of the running program, owned by the platform layer like wheelConfig.
extern GeneralSettings generalSettings;

struct GeneralRead {
    bool complete = true;                // all three keys were in the file
    std::vector<std::wstring> problems;  // one line per value replaced by its default
};

// Reads [General] into `out`: an absent or bad value gives the default (a bad one is also named
// in `problems`). A file without the section reads as the defaults.
GeneralRead ReadGeneralSettings(const IniDocument& doc, GeneralSettings& out);

// The whole file: both layers, then the [General] section.
std::string SerializeConfigFile(const WheelConfig& config, const GeneralSettings& general);

// A whole number from 0 to kMaxTapMs and nothing else (blanks around it aside).
bool ParseTapMs(std::wstring_view text, uint32_t& out);

// The list as stored: each entry reduced to its file name (a pasted full path keeps only that),
// blanks and empty entries dropped, joined with ';'.
std::wstring CleanExcludedApps(std::wstring_view list);
// The entries of a cleaned list, lower-cased for comparison.
std::vector<std::wstring> ExcludedAppNames(std::wstring_view list);

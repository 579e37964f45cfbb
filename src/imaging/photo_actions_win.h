// Resize, quarter turns and the privacy strip of the selected photos. Win32 side.
// Each action is a per-file function, (input path) -> result, and a thin batch around it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One photo's result, made on a worker thread; nothing is written yet.
struct PhotoResult {
    bool ok = false;
    std::vector<uint8_t> bytes;  // the output file's whole content
    std::wstring extension;      // without the dot
};

// Longest edge to `longest` pixels (never larger), upright first, in the photo's own format.
PhotoResult ResizePhoto(const std::wstring& input, uint32_t longest);
// Turned `degrees` clockwise (90, 180, 270); JPEGs without loss, the orientation tag then 1.
PhotoResult RotatePhoto(const std::wstring& input, int degrees);
// Without location, camera serial numbers and thumbnail.
PhotoResult StripPhoto(const std::wstring& input);

// The actions behind "action:resize:N", "action:rotate:90|180|270" and "action:strip", as jobs
// over `images` (the image picker's choice when empty, asked for at once), each ending with one
// balloon.
void ExecuteResize(const std::wstring& longestEdge, std::vector<std::wstring> images);
void ExecuteRotate(const std::wstring& degrees, std::vector<std::wstring> images);
void ExecuteStrip(std::vector<std::wstring> images);

// Times images to PDF (the whole action: decode or pass through, turn, flatten, encode, write), or
// Compress, on every *.jpg of a folder, and reports the output's size and the process's peak
// memory. Usage: winbench_pdf <folder> [pdf|compress]
// The outputs are removed afterwards, so runs can be repeated on the same folder.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/gdiplus_flat.h"
#include "base/job_win.h"
#include "imaging/image_actions_win.h"
#include "imaging/output_naming.h"
#include "pdf/pdf_actions_win.h"

namespace {

std::vector<std::wstring> JpegsIn(const std::wstring& folder) {
    std::vector<std::wstring> paths;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((folder + L"\\*.jpg").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return paths;
    do paths.push_back(folder + L"\\" + fd.cFileName);
    while (FindNextFileW(find, &fd));
    FindClose(find);
    std::sort(paths.begin(), paths.end());
    return paths;
}

double Megabytes(SIZE_T bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// The size of a file the action wrote, which is then removed; 0 when it is not there.
double TakeOutput(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) return 0.0;
    DeleteFileW(path.c_str());
    return Megabytes((static_cast<SIZE_T>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow);
}

}  // namespace

int main() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2) {
        std::fprintf(stderr, "usage: winbench_pdf <folder with *.jpg>\n");
        return 2;
    }
    const std::vector<std::wstring> photos = JpegsIn(argv[1]);
    const bool compress = argc >= 3 && std::wstring(argv[2]) == L"compress";
    LocalFree(argv);
    if (photos.empty()) {
        std::fprintf(stderr, "no *.jpg in the folder\n");
        return 2;
    }

    CoInitialize(nullptr);
    GdiplusStartupInput input;
    ULONG_PTR token = 0;
    GdiplusStartup(&token, &input, nullptr);

    // The names the action will choose, worked out the same way beforehand.
    std::vector<std::wstring> outputs;
    for (const std::wstring& photo : photos) {
        std::wstring output;
        if (!MakeOutputPath(photo, compress ? L"-compressed" : L"-merged", compress ? L"jpg" : L"pdf", output)) return 1;
        outputs.push_back(output);
        if (!compress) break;
    }

    const auto start = std::chrono::steady_clock::now();
    if (compress) {
        ExecuteCompress(photos);
    } else {
        ExecutePdf(photos);
    }
    // The action runs as a job; what it posts back is handled here until it has ended.
    while (JobRunning()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    double outputMb = 0.0;
    bool written = true;
    for (const std::wstring& output : outputs) {
        const double mb = TakeOutput(output);
        written = written && mb > 0.0;
        outputMb += mb;
    }

    PROCESS_MEMORY_COUNTERS counters = {sizeof(counters)};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    GdiplusShutdown(token);
    CoUninitialize();

    if (!written) {
        std::fprintf(stderr, "an output is missing; see TarvixTool.log in the temporary folder\n");
        return 1;
    }
    std::printf("pages %zu\nseconds %.3f\nseconds_per_page %.4f\noutput_mb %.2f\npeak_working_set_mb %.1f\n"
                "peak_pagefile_mb %.1f\n",
                photos.size(), seconds, seconds / static_cast<double>(photos.size()), outputMb,
                Megabytes(counters.PeakWorkingSetSize), Megabytes(counters.PeakPagefileUsage));
    return 0;
}

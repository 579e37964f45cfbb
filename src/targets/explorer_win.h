// Explorer selection detection. Win32 side (COM adapter over the portable decision logic).
#pragma once

#include <windows.h>
#include <exdisp.h>
#include <shlobj.h>

#include <string>
#include <vector>

// What one detection found: the image files (they become `targets`) and, from the same window
// and by the same priorities, the selected PDF files (only the PDF split reads those).
struct DetectedSelection {
    std::vector<std::wstring> images;
    std::vector<std::wstring> pdfs;
};

// The selection of the Explorer window the user was working in at the press (or the desktop's).
// Creates the shell-windows object itself.
DetectedSelection DetectSelectedFiles(HWND hForeground);

// The same over a given shell-windows object and the status its creation returned (a test hands
// in its own objects; a null object with a failed status is the creation failing).
DetectedSelection DetectSelectedFilesFrom(HWND hForeground, IShellWindows* shellWindows, HRESULT createHr);

// Appends the image files selected in the browser's active view (and, into pdfs if not null, the
// PDF files); falls back to the CF_HDROP data object when the view yields no image.
void CollectViewSelection(IShellBrowser* browser, std::vector<std::wstring>& list, std::vector<std::wstring>* pdfs = nullptr);

// Appends the image files named by the data object's CF_HDROP format (PDFs into pdfs if not null).
void ExtractFromDataObject(IDataObject* dataObject, std::vector<std::wstring>& list, std::vector<std::wstring>* pdfs = nullptr);

// The detection on a thread of its own, so that the wheel shows before the shell has answered
// (every shell call may wait on a busy Explorer). The thread is a single-threaded apartment that
// keeps one shell-windows object for all openings and makes it again when it stops answering
// (after Explorer restarts).
struct DetectionThreadSetup {
    HWND notify = nullptr;  // gets `message` with wParam the opening's number when its result is in
    UINT message = 0;
    // Makes the shell-windows object; CoCreateInstance of the shell's when null.
    HRESULT (*makeShellWindows)(IShellWindows** out) = nullptr;
    // Stands in for the whole detection (tests); the shell's detection when null.
    DetectedSelection (*detect)(HWND hForeground) = nullptr;
};

bool StartDetectionThread(const DetectionThreadSetup& setup);
void StopDetectionThread();
bool DetectionThreadRunning();
// Asks for the selection of opening number `opening`; false when no thread takes requests. An
// older request not yet started is dropped: only the latest opening's selection matters.
bool RequestDetection(uint32_t opening, HWND hForeground);
// Moves the result of `opening` into out once it is in, waiting at most waitMs for it. False when
// it did not come in time or a later opening's result has replaced it.
bool TakeDetection(uint32_t opening, DWORD waitMs, DetectedSelection& out);

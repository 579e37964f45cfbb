#include <windows.h>

#include "base/log_line.h"
#include "capture/capture_win.h"
#include "imaging/image_actions_win.h"
#include "imaging/photo_actions_win.h"
#include "pdf/pdf_actions_win.h"
#include "wheel/wheel_win.h"

// The one place an action of the table meets its function; a new MediaAction without a case here
// is a compiler warning.
void RunMediaAction(MediaAction action, const std::wstring& argument, const DetectedSelection& chosen) {
    switch (action) {
    case MediaAction::Convert: ExecuteConvert(argument, chosen.images); break;
    case MediaAction::Compress: ExecuteCompress(chosen.images); break;
    case MediaAction::Pdf: ExecutePdf(chosen.images); break;
    case MediaAction::Split: ExecutePdfSplit(chosen.pdfs, chosen.images); break;
    case MediaAction::AreaCrop: StartAreaCrop(); break;
    case MediaAction::FullScreen: CaptureFullScreen(); break;
    case MediaAction::Resize: ExecuteResize(argument, chosen.images); break;
    case MediaAction::Rotate: ExecuteRotate(argument, chosen.images); break;
    case MediaAction::Strip: ExecuteStrip(chosen.images); break;
    case MediaAction::None: break;
    }
}

#include <windows.h>

#include "base/log_line.h"
#include "capture/capture_win.h"
#include "imaging/image_actions_win.h"
#include "imaging/photo_actions_win.h"
#include "pdf/pdf_actions_win.h"
#include "wheel/wheel_win.h"

// The one place an action of the table meets its function; a new MediaAction without a case here
// is a compiler warning.
void RunMediaAction(MediaAction action, const std::wstring& argument) {
    switch (action) {
    case MediaAction::Convert: ExecuteConvert(argument); break;
    case MediaAction::Compress: ExecuteCompress(); break;
    case MediaAction::Pdf: ExecutePdf(); break;
    case MediaAction::Split: ExecutePdfSplit(); break;
    case MediaAction::AreaCrop: StartAreaCrop(); break;
    case MediaAction::FullScreen: CaptureFullScreen(); break;
    case MediaAction::Resize: ExecuteResize(argument); break;
    case MediaAction::Rotate: ExecuteRotate(argument); break;
    case MediaAction::Strip: ExecuteStrip(); break;
    case MediaAction::None: break;
    }
}

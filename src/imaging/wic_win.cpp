/*
 * Decodes the first frame of an image file through WIC into a top-down BGRA buffer with 4 bytes
 * per pixel and rows packed edge to edge, and records whether the file's own pixel format carried
 * alpha. FormatHasAlpha asks WIC about the native format. DecodeFileWithWic goes from factory to
 * decoder to frame, converts the frame and copies its pixels. Every failure returns its HRESULT
 * with the picture left empty.
 */
#include "imaging/wic_win.h"

#include <wincodec.h>

#include <new>

#include "base/file_paths.h"
#include "base/win_handles.h"

namespace {

// Whether the decoder's native pixel format has an alpha channel; an unknown answer counts as no.
bool FormatHasAlpha(IWICImagingFactory* factory, const WICPixelFormatGUID& format) {
    ComPtr<IWICComponentInfo> info;
    if (FAILED(factory->CreateComponentInfo(format, info.put()))) return false;
    ComPtr<IWICPixelFormatInfo2> pixelInfo;
    if (FAILED(info->QueryInterface(IID_IWICPixelFormatInfo2, pixelInfo.putVoid()))) return false;
    BOOL alpha = FALSE;
    return SUCCEEDED(pixelInfo->SupportsTransparency(&alpha)) && alpha;
}

}  // namespace

HRESULT DecodeFileWithWic(const wchar_t* path, WicPicture& picture) {
    // Cleared first, so a return before the copy still hands back an empty picture.
    picture = {};
    if (!path) return E_POINTER;
    ComPtr<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  factory.putVoid());
    if (FAILED(hr)) return hr;
    ComPtr<IWICBitmapDecoder> decoder;
    hr = factory->CreateDecoderFromFilename(SystemPath(path).c_str(), nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand,
                                            decoder.put());
    if (FAILED(hr)) return hr;
    ComPtr<IWICBitmapFrameDecode> frame;
    hr = decoder->GetFrame(0, frame.put());
    if (FAILED(hr)) return hr;
    WICPixelFormatGUID native = {};
    // Alpha is judged on the native format: after conversion to 32bppBGRA every picture has an
    // alpha channel. A failed GetPixelFormat counts as no alpha.
    const bool hasAlpha = SUCCEEDED(frame->GetPixelFormat(&native)) && FormatHasAlpha(factory.get(), native);

    ComPtr<IWICBitmapSource> converted;
    hr = WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.get(), converted.put());
    if (FAILED(hr)) return hr;
    UINT width = 0, height = 0;
    hr = converted->GetSize(&width, &height);
    if (FAILED(hr)) return hr;
    if (width == 0 || height == 0) return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
    // CopyPixels takes the buffer size as a 32-bit count: larger pictures cannot be copied in one go.
    const ULONGLONG stride = ULONGLONG(width) * 4, total = stride * height;
    // Example: 40000 x 30000 gives a stride of 160000 and a total of 4.8e9 bytes, past 0xFFFFFFFF,
    // so the picture is refused.
    if (stride > 0xFFFFFFFFull || total > 0xFFFFFFFFull) return WINCODEC_ERR_IMAGESIZEOUTOFRANGE;
    try {
        picture.bgra.resize(static_cast<size_t>(total));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    hr = converted->CopyPixels(nullptr, static_cast<UINT>(stride), static_cast<UINT>(total), picture.bgra.data());
    if (FAILED(hr)) {
        // Reset so a failed copy leaves no half-filled buffer behind.
        picture = {};
        return hr;
    }
    // Size and alpha are set only once the pixels are in.
    picture.width = width;
    picture.height = height;
    picture.hasAlpha = hasAlpha;
    return S_OK;
}

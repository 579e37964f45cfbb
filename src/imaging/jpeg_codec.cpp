/*
 * Turns JPEG bytes into a BGRA buffer through TurboJPEG, and BGRA rows into JPEG bytes in memory
 * through libjpeg. DecodeJpeg reads the header first and refuses CMYK, YCCK and oversized pictures
 * before it allocates, then decodes, counting a warning as success. EncodeJpeg checks its
 * arguments, and CompressRows then drives libjpeg with an error handler that jumps back, so a
 * library error returns false instead of ending the process. The library's output buffer is copied
 * into a vector and then freed.
 */
#include "imaging/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <turbojpeg.h>

namespace {

// 2^28 pixels at 4 bytes each is 1 GiB of BGRA; this is checked before the buffer is sized.
constexpr uint64_t kMaxJpegPixels = 1ull << 28;

// libjpeg ends the process on an error unless told otherwise: this one jumps back instead.
struct ErrorJump {
    // Must stay the first member: JumpBack casts `info->err`, which points at `manager`, back to
    // the whole ErrorJump.
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

[[noreturn]] void JumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->back, 1);
}

// Warnings and trace messages are dropped instead of printed.
void Quiet(j_common_ptr, int) {}

// Everything in here is plain C data, so leaving it by longjmp skips no destructor.
bool CompressRows(const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride, int quality,
                  unsigned char** buffer, unsigned long* size) {
    jpeg_compress_struct info;
    ErrorJump error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpBack;
    error.manager.emit_message = Quiet;
    // Nonzero only when JumpBack lands here; EncodeJpeg frees whatever buffer jpeg_mem_dest left
    // either way.
    if (setjmp(error.back)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 4;
    // Four bytes per pixel are read and the fourth is skipped, so alpha never reaches the output.
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = TRUE;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(bgra + static_cast<size_t>(info.next_scanline) * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

bool IsJpegSignature(const uint8_t* data, size_t size) {
    return data != nullptr && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}

bool DecodeJpeg(const uint8_t* data, size_t size, JpegPicture& picture) {
    picture = {};
    // TurboJPEG takes the length as unsigned long, so a larger size is refused rather than
    // truncated.
    if (!IsJpegSignature(data, size) || size > static_cast<size_t>(~0ul)) return false;
    tjhandle handle = tjInitDecompress();
    if (!handle) return false;
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    bool ok = tjDecompressHeader3(handle, data, static_cast<unsigned long>(size), &width, &height, &subsampling,
                                  &colourspace) == 0 &&
              width > 0 && height > 0 && static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= kMaxJpegPixels &&
              colourspace != TJCS_CMYK && colourspace != TJCS_YCCK;
    if (ok) {
        try {
            // An allowed but unaffordable picture fails here instead of throwing.
            picture.bgra.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    // A warning (a file cut short, say) still gives the picture, as other decoders show it.
    ok = ok && (tjDecompress2(handle, data, static_cast<unsigned long>(size), picture.bgra.data(), width, width * 4,
                              height, TJPF_BGRA, TJFLAG_ACCURATEDCT) == 0 ||
                tjGetErrorCode(handle) == TJERR_WARNING);
    tjDestroy(handle);
    if (!ok) {
        picture = {};
        return false;
    }
    picture.width = static_cast<uint32_t>(width);
    picture.height = static_cast<uint32_t>(height);
    return true;
}

bool EncodeJpeg(const uint8_t* bgra, uint32_t width, uint32_t height, size_t stride, int quality,
                std::vector<uint8_t>& out) {
    out.clear();
    if (!bgra || width == 0 || height == 0 || width > JPEG_MAX_DIMENSION || height > JPEG_MAX_DIMENSION ||
        stride < static_cast<size_t>(width) * 4 || quality < 1 || quality > 100)
        return false;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = CompressRows(bgra, width, height, stride, quality, &buffer, &size);
    if (ok && buffer && size > 0) {
        try {
            out.assign(buffer, buffer + size);
        } catch (const std::bad_alloc&) {
            out.clear();
        }
    }
    // Freed on success and failure alike, since libjpeg allocated it.
    std::free(buffer);
    return !out.empty();
}

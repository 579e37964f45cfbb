// The one balloon that closes a batch: what it says for a clean run, a partial failure, a run
// where nothing came out, and a cancel.
#include <gtest/gtest.h>

#include "base/batch_outcome.h"

namespace {

TEST(BatchOutcome, OneBalloonSaysWhatWasWrittenWhatFailedAndACancel) {
    struct Case {
        BatchOutcome outcome;
        const wchar_t* title;
        const wchar_t* text;
    } const cases[] = {
        {{5, 5, 0, false}, L"Compress Selesai", L"5 file berhasil dibuat."},
        {{5, 4, 1, false}, L"Compress Selesai",
         L"4 file berhasil dibuat. 1 file gagal. Detailnya ada di TarvixTool.log (folder Temp)."},
        {{2, 0, 2, false}, L"Tidak Ada File Dibuat",
         L"Compress: tidak ada file yang berhasil dibuat dari 2 file. Detailnya ada di TarvixTool.log (folder Temp)."},
        {{40, 3, 0, true}, L"Compress Dibatalkan", L"Dibatalkan. 3 file sudah dibuat dan tetap disimpan."},
        {{40, 0, 0, true}, L"Compress Dibatalkan", L"Dibatalkan. 0 file sudah dibuat dan tetap disimpan."},
        {{40, 3, 2, true}, L"Compress Dibatalkan",
         L"Dibatalkan. 3 file sudah dibuat dan tetap disimpan. 2 file gagal. Detailnya ada di TarvixTool.log "
         L"(folder Temp)."},
    };
    for (const Case& c : cases) {
        const BalloonText b = DescribeBatchOutcome(L"Compress", c.outcome);
        EXPECT_EQ(b.title, c.title);
        EXPECT_EQ(b.text, c.text);
        // The notification record holds 63 and 255 characters.
        EXPECT_LE(b.title.size(), 63u);
        EXPECT_LE(b.text.size(), 255u);
    }
}

}  // namespace

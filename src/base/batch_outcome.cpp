/*
 * Turns a batch's counts into the title and text of its closing balloon. It picks one of three
 * cases: cancelled, nothing written, or finished. A note on failures and the log is added
 * afterwards.
 */
#include "base/batch_outcome.h"

#include "base/text.h"

namespace {
const wchar_t kSeeTheLog[] = L"Detailnya ada di TarvixTool.log (folder Temp).";
}  // namespace

BalloonText DescribeBatchOutcome(const wchar_t* action, const BatchOutcome& outcome) {
    BalloonText b;
    // A cancel takes precedence, even when no file was written.
    if (outcome.cancelled) {
        b.title = FormatString(L"%ls Dibatalkan", action);
        b.text = FormatString(L"Dibatalkan. %zu file sudah dibuat dan tetap disimpan.", outcome.written);
    } else if (outcome.written == 0) {
        // Every input failed: the user would otherwise be left wondering where the files are.
        b.title = L"Tidak Ada File Dibuat";
        b.text = FormatString(L"%ls: tidak ada file yang berhasil dibuat dari %zu file. %ls", action, outcome.inputs,
                              kSeeTheLog);
        // Returns early because this text already points to the log, so the failure note is not
        // added.
        return b;
    } else {
        b.title = FormatString(L"%ls Selesai", action);
        b.text = FormatString(L"%zu file berhasil dibuat.", outcome.written);
    }
    if (outcome.failed > 0) b.text += FormatString(L" %zu file gagal. %ls", outcome.failed, kSeeTheLog);
    return b;
}

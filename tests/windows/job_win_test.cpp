// Batch work as jobs on a thread of their own: log lines and names in input order, the UI thread
// free while a job runs and an action chosen meanwhile waiting its turn with its own files, a fault
// kept to its file, cancel, and the stop at exit.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <new>
#include <string>
#include <vector>

#include "app/app_win.h"
#include "base/job_win.h"
#include "fake_tray_win.h"
#include "image_fixtures_win.h"
#include "imaging/codec_win.h"
#include "imaging/image_actions_win.h"
#include "pdf/pdf_actions_win.h"
#include "win_test_util.h"

namespace {

// Adds to ImageActionTest helpers that make inputs big enough to keep a job busy and that watch
// the job's progress from the test thread.
class JobTest : public ImageActionTest {
protected:
    // `count` pictures large enough that a job over them lasts a while.
    std::vector<std::wstring> BigInputs(int count) {
        // Named p0.png, p1.png and so on; a failed write is only an EXPECT, so the loop goes on
        // and the name is still returned.
        std::vector<std::wstring> names;
        for (int i = 0; i < count; ++i) {
            names.push_back(Path(L"p" + std::to_wstring(i) + L".png"));
            EXPECT_TRUE(fixture::WriteTransparentPng(names.back(), 1400, 1000));
        }
        return names;
    }
    // Progress is measured by counting outputs with the compress suffix, so outputs left by an
    // earlier case must be deleted first or the count starts high.
    size_t CompressedOnDisk() const { return FilesIn(folder_->path(), L"*-compressed.jpg").size(); }
    // Waits, without handling any message of this thread, until `done` holds; false after 60 s.
    static bool WaitUntil(const std::function<bool()>& done) {
        // Sleep pumps no messages, so a job that needed this thread to handle a message would
        // stall and the wait would end false; the deadline is fixed once, before the first poll.
        for (const ULONGLONG deadline = GetTickCount64() + 60000; !done(); Sleep(10))
            if (GetTickCount64() > deadline) return false;
        return true;
    }
};

// An ASSERT in a void helper returns only from the helper, so the calling test carries on after a
// decode failure, which is still recorded.
void ExpectPictureSize(const std::wstring& path, UINT width, UINT height) {
    fixture::DecodedImage image;
    ASSERT_TRUE(fixture::DecodeImage(path, image)) << NarrowPath(path);
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
}

TEST_F(JobTest, EachFilesLinesStayTogetherInInputOrder) {
    // Big and small inputs mixed, so that later files finish before earlier ones.
    struct Input {
        const wchar_t* name;
        UINT size;  // 0: not an image
    } const inputs[] = {
        {L"f0.png", 1600}, {L"f1.png", 40}, {L"f2.png", 40}, {L"bad.png", 0},
        {L"f4.png", 1200}, {L"f5.png", 40}, {L"f6.png", 900}, {L"f7.png", 40},
    };
    std::vector<std::wstring> images;
    for (const Input& in : inputs) {
        // A size of 0 writes a file that cannot be decoded, to check that its failure line stays
        // inside its own block.
        ASSERT_TRUE(in.size ? fixture::WriteTransparentPng(Path(in.name), in.size, in.size * 3 / 4)
                            : fixture::WriteUndecodable(Path(in.name)));
        images.push_back(Path(in.name));
    }
    ExecuteCompress(images);
    ASSERT_TRUE(fixture::FinishJobs());
    const std::wstring log = LogText();
    // The search for each opening line starts just after the previous one, so the files' blocks
    // must appear in input order.
    size_t at = 0;
    for (size_t i = 0; i < std::size(inputs); ++i) {
        SCOPED_TRACE(NarrowPath(inputs[i].name));
        const size_t opening = log.find(L"ExecuteCompress: Opening " + Path(inputs[i].name), at);
        ASSERT_NE(opening, std::wstring::npos) << NarrowPath(log);
        // A file's block runs from its opening line to the next opening line, or to the end of the
        // log; a line of this file that landed in another block would make a count below differ
        // from 1.
        const size_t nextOpening = log.find(L"ExecuteCompress: Opening ", opening + 1);
        const std::wstring lines = log.substr(opening, nextOpening == std::wstring::npos ? std::wstring::npos
                                                                                        : nextOpening - opening);
        if (inputs[i].size == 0) {
            EXPECT_EQ(Count(lines, L"  Bitmap open failed for " + Path(inputs[i].name)), 1u) << NarrowPath(lines);
        } else {
            // Drops the four characters of ".png", so f0.png gives f0 and the output
            // f0-compressed.jpg.
            std::wstring stem = inputs[i].name;
            stem.resize(stem.size() - 4);
            const std::wstring output = Path(stem + L"-compressed.jpg");
            EXPECT_EQ(Count(lines, L"  Saving compress to: " + output), 1u) << NarrowPath(lines);
            EXPECT_EQ(Count(lines, L"  Compress success -> " + output), 1u) << NarrowPath(lines);
            // Compress keeps the pixel size of its input.
            ExpectPictureSize(output, inputs[i].size, inputs[i].size * 3 / 4);
        }
        at = opening + 1;
    }
}

TEST_F(JobTest, TheJobNeedsNothingOfTheUiThreadAndAnActionChosenMeanwhileWaitsItsTurn) {
    FakeTray tray;
    const std::wstring later = Path(L"later.jpg");
    ASSERT_TRUE(fixture::WritePatternJpeg(later, 64, 48));
    // A one-page PDF to split, made by the program before the long job.
    const std::wstring shot = Path(L"shot.jpg");
    ASSERT_TRUE(fixture::WritePatternJpeg(shot, 64, 48));
    // The input for PDF Split comes from the PDF action on a JPEG; that job is waited for so that
    // only the long job is running when each case starts.
    ExecutePdf({shot});
    ASSERT_TRUE(fixture::FinishJobs());
    const std::wstring pdf = Path(L"shot-merged.pdf");
    ASSERT_TRUE(FileExists(pdf));

    // Each case gives the action's short name as shown by the tray, how to choose it, the log line
    // that marks its start, and the file it must make.
    const struct {
        const char* what;
        const wchar_t* shortName;
        std::function<void()> choose;
        std::wstring firstLine;  // the action's first log line once it runs
        std::wstring output;
    } cases[] = {
        {"an image action on its image", L"Format Image", [&] { ExecuteConvert(L"png", {later}); },
         L"ExecuteConvert: Opening " + later, Path(L"later.png")},
        {"PDF Split on its PDF", L"PDF Split", [&] { ExecutePdfSplit({pdf}, {}); },
         L"ExecutePdfSplit: Processing " + pdf, Path(L"shot-page-01.jpg")},
    };
    const std::vector<std::wstring> images = BigInputs(6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the previous case's outputs so that CompressedOnDisk starts from zero for this
        // job.
        for (const std::wstring& name : FilesIn(folder_->path(), L"*-compressed.jpg")) DeleteFileW(Path(name).c_str());
        // Only the log written after this mark is read, so the counts below see this case alone.
        const size_t mark = LogText().size();
        ExecuteCompress(images);
        // ExecuteCompress has already returned while its job runs on its own thread.
        ASSERT_TRUE(JobRunning());
        // Called on the test thread while the job runs; it must return without waiting for the
        // job.
        c.choose();
        // Queued: chosen and returned before the job it waits for had written everything.
        EXPECT_LT(CompressedOnDisk(), images.size());
        EXPECT_FALSE(FileExists(c.output));
        EXPECT_TRUE(FakeTray::Saw(std::wstring(c.shortName) + L": menunggu giliran"));
        // The job writes all its files while this thread handles no message at all, as while a
        // dialog of its own stays open.
        EXPECT_TRUE(WaitUntil([&] { return CompressedOnDisk() == images.size(); }));
        // The queued action only runs now, after the job, so this waits for both.
        ASSERT_TRUE(fixture::FinishJobs());

        const std::wstring log = LogText().substr(mark);
        EXPECT_EQ(Count(log, std::wstring(c.shortName) + L": waiting for the running job (1 queued)"), 1u)
            << NarrowPath(log);
        // The queued action ran after the job, on its own file, not on the job's files.
        const size_t lastOfJob = log.rfind(L"  Compress success -> ");
        const size_t queuedStart = log.find(c.firstLine);
        ASSERT_NE(queuedStart, std::wstring::npos) << NarrowPath(log);
        EXPECT_GT(queuedStart, lastOfJob);
        EXPECT_EQ(Count(log, c.firstLine), 1u);
        EXPECT_TRUE(FileExists(c.output));
        // Six is the number of BigInputs made for this test.
        EXPECT_TRUE(FakeTray::Saw(L"6 file berhasil dibuat."));
        EXPECT_FALSE(JobRunning());
    }
}

// The third of five files throws, while it is encoded on a worker or while it is written.
int writesSeen = 0;
// Because writes follow input order, the third call is the one for f2 of f0 to f4; every other
// call goes on to WriteNewFile.
DWORD ThirdWriteThrows(std::wstring& path, const uint8_t* data, size_t size, const NewFileOptions& options) {
    if (++writesSeen == 3) throw std::bad_alloc();
    return WriteNewFile(path, data, size, options);
}

TEST_F(JobTest, AFaultFailsItsFileAloneAndTheBalloonSaysSo) {
    FakeTray tray;
    std::vector<std::wstring> inputs;
    for (int i = 0; i < 5; ++i) {
        inputs.push_back(Path(L"f" + std::to_wstring(i) + L".png"));
        ASSERT_TRUE(fixture::WriteTransparentPng(inputs.back(), 80, 60));
    }
    const struct {
        const char* where;
        std::function<void()> run;
        std::wstring written;  // the pattern of the files written
        std::wstring title;    // the closing balloon's
    } cases[] = {
        {"written by the action", [&] {
             writesSeen = 0;
             // The throwing writer stays in place only for this one action.
             imageFileWriter = ThirdWriteThrows;
             ExecuteCompress(inputs);
             ASSERT_TRUE(fixture::FinishJobs());
             imageFileWriter = WriteNewFile;
         },
         L"*-compressed.jpg", L"Compress Selesai"},
        {"worked on by a worker", [&] {
             // Builds a job outside the built-in actions: the first lambda of RunOrderedBatch
             // works on one index and the second writes that index; index 2 throws in the work
             // step.
             QueueJob(L"Copy", [&] {
                 // One slot per input, so each index fills its own string.
                 std::vector<std::string> bytes(inputs.size());
                 const BatchOutcome outcome = RunOrderedBatch(
                     L"Copy", inputs,
                     [&](size_t i) {
                         if (i == 2) throw std::bad_alloc();
                         bytes[i] = ReadFileBytes(inputs[i]);
                     },
                     [&](size_t i) { return WriteFileBytes(inputs[i] + L".copy", bytes[i]); });
                 // Passes the outcome on, so the balloon and the log lines that are checked below
                 // come from it.
                 PostBatchOutcome(L"Copy", outcome);
             });
             ASSERT_TRUE(fixture::FinishJobs());
         },
         L"*.copy", L"Copy Selesai"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const size_t mark = LogText().size();
        c.run();
        const std::vector<std::wstring> written = FilesIn(folder_->path(), c.written.c_str());
        // Four of the five inputs are written, and none of them is f2's.
        EXPECT_EQ(written.size(), 4u);
        for (const std::wstring& name : written) EXPECT_EQ(name.find(L"f2"), std::wstring::npos) << NarrowPath(name);
        const std::wstring log = LogText().substr(mark);
        EXPECT_EQ(Count(log, L": FAILED for " + inputs[2] + L": std::bad_alloc"), 1u) << NarrowPath(log);
        EXPECT_TRUE(FakeTray::Saw(c.title));
        EXPECT_TRUE(FakeTray::Saw(L"4 file berhasil dibuat. 1 file gagal. Detailnya ada di TarvixTool.log"));
    }
}

TEST_F(JobTest, ACancelStopsAtOnceKeepsWhatIsDoneAndTheQueueGoesOn) {
    FakeTray tray;
    const std::wstring later = Path(L"later.jpg");
    ASSERT_TRUE(fixture::WritePatternJpeg(later, 64, 48));
    const std::vector<std::wstring> images = BigInputs(16);
    ExecuteCompress(images);
    ExecuteConvert(L"png", {later});
    // Waits for two outputs so that the cancel lands in the middle of the 16-file job.
    ASSERT_TRUE(WaitUntil([&] { return CompressedOnDisk() >= 2; }));
    EXPECT_EQ(RunningJobName(), L"Compress");
    const ULONGLONG asked = GetTickCount64();
    CancelRunningJob();
    EXPECT_TRUE(FakeTray::Saw(L"Compress: membatalkan..."));
    // Waits for the cancelled job and for the convert queued behind it.
    EXPECT_TRUE(fixture::FinishJobs());
    const ULONGLONG took = GetTickCount64() - asked;
    EXPECT_TRUE(FakeTray::Saw(L"Klik kanan ikon > Batalkan untuk berhenti")) << "the tooltip says how to cancel";

    const size_t onDisk = CompressedOnDisk();
    EXPECT_LT(onDisk, images.size());
    // What is on disk is whole, and the balloon counts exactly that.
    for (const std::wstring& name : FilesIn(folder_->path(), L"*-compressed.jpg")) ExpectPictureSize(Path(name), 1400, 1000);
    EXPECT_TRUE(FakeTray::Saw(L"Compress Dibatalkan"));
    EXPECT_TRUE(FakeTray::Saw(L"Dibatalkan. " + std::to_wstring(onDisk) + L" file sudah dibuat dan tetap disimpan."));
    // The count in the log line and the one in the balloon equal the files actually on disk.
    EXPECT_EQ(Count(LogText(), L"Compress: cancelled after " + std::to_wstring(onDisk) + L" of 16 files"), 1u)
        << NarrowPath(LogText());
    EXPECT_LT(took, 1000u) << "the cancelled job, and the small one queued behind it, ended within a second";
    // The action queued behind it ran as usual.
    EXPECT_TRUE(FileExists(Path(L"later.png")));
}

TEST_F(JobTest, ExitAndTheEndOfTheSessionCancelDropTheQueueAndWait) {
    // A window running TrayWindowProc lets the session-end message go through the same procedure
    // the tray uses.
    WNDCLASSW wc = {};
    wc.lpfnWndProc = TrayWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TarvixJobTestTray";
    RegisterClassW(&wc);
    HWND tray = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(tray, nullptr);
    const std::vector<std::wstring> images = BigInputs(12);
    const std::wstring later = Path(L"later.jpg");
    ASSERT_TRUE(fixture::WritePatternJpeg(later, 64, 48));

    const struct {
        const char* how;
        std::function<bool()> stop;  // true when the jobs were stopped
    } cases[] = {
        {"exit", [] { return StopAllJobs(kExitJobWaitMs); }},
        {"the session ends", [&] { return SendMessageW(tray, WM_QUERYENDSESSION, 0, 0) == TRUE && !JobRunning(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        for (const std::wstring& name : FilesIn(folder_->path(), L"*-compressed.jpg")) DeleteFileW(Path(name).c_str());
        ExecuteCompress(images);
        ExecuteConvert(L"png", {later});
        // At least one output is on disk, so the stop comes while the job is running.
        ASSERT_TRUE(WaitUntil([&] { return CompressedOnDisk() >= 1; }));
        const ULONGLONG asked = GetTickCount64();
        EXPECT_TRUE(c.stop());
        // Stopping the job, including the wait for it, must take less than 1.5 s.
        EXPECT_LT(GetTickCount64() - asked, 1500u);
        EXPECT_FALSE(JobRunning());
        EXPECT_LT(CompressedOnDisk(), images.size());
        for (const std::wstring& name : FilesIn(folder_->path(), L"*-compressed.jpg"))
            ExpectPictureSize(Path(name), 1400, 1000);
        // The convert chosen behind the job must never run once the stop drops the queue.
        EXPECT_FALSE(FileExists(Path(L"later.png"))) << "the queue was dropped";
        // Nothing should be left, so this returns at once.
        EXPECT_TRUE(fixture::FinishJobs());
    }
    DestroyWindow(tray);
    UnregisterClassW(wc.lpszClassName, wc.hInstance);
}

}  // namespace

// Batch work on worker threads: log lines and names in input order, the UI thread's messages
// handled while a job runs, and an action chosen meanwhile waiting its turn with the files chosen
// for it.
#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "base/job_win.h"
#include "fake_tray_win.h"
#include "image_fixtures_win.h"
#include "imaging/image_actions_win.h"
#include "pdf/pdf_actions_win.h"
#include "targets/targets_win.h"
#include "win_test_util.h"

namespace {

class JobTest : public ImageActionTest {};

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
    for (const Input& in : inputs) {
        ASSERT_TRUE(in.size ? fixture::WriteTransparentPng(Path(in.name), in.size, in.size * 3 / 4)
                            : fixture::WriteUndecodable(Path(in.name)));
        targets.push_back(Path(in.name));
    }
    ExecuteCompress();
    const std::wstring log = LogText();
    size_t at = 0;
    for (size_t i = 0; i < std::size(inputs); ++i) {
        SCOPED_TRACE(NarrowPath(inputs[i].name));
        const size_t opening = log.find(L"ExecuteCompress: Opening " + Path(inputs[i].name), at);
        ASSERT_NE(opening, std::wstring::npos) << NarrowPath(log);
        const size_t nextOpening = log.find(L"ExecuteCompress: Opening ", opening + 1);
        const std::wstring lines = log.substr(opening, nextOpening == std::wstring::npos ? std::wstring::npos
                                                                                        : nextOpening - opening);
        if (inputs[i].size == 0) {
            EXPECT_EQ(Count(lines, L"  Bitmap open failed for " + Path(inputs[i].name)), 1u) << NarrowPath(lines);
        } else {
            std::wstring stem = inputs[i].name;
            stem.resize(stem.size() - 4);
            const std::wstring output = Path(stem + L"-compressed.jpg");
            EXPECT_EQ(Count(lines, L"  Saving compress to: " + output), 1u) << NarrowPath(lines);
            EXPECT_EQ(Count(lines, L"  Compress success -> " + output), 1u) << NarrowPath(lines);
            ExpectPictureSize(output, inputs[i].size, inputs[i].size * 3 / 4);
        }
        at = opening + 1;
    }
}

// A window of the UI thread; a message posted to it while a job runs is handled before the job
// ends, and chooses another action then, as the wheel would, with the files selected at that moment.
struct Bystander {
    static inline std::function<void()> choose;
    static inline std::wstring queuedOutput;  // what the chosen action writes once its turn comes
    static inline bool handledDuringJob = false;
    static inline bool queuedReturnedAtOnce = false;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == WM_APP + 7) {
            handledDuringJob = JobRunning();
            const std::vector<std::wstring> savedTargets = targets, savedPdfs = selectedPdfs;
            choose();
            // Queued: it returned before it wrote anything.
            queuedReturnedAtOnce = !FileExists(queuedOutput);
            targets = savedTargets;
            selectedPdfs = savedPdfs;
            return 0;
        }
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
};

TEST_F(JobTest, TheUiThreadAnswersDuringAJobAndAnActionChosenThenWaitsItsTurn) {
    FakeTray tray;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = Bystander::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TarvixJobBystander";
    RegisterClassW(&wc);
    HWND bystander = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                     wc.hInstance, nullptr);
    ASSERT_NE(bystander, nullptr);

    const std::wstring later = Path(L"later.jpg");
    ASSERT_TRUE(fixture::WritePatternJpeg(later, 64, 48));
    // A one-page PDF to split, made by the program before any job runs.
    const std::wstring shot = Path(L"shot.jpg");
    ASSERT_TRUE(fixture::WritePatternJpeg(shot, 64, 48));
    targets = {shot};
    ExecutePdf();
    const std::wstring pdf = Path(L"shot-merged.pdf");
    ASSERT_TRUE(FileExists(pdf));

    const struct {
        const char* what;
        const wchar_t* shortName;
        std::function<void()> choose;
        std::wstring firstLine;  // the action's first log line once it runs
        std::wstring output;
    } cases[] = {
        {"an image action on the selected image", L"Format Image",
         [&] {
             targets = {later};
             ExecuteConvert(L"png");
         },
         L"ExecuteConvert: Opening " + later, Path(L"later.png")},
        {"PDF Split on the selected PDF", L"PDF Split",
         [&] {
             targets.clear();
             selectedPdfs = {pdf};
             ExecutePdfSplit();
         },
         L"ExecutePdfSplit: Processing " + pdf, Path(L"shot-page-01.jpg")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t mark = LogText().size();
        targets.clear();
        for (int i = 0; i < 6; ++i) {
            const std::wstring name = Path(L"p" + std::to_wstring(i) + L".png");
            DeleteFileW(Path(L"p" + std::to_wstring(i) + L"-compressed.jpg").c_str());
            ASSERT_TRUE(fixture::WriteTransparentPng(name, 1400, 1000));
            targets.push_back(name);
        }
        selectedPdfs.clear();
        Bystander::choose = c.choose;
        Bystander::queuedOutput = c.output;
        Bystander::handledDuringJob = Bystander::queuedReturnedAtOnce = false;
        PostMessageW(bystander, WM_APP + 7, 0, 0);  // waits in the queue until the job pumps it
        ExecuteCompress();

        EXPECT_TRUE(Bystander::handledDuringJob);
        EXPECT_TRUE(Bystander::queuedReturnedAtOnce);
        const std::wstring log = LogText().substr(mark);
        EXPECT_EQ(Count(log, std::wstring(c.shortName) + L": waiting for the running job (1 queued)"), 1u)
            << NarrowPath(log);
        EXPECT_TRUE(FakeTray::Saw(std::wstring(c.shortName) + L": menunggu giliran"));
        // The queued action ran after the job, on the file chosen for it, not on the job's files.
        const size_t lastOfJob = log.rfind(L"  Compress success -> ");
        const size_t queuedStart = log.find(c.firstLine);
        ASSERT_NE(queuedStart, std::wstring::npos) << NarrowPath(log);
        EXPECT_GT(queuedStart, lastOfJob);
        EXPECT_EQ(Count(log, c.firstLine), 1u);
        EXPECT_TRUE(FileExists(c.output));
        for (int i = 0; i < 6; ++i) EXPECT_TRUE(FileExists(Path(L"p" + std::to_wstring(i) + L"-compressed.jpg"))) << i;
        EXPECT_FALSE(JobRunning());
        EXPECT_EQ(targets.size(), 6u);  // the job's own list is as it was
        EXPECT_TRUE(selectedPdfs.empty());
    }
    DestroyWindow(bystander);
    UnregisterClassW(wc.lpszClassName, wc.hInstance);
}

}  // namespace

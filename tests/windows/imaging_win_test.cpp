// The codec layer, format conversion, compression and the file picker on real files.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <dlgs.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cwctype>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/file_paths.h"
#include "base/notify_win.h"
#include "image_fixtures_win.h"
#include "imaging/codec_win.h"
#include "imaging/exif_orientation.h"
#include "imaging/image_actions_win.h"
#include "targets/pickers_win.h"
#include "win_test_util.h"
#include "fake_tray_win.h"

namespace {

// Non-square on purpose: a turn by 90 or 270 degrees shows up as a 48x64 output instead of 64x48,
// so a lost axis swap fails the size check even when the colours would pass.
constexpr UINT kW = 64, kH = 48;

// Used to compare the dialog's folder with the expected one, and to normalise picked paths,
// regardless of letter case.
std::wstring Lower(std::wstring s) {
    for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

// The orientation a file's own bytes state, read by the portable parser.
int FileOrientation(const std::wstring& path) {
    // ExpectPicture treats 0 from this parser as "no orientation tag in the bytes".
    const std::string bytes = ReadFileBytes(path);
    return ReadJpegExifOrientation(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// An empty subclass, so these tests share ImageActionTest's fresh folder, log redirect and
// end-of-test job wait under their own suite name.
class ImagingTest : public ImageActionTest {};

enum class Input { TransparentPng, Jpeg, Oriented };

// `orientation` matters only for Input::Oriented; the other two kinds write an untagged file.
bool MakeInput(Input kind, const std::wstring& path, int orientation = 1) {
    switch (kind) {
    case Input::TransparentPng: return fixture::WriteTransparentPng(path, kW, kH);
    case Input::Jpeg: return fixture::WritePatternJpeg(path, kW, kH);
    case Input::Oriented: return fixture::WriteOrientedJpeg(path, orientation, kW, kH);
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

// Size, the four quadrant colours and no orientation tag left anywhere.
void ExpectPicture(const std::wstring& path, UINT width, UINT height, const std::vector<uint32_t>& quadrants) {
    fixture::DecodedImage image;
    ASSERT_TRUE(fixture::DecodeImage(path, image)) << NarrowPath(path);
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    const std::vector<uint32_t> got = fixture::QuadrantColours(image);
    for (size_t i = 0; i < 4; ++i) {
        // An expected alpha of 0 means only the decoded alpha is checked, since the colour
        // channels of a fully transparent pixel carry no meaning.
        if (quadrants[i] >> 24 == 0) EXPECT_EQ(got[i] >> 24, 0u) << "quadrant " << i << " should stay transparent";
        else EXPECT_TRUE(fixture::ColourNear(got[i], quadrants[i])) << "quadrant " << i << std::hex << ": got " << got[i]
                                                                    << ", expected " << quadrants[i];
    }
    // Both the portable parser and GDI+ must find no orientation, or a viewer would turn the
    // already upright pixels a second time.
    EXPECT_EQ(FileOrientation(path), 0);
    EXPECT_FALSE(fixture::LibraryReportsOrientation(path));
}

// Expected quadrants for an opaque copy; kOnWhite is a transparent quadrant flattened onto white,
// and kWithHole keeps it transparent.
const std::vector<uint32_t> kPattern = {fixture::kTopLeft, fixture::kTopRight, fixture::kBottomLeft, fixture::kBottomRight};
const std::vector<uint32_t> kOnWhite = {fixture::kTopLeft, fixture::kTopRight, fixture::kBottomLeft, fixture::kWhite};
const std::vector<uint32_t> kWithHole = {fixture::kTopLeft, fixture::kTopRight, fixture::kBottomLeft, fixture::kTransparent};

}  // namespace

// Covers an exact hit, a type with no encoder, a case mismatch, a prefix of a real type and the
// empty string, so only exact, case-sensitive matches count.
TEST(ImagingCodec, FindEncoderClsidMatchesTheMimeTypeExactly) {
    const struct {
        const wchar_t* mime;
        bool found;
    } cases[] = {{L"image/png", true},  {L"image/jpeg", true}, {L"image/webp", false},
                 {L"IMAGE/PNG", false}, {L"image/pn", false},  {L"", false}};
    // A sentinel CLSID shows that a failed lookup leaves the caller's output untouched.
    const CLSID untouched = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    for (const auto& c : cases) {
        CLSID clsid = untouched;
        const int index = FindEncoderClsid(c.mime, &clsid);
        if (!c.found) {
            EXPECT_EQ(index, -1) << NarrowPath(c.mime);
            EXPECT_TRUE(IsEqualCLSID(clsid, untouched)) << NarrowPath(c.mime);
            continue;
        }
        CLSID expected;
        // The fixture's own encoder lookup is the oracle for the CLSID the code under test
        // returns.
        ASSERT_TRUE(fixture::EncoderFor(c.mime, expected));
        EXPECT_GE(index, 0);
        EXPECT_TRUE(IsEqualCLSID(clsid, expected)) << NarrowPath(c.mime);
    }
}

// Checks the parameter block's layout: one parameter named encoderQuality, of type 4 (GDI+'s long
// value type), holding a single value of 60.
TEST(ImagingCodec, QualityParameterIsOneLongEncoderQuality) {
    const QualityParameter quality(60);
    const Gdiplus::EncoderParameters* p = quality.get();
    ASSERT_EQ(p->Count, 1u);
    const GUID encoderQuality = {0x1D5BE4B5, 0xFA4A, 0x452D, {0x9C, 0xDD, 0x5D, 0xB3, 0x51, 0x05, 0xE7, 0xEB}};
    EXPECT_TRUE(IsEqualGUID(p->Parameter[0].Guid, encoderQuality));
    EXPECT_EQ(p->Parameter[0].Type, 4u);
    EXPECT_EQ(p->Parameter[0].NumberOfValues, 1u);
    ASSERT_NE(p->Parameter[0].Value, nullptr);
    EXPECT_EQ(*static_cast<const ULONG*>(p->Parameter[0].Value), 60u);
}

TEST(ImagingCodec, EncodeToMemoryGivesExactlyWhatTheEncoderWrites) {
    TempFolder folder;
    const std::wstring png = folder.path() + L"\\a.png";
    // An odd size (333x77) makes the encoded stream long and irregular enough to expose padding or
    // truncation.
    ASSERT_TRUE(fixture::WriteTransparentPng(png, 333, 77));
    GdipImageHolder image;
    ASSERT_EQ(OpenImageFile(png.c_str(), image), Ok);
    CLSID encoder;
    ASSERT_GE(FindEncoderClsid(L"image/png", &encoder), 0);
    std::vector<uint8_t> bytes;
    EncodeResult r = EncodeToMemory(image.get(), encoder, nullptr, bytes);
    ASSERT_TRUE(r.ok());
    // The same encoder straight into a file is the oracle: not one byte more (the memory block's slack).
    const std::wstring direct = folder.path() + L"\\direct.png";
    ASSERT_EQ(GdipSaveImageToFile(image.get(), direct.c_str(), &encoder, nullptr), Ok);
    // Byte-for-byte equality also rules out trailing bytes beyond what the encoder wrote.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ReadFileBytes(direct));

    GdipImageHolder missing;
    // A missing file must fail to open and leave the holder empty.
    EXPECT_NE(OpenImageFile((folder.path() + L"\\none.png").c_str(), missing), Ok);
    EXPECT_FALSE(missing);
}

TEST(ImagingCodec, WriteNewFileNeverReplacesAndLeavesNoPartialFile) {
    TempFolder folder;
    // 100000 bytes, large enough that a write interrupted partway could leave a partial file
    // behind.
    const std::string data(100000, 'x');
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());

    std::wstring fresh = folder.path() + L"\\fresh.jpg";
    EXPECT_EQ(WriteNewFile(fresh, bytes, data.size()), 0u);
    EXPECT_EQ(ReadFileBytes(fresh), data);
    // The finished file must not carry the hidden attribute.
    EXPECT_EQ(GetFileAttributesW(fresh.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);

    // An existing file, also one held open without sharing, is left exactly as it was.
    std::wstring taken = folder.path() + L"\\taken.jpg";
    ASSERT_TRUE(WriteFileBytes(taken, "mine"));
    // An existing name must be refused with ERROR_FILE_EXISTS rather than overwritten.
    EXPECT_EQ(WriteNewFile(taken, bytes, data.size()), static_cast<DWORD>(ERROR_FILE_EXISTS));
    // Share mode 0 holds the file exclusively; WriteNewFile must still fail (any nonzero code) and
    // leave "mine" in place.
    HANDLE held = CreateFileW(taken.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_NE(WriteNewFile(taken, bytes, data.size()), 0u);
    CloseHandle(held);
    EXPECT_EQ(ReadFileBytes(taken), "mine");

    std::wstring noFolder = folder.path() + L"\\missing\\a.jpg";
    // A missing parent folder reports ERROR_PATH_NOT_FOUND and creates nothing.
    EXPECT_EQ(WriteNewFile(noFolder, bytes, data.size()), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_FALSE(FileExists(noFolder));
    // Nothing but the two files: no partial file of a failed write is left.
    EXPECT_EQ(FilesIn(folder.path()), (std::vector<std::wstring>{L"fresh.jpg", L"taken.jpg"}));
}

// Output names follow one rule: the input's base name with the chosen extension, counted ("-1")
// only when that name already exists. So b.png to png becomes b-1.png, but d.jpg to jpeg becomes
// d.jpeg.
TEST_F(ImagingTest, ConvertWritesUprightFlattenedCopiesBesideTheInput) {
    const struct {
        const char* name;
        Input kind;
        int orientation;
        const wchar_t* input;
        const wchar_t* format;
        const wchar_t* output;
        std::vector<uint32_t> quadrants;
    } cases[] = {
        {"png with alpha to jpg is white where it was transparent", Input::TransparentPng, 1, L"a.png", L"jpg", L"a.jpg", kOnWhite},
        {"png to png keeps alpha under a counted name", Input::TransparentPng, 1, L"b.png", L"png", L"b-1.png", kWithHole},
        {"jpeg to jpg gets a counted name", Input::Jpeg, 1, L"c.jpg", L"jpg", L"c-1.jpg", kPattern},
        {"jpeg is a synonym that names the extension", Input::Jpeg, 1, L"d.jpg", L"jpeg", L"d.jpeg", kPattern},
        {"orientation 6 to jpg", Input::Oriented, 6, L"e.jpg", L"jpg", L"e-1.jpg", fixture::UprightQuadrantColours(6, kW, kH)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring input = Path(c.input);
        ASSERT_TRUE(MakeInput(c.kind, input, c.orientation));
        // A snapshot of the input to prove the action never rewrites it.
        const std::string before = ReadFileBytes(input);
        // ExecuteConvert only queues a job; FinishJobs must run before the log or output can be
        // judged.
        ExecuteConvert(c.format, {input});
        ASSERT_TRUE(fixture::FinishJobs());
        const std::wstring output = Path(c.output);
        const std::wstring log = LogText();
        // Each log line must appear exactly once: a retry or duplicate save would double it.
        EXPECT_EQ(Count(log, L"ExecuteConvert: Opening " + input + L"\r\n"), 1u) << NarrowPath(log);
        EXPECT_EQ(Count(log, L"  Saving convert to: " + output + L"\r\n"), 1u) << NarrowPath(log);
        EXPECT_EQ(Count(log, L"  Convert success -> " + output + L"\r\n"), 1u) << NarrowPath(log);
        // Orientations 5 to 8 swap the axes, e.g. orientation 6 on a 64x48 file gives a 48x64
        // output.
        const bool swapped = c.orientation >= 5;
        ExpectPicture(output, swapped ? kH : kW, swapped ? kW : kH, c.quadrants);
        EXPECT_EQ(ReadFileBytes(input), before) << "the input is never changed";
    }
}

TEST_F(ImagingTest, EveryExifOrientationComesOutUpright) {
    // Each orientation gets its own input o1.jpg to o8.jpg, so the png name is always free and
    // never counted.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        const std::wstring input = Path(L"o" + std::to_wstring(orientation) + L".jpg");
        ASSERT_TRUE(fixture::WriteOrientedJpeg(input, orientation, kW, kH));
        ExecuteConvert(L"png", {input});
        ASSERT_TRUE(fixture::FinishJobs());
        const bool swapped = orientation >= 5;
        ExpectPicture(Path(L"o" + std::to_wstring(orientation) + L".png"), swapped ? kH : kW, swapped ? kW : kH,
                      fixture::UprightQuadrantColours(orientation, kW, kH));
    }
}

// The runs share one folder and run in order: the second compress of kucing.png finds
// kucing-compressed.jpg taken and counts to -1, and compressing an output appends "-compressed"
// again.
TEST_F(ImagingTest, CompressNamesEachCopyAnewAndFlattensAndTurnsIt) {
    const std::wstring kucing = Path(L"kucing.png");
    ASSERT_TRUE(fixture::WriteTransparentPng(kucing, kW, kH));
    const std::wstring photo = Path(L"photo.jpg");
    ASSERT_TRUE(fixture::WriteOrientedJpeg(photo, 6, kW, kH));

    const struct {
        std::wstring input, output;
        UINT width, height;
        std::vector<uint32_t> quadrants;
    } runs[] = {
        {kucing, Path(L"kucing-compressed.jpg"), kW, kH, kOnWhite},
        {kucing, Path(L"kucing-compressed-1.jpg"), kW, kH, kOnWhite},
        {Path(L"kucing-compressed.jpg"), Path(L"kucing-compressed-compressed.jpg"), kW, kH, kOnWhite},
        {photo, Path(L"photo-compressed.jpg"), kH, kW, fixture::UprightQuadrantColours(6, kW, kH)},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(NarrowPath(run.output));
        ExecuteCompress({run.input});
        ASSERT_TRUE(fixture::FinishJobs());
        const std::wstring log = LogText();
        // find rather than Count, because the log accumulates over the test and kucing.png is
        // opened in two runs.
        EXPECT_NE(log.find(L"ExecuteCompress: Opening " + run.input + L"\r\n"), std::wstring::npos);
        EXPECT_EQ(Count(log, L"  Saving compress to: " + run.output + L"\r\n"), 1u) << NarrowPath(log);
        EXPECT_EQ(Count(log, L"  Compress success -> " + run.output + L"\r\n"), 1u) << NarrowPath(log);
        ExpectPicture(run.output, run.width, run.height, run.quadrants);
    }
}

TEST_F(ImagingTest, UndecodableFileIsSkippedAndTheOthersAreConverted) {
    const std::wstring a = Path(L"a.png"), b = Path(L"b.png"), c = Path(L"c.png");
    ASSERT_TRUE(fixture::WriteTransparentPng(a));
    ASSERT_TRUE(fixture::WriteUndecodable(b));
    ASSERT_TRUE(fixture::WriteTransparentPng(c));
    ExecuteConvert(L"jpg", {a, b, c});
    ASSERT_TRUE(fixture::FinishJobs());
    const std::wstring log = LogText();
    // All three inputs are opened, so one undecodable file does not stop the run.
    EXPECT_EQ(Count(log, L"ExecuteConvert: Opening "), 3u);
    EXPECT_EQ(Count(log, L"  Bitmap open failed for " + b + L", status="), 1u) << NarrowPath(log);
    EXPECT_EQ(Count(log, L"  Convert success -> "), 2u);
    EXPECT_TRUE(FileExists(Path(L"a.jpg")));
    EXPECT_FALSE(FileExists(Path(L"b.jpg")));
    EXPECT_TRUE(FileExists(Path(L"c.jpg")));
    // Nothing of the failed file shows up later in the run.
    EXPECT_LT(log.find(L"Bitmap open failed"), log.find(L"ExecuteConvert: Opening " + c));
}

TEST_F(ImagingTest, PhotosInFoldersPastTheOldPathLimitConvert) {
    // A folder whose path is over 300 characters, made as a user's deep tree would be.
    std::wstring deep = Path(L"");
    // Each pass adds a 60-character folder plus a backslash (61 characters) until the path passes
    // 300.
    while (deep.size() < 300) {
        deep += std::wstring(60, L'f') + L"\\";
        // Direct file system calls go through SystemPath, while the action and its log take the
        // plain path.
        ASSERT_TRUE(CreateDirectoryW(SystemPath(deep).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    }
    // The second input's name is 251 + 4 = 255 characters. Converting png to png needs a counted
    // name, e.g. 251 + "-1" + ".png" = 257 characters, which is past the limit.
    const std::wstring photo = deep + L"foto.jpg", long255 = deep + std::wstring(251, L'p') + L".png";
    ASSERT_TRUE(fixture::WritePatternJpeg(SystemPath(photo), kW, kH));
    ASSERT_TRUE(fixture::WriteTransparentPng(SystemPath(long255)));
    ExecuteConvert(L"png", {photo, long255});
    ASSERT_TRUE(fixture::FinishJobs());
    const std::wstring log = LogText();
    EXPECT_EQ(Count(log, L"  Convert success -> " + deep + L"foto.png\r\n"), 1u) << NarrowPath(log);
    // A JPEG converted to PNG is opaque, so all four quadrants are the plain pattern.
    ExpectPicture(SystemPath(deep + L"foto.png"), kW, kH, kPattern);
    // A file's own name past 255 characters cannot be made, however short the folder.
    EXPECT_EQ(Count(log, L"  No free output name for " + long255 + L", skipped\r\n"), 1u) << NarrowPath(log);
}

TEST_F(ImagingTest, NoDecodableInputRunSaysNothingWasWritten) {
    FakeTray tray;
    ASSERT_NE(tray.hwnd(), nullptr);
    const std::wstring a = Path(L"a.png"), b = Path(L"b.jpg");
    ASSERT_TRUE(fixture::WriteUndecodable(a));
    ASSERT_TRUE(fixture::WriteUndecodable(b));
    // Both inputs are undecodable, so the run fails before any encoding happens.
    ExecuteConvert(L"webp", {a, b});
    ASSERT_TRUE(fixture::FinishJobs());
    const std::wstring log = LogText();
    EXPECT_EQ(Count(log, L"  Bitmap open failed for " + a + L", status="), 1u) << NarrowPath(log);
    EXPECT_EQ(Count(log, L"  Bitmap open failed for " + b + L", status="), 1u) << NarrowPath(log);
    // Counting the bare word catches any success line at all.
    EXPECT_EQ(Count(log, L"success"), 0u);
    EXPECT_FALSE(FileExists(Path(L"a.webp")));
    EXPECT_FALSE(FileExists(Path(L"b.webp")));
    // With nothing written, the tray must show a balloon whose message counts the two files that
    // were tried.
    EXPECT_TRUE(FakeTray::Saw(L"Tidak Ada File Dibuat"));
    EXPECT_TRUE(FakeTray::Saw(L"Format Image: tidak ada file yang berhasil dibuat dari 2 file."));
}

// The missing first input must not stop the run; the second input alone must still produce a copy.
TEST_F(ImagingTest, SuccessfulRunShowsNoNothingWrittenBalloon) {
    FakeTray tray;
    const std::wstring a = Path(L"a.png");
    ASSERT_TRUE(fixture::WriteTransparentPng(a));
    ExecuteCompress({Path(L"missing.png"), a});
    ASSERT_TRUE(fixture::FinishJobs());
    EXPECT_TRUE(FileExists(Path(L"a-compressed.jpg")));
    EXPECT_FALSE(FakeTray::Saw(L"Tidak Ada File Dibuat"));
    // The tooltip counted the run and was given back afterwards.
    EXPECT_TRUE(FakeTray::Saw(L"Compress 1 / 2"));
    EXPECT_TRUE(FakeTray::Saw(L"Compress 2 / 2"));
    EXPECT_TRUE(FakeTray::Saw(kTrayTip));
}

// Another program takes the chosen name while the file is written.
DWORD WriteAfterARivalTookTheName(std::wstring& path, const uint8_t* data, size_t size, const NewFileOptions& options) {
    // A function-local static makes only the first call play the rival: it writes "rival" under
    // the chosen name just before the real write, and the retry with the next name goes through
    // normally.
    static bool rivalDone = false;
    if (!rivalDone) {
        rivalDone = true;
        WriteFileBytes(path, "rival");
    }
    return WriteNewFile(path, data, size, options);
}

TEST_F(ImagingTest, NameTakenBeforeTheWriteIsLeftAloneAndTheNextNameIsUsed) {
    const std::wstring input = Path(L"big.png");
    ASSERT_TRUE(fixture::WriteTransparentPng(input, 240, 180));
    // imageFileWriter is the hook the action writes through; it is swapped for the rival and set
    // back to WriteNewFile afterwards for later tests.
    imageFileWriter = WriteAfterARivalTookTheName;
    ExecuteConvert(L"png", {input});
    ASSERT_TRUE(fixture::FinishJobs());
    imageFileWriter = WriteNewFile;
    // big.png already exists, so the first counted name is big-1.png, which the rival takes; the
    // action must move on to big-2.png.
    const std::wstring taken = Path(L"big-1.png"), next = Path(L"big-2.png");
    EXPECT_EQ(ReadFileBytes(taken), "rival");
    const std::wstring log = LogText();
    EXPECT_EQ(Count(log, L"  Saving convert to: " + taken), 1u) << NarrowPath(log);
    EXPECT_EQ(Count(log, L"  Name taken meanwhile, saving convert to: " + next), 1u) << NarrowPath(log);
    EXPECT_EQ(Count(log, L"  Convert success -> " + next), 1u) << NarrowPath(log);
    // A PNG-to-PNG copy keeps the transparent quadrant, checked at 240x180.
    ExpectPicture(next, 240, 180, fixture::UprightQuadrantColours(1, 240, 180, true));
}

// ---- The picker, driven as a user would: a second thread works the dialog. ----

namespace {

// Finds the first visible window of this process with the standard dialog class "#32770", which is
// how the common file dialog shows up.
HWND FindPickerDialog() {
    struct Search {
        DWORD pid;
        HWND found;
    } search = {GetCurrentProcessId(), nullptr};
    EnumWindows(
        [](HWND h, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD pid = 0;
            GetWindowThreadProcessId(h, &pid);
            // 16 characters hold "#32770"; longer class names are cut off and then fail the
            // comparison.
            wchar_t cls[16] = {};
            GetClassNameW(h, cls, 16);
            if (pid != s->pid || wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(h)) return TRUE;
            s->found = h;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Polls every 10 ms and checks once more after the time runs out, so a condition met at the
// deadline still counts.
template <class Condition>
bool WaitFor(Condition condition, int milliseconds = 20000) {
    for (int waited = 0; waited < milliseconds; waited += 10) {
        if (condition()) return true;
        Sleep(10);
    }
    return condition();
}

std::wstring DialogFolder(HWND dialog) {
    wchar_t folder[MAX_PATH] = {};
    // Asks the open dialog which folder it is showing.
    SendMessageW(dialog, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(folder));
    return folder;
}

void SetFileNameText(HWND dialog, const std::wstring& text) {
    // cmb13 is the file-name combo box of the Explorer-style dialog; edt1 is the edit box used
    // when that combo is absent.
    HWND box = GetDlgItem(dialog, cmb13);
    if (!box) box = GetDlgItem(dialog, edt1);
    SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void Press(HWND dialog, int id) {
    // Posted rather than sent, so the driver thread never blocks inside the dialog's own handling
    // of the click.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

enum class Pick { Cancel, TypeNames, SelectAll };

// Works the next picker dialog: opens `folder`, then types the names, selects everything or cancels.
class PickerDriver {
public:
    // The thread starts during construction and uses `problem`; members are built in declaration
    // order, so thread_ must stay declared after `problem`.
    PickerDriver(Pick how, std::wstring folder, std::vector<std::wstring> names = {})
        : thread_([this, how, folder = std::move(folder), names = std::move(names)] { Run(how, folder, names); }) {}
    // Joins only if Join has not already done so, since a second join would throw.
    ~PickerDriver() {
        if (thread_.joinable()) thread_.join();
    }
    void Join() { thread_.join(); }
    std::string problem;

private:
    void Run(Pick how, const std::wstring& folder, const std::vector<std::wstring>& names) {
        HWND dialog = nullptr;
        if (!WaitFor([&] { return (dialog = FindPickerDialog()) != nullptr; })) {
            problem = "no dialog appeared";
            return;
        }
        if (how == Pick::Cancel) {
            Press(dialog, IDCANCEL);
            return;
        }
        // Typing a folder path into the name box and pressing OK makes the dialog navigate there
        // instead of closing.
        SetFileNameText(dialog, folder);
        Press(dialog, IDOK);
        // Compared in lower case because the dialog may report the folder with different letter
        // case.
        if (!WaitFor([&] { return Lower(DialogFolder(dialog)) == Lower(folder); })) {
            problem = "the dialog did not open the folder";
            Press(dialog, IDCANCEL);
            return;
        }
        if (how == Pick::TypeNames) {
            std::wstring text;
            for (const std::wstring& n : names) text += L"\"" + n + L"\" ";
            // One name is typed bare; several are each quoted and separated by spaces, as the
            // dialog expects for a multiple selection.
            SetFileNameText(dialog, names.size() == 1 ? names[0] : text);
        } else {
            // The file list is the list view inside the dialog's SHELLDLL_DefView child.
            HWND view = FindWindowExW(FindWindowExW(dialog, nullptr, L"SHELLDLL_DefView", nullptr), nullptr,
                                      WC_LISTVIEWW, nullptr);
            if (!view) {
                problem = "no file list";
                Press(dialog, IDCANCEL);
                return;
            }
            // Waits until at least as many items are listed as names; the result is not checked,
            // so whatever is listed by then gets selected.
            WaitFor([&] { return SendMessageW(view, LVM_GETITEMCOUNT, 0, 0) >= static_cast<LRESULT>(names.size()); });
            LVITEMW item = {};
            item.stateMask = LVIS_SELECTED;
            item.state = LVIS_SELECTED;
            // Item index -1 applies the selected state to every item in the list.
            SendMessageW(view, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
        }
        Press(dialog, IDOK);
    }
    std::thread thread_;
};

// Names long enough that the whole selection needs more than the dialog's first 8192 characters.
std::vector<std::wstring> ManyNames(size_t count) {
    std::vector<std::wstring> names;
    for (size_t i = 0; i < count; ++i) {
        wchar_t name[64];
        swprintf(name, 64, L"holiday-picture-number-%03zu-from-the-phone.png", i);
        names.push_back(name);
    }
    return names;
}

std::vector<std::wstring> Normalised(std::vector<std::wstring> paths, bool sort) {
    for (std::wstring& p : paths) {
        wchar_t full[MAX_PATH];
        // Expands any short (8.3) form so that both sides compare as long names; if the call
        // fails, the path is kept as given.
        if (GetLongPathNameW(p.c_str(), full, MAX_PATH)) p = full;
        p = Lower(p);
    }
    // Sorting is used only when the order is not promised, as with a list selection.
    if (sort) std::sort(paths.begin(), paths.end());
    return paths;
}

}  // namespace

TEST_F(ImagingTest, PickerReturnsLargeSelectionsWhole) {
    const std::vector<std::wstring> names = ManyNames(230);
    std::vector<std::wstring> expected;
    size_t characters = 0;
    for (const std::wstring& n : names) {
        ASSERT_TRUE(WriteFileBytes(Path(n), "x"));
        expected.push_back(Path(n));
        characters += n.size() + 1;
    }
    // Makes sure the case really exceeds 8192 characters before any test relies on it.
    ASSERT_GT(characters, 8192u);
    const struct {
        const char* name;
        Pick how;
        std::vector<std::wstring> typed;
        std::vector<std::wstring> expected;
        bool anyOrder;
    } cases[] = {
        {"one typed name", Pick::TypeNames, {names[7]}, {expected[7]}, false},
        {"three typed names keep their order", Pick::TypeNames, {names[9], names[2], names[5]},
         {expected[9], expected[2], expected[5]}, false},
        {"every file typed", Pick::TypeNames, names, expected, false},
        {"every file selected in the list", Pick::SelectAll, names, expected, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PickerDriver driver(c.how, folder_->path(), c.typed);
        // The dialog runs modally on this thread while the driver thread works it.
        const std::vector<std::wstring> picked = PickFiles(kImagePickerFilter, L"Pilih");
        // Joins before reading `problem`, so the driver's findings are complete.
        driver.Join();
        ASSERT_EQ(driver.problem, "");
        EXPECT_EQ(Normalised(picked, c.anyOrder), Normalised(c.expected, c.anyOrder));
    }
}

TEST_F(ImagingTest, CancelledPickerEndsTheActionSilently) {
    PickerDriver driver(Pick::Cancel, folder_->path());
    // With no files given, ExecuteCompress shows the picker, which the driver cancels.
    ExecuteCompress({});
    driver.Join();
    ASSERT_EQ(driver.problem, "");
    // A cancelled pick must leave no log file at all.
    EXPECT_FALSE(FileExists(TempLogPath())) << NarrowPath(LogText());
}

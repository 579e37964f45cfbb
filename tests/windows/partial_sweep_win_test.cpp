// The start-up sweep: of what a power cut may have left, it removes exactly the hidden partial
// files of other runs in the folders its record names, and then empties the record.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/file_paths.h"
#include "base/log_line.h"
#include "base/new_file_win.h"
#include "base/partial_files.h"
#include "base/partial_files_win.h"
#include "win_test_util.h"

namespace {

bool Plant(const std::wstring& path, DWORD attributes) {
    HANDLE h = CreateFileW(SystemPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(h, "x", 1, &written, nullptr) && written == 1;
    CloseHandle(h);
    return ok;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<std::wstring> Sorted(std::vector<std::wstring> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// Turns the record off again, so the other tests' files are not recorded in a removed folder.
struct RecordInUse {
    explicit RecordInUse(const std::wstring& path) { UsePartialRecord(path); }
    ~RecordInUse() { UsePartialRecord(L""); }
};

}  // namespace

TEST(PartialSweepWin, RemovesOnlyOtherRunsHiddenPartialFilesInRecordedFoldersThenEmptiesTheRecord) {
    TempFolder root;
    const DWORD self = GetCurrentProcessId();
    const DWORD other = self + 4;  // an earlier run
    const std::wstring record = root.path() + L"\\partial-folders.txt";
    const std::wstring swept = root.path() + L"\\swept\\";
    const std::wstring own = root.path() + L"\\own\\";             // holds a file named with our id
    const std::wstring live = root.path() + L"\\live\\";           // written to by this process
    const std::wstring unrecorded = root.path() + L"\\unrecorded\\";
    std::wstring deep = root.path() + L"\\deep\\";                 // past the old path limit
    for (const std::wstring& folder : {swept, own, live, unrecorded, deep})
        ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    while (deep.size() < 300) {
        deep += std::wstring(60, L'd') + L"\\";
        ASSERT_TRUE(CreateDirectoryW(SystemPath(deep).c_str(), nullptr));
    }

    const std::wstring leftover = swept + PartialFileName(other, 7), deepLeftover = deep + PartialFileName(other, 8);
    ASSERT_TRUE(Plant(leftover, FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(Plant(deepLeftover, FILE_ATTRIBUTE_HIDDEN));
    // Look-alikes that are the user's: visible, another name, a folder of that name.
    const std::vector<std::wstring> stay = {PartialFileName(other, 9), L"~tarvix-12-x.tmp", L"holiday.jpg",
                                            PartialFileName(other, 10) + L".jpg", PartialFileName(other, 11)};
    ASSERT_TRUE(Plant(swept + stay[0], FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(Plant(swept + stay[1], FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(Plant(swept + stay[2], FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(Plant(swept + stay[3], FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(CreateDirectoryW((swept + stay[4]).c_str(), nullptr));
    ASSERT_TRUE(SetFileAttributesW((swept + stay[4]).c_str(), FILE_ATTRIBUTE_HIDDEN));
    const std::wstring ours = own + PartialFileName(self, 1), notNamed = unrecorded + PartialFileName(other, 12);
    ASSERT_TRUE(Plant(ours, FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(Plant(notNamed, FILE_ATTRIBUTE_HIDDEN));

    // The record an earlier run left, damaged in places and cut off at its end by the power cut.
    ASSERT_TRUE(WriteFileBytes(record, PartialRecordLine(swept) + "relative\\\r\n" + PartialRecordLine(deep) +
                                           "\xC3garbage\\\r\n" + "C:\\" + std::string(40000, 'c') + "\\\r\n" +
                                           PartialRecordLine(own) + WideToUtf8(unrecorded)));
    RecordInUse inUse(record);

    // This run writes three files into one folder: the record names it once, before the first.
    std::string lines;
    {
        LogCapture capture(lines);
        for (const wchar_t* name : {L"a.jpg", L"b.jpg", L"c.jpg"}) {
            std::wstring path = live + name;
            ASSERT_EQ(WriteNewFile(path, reinterpret_cast<const uint8_t*>("abc"), 3), 0u);
        }
    }
    EXPECT_EQ(lines, "");
    const std::string recorded = ReadFileBytes(record);
    ASSERT_TRUE(recorded.ends_with(PartialRecordLine(live)));
    EXPECT_EQ(recorded.find(PartialRecordLine(live)), recorded.size() - PartialRecordLine(live).size());

    PartialSweepResult result;
    {
        LogCapture capture(lines);
        result = SweepPartialFiles(self);
    }
    EXPECT_EQ(result.removed, 2u);
    EXPECT_EQ(result.foldersKept, 1u);
    EXPECT_FALSE(Exists(leftover));
    EXPECT_FALSE(Exists(deepLeftover));
    EXPECT_EQ(Sorted(FilesIn(swept.substr(0, swept.size() - 1))), Sorted(stay));
    EXPECT_TRUE(Exists(ours));
    EXPECT_TRUE(Exists(notNamed));
    std::wstring log;
    ASSERT_TRUE(Utf8ToWide(lines, log));
    EXPECT_EQ(Count(log, L"\r\n"), 2u) << lines;
    EXPECT_EQ(Count(log, L"] Removed a partial file left by an earlier run: " + leftover + L"\r\n"), 1u) << lines;
    EXPECT_EQ(Count(log, L"] Removed a partial file left by an earlier run: " + deepLeftover + L"\r\n"), 1u) << lines;
    // Emptied, but for the folder that may still hold a file of ours and the one this run uses.
    EXPECT_EQ(ReadFileBytes(record), PartialRecordLine(own) + PartialRecordLine(live));

    DeleteFileW(SystemPath(ours).c_str());
    EXPECT_EQ(SweepPartialFiles(self).removed, 0u);
    EXPECT_EQ(ReadFileBytes(record), PartialRecordLine(live));

    // The deep tree goes here: the folder's own cleanup takes plain paths only.
    const size_t deepTop = root.path().size() + 6;  // "...\deep\", which the cleanup reaches
    for (std::wstring folder = deep; folder.size() > deepTop; folder = FolderOf(folder.substr(0, folder.size() - 1)))
        RemoveDirectoryW(SystemPath(folder).c_str());
}

// A record that cannot be written costs the outputs nothing, and the log one line.
TEST(PartialSweepWin, UnwritableRecordStopsNoOutput) {
    TempFolder root;
    RecordInUse inUse(root.path() + L"\\missing\\partial-folders.txt");
    std::string lines;
    {
        LogCapture capture(lines);
        for (const wchar_t* name : {L"\\a.png", L"\\b.png"}) {
            std::wstring path = root.path() + name;
            ASSERT_EQ(WriteNewFile(path, reinterpret_cast<const uint8_t*>("abc"), 3), 0u);
            EXPECT_EQ(ReadFileBytes(path), "abc");
        }
    }
    std::wstring log;
    ASSERT_TRUE(Utf8ToWide(lines, log));
    EXPECT_EQ(Count(log, L"\r\n"), 1u) << lines;
    EXPECT_EQ(Count(log, L"] RecordPartialFolder: " + root.path() + L"\\ not recorded in "), 1u) << lines;
}

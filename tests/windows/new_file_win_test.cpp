// The writer of output files: nothing of a file that is not whole is ever found under a real name,
// and its partial file is hidden while it is written and gone when the write ends any other way,
// the process being killed included.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/new_file_win.h"
#include "win_test_util.h"

namespace {

constexpr wchar_t kChildFolderVariable[] = L"TARVIX_NEW_FILE_CHILD";

bool IsPartialName(const std::wstring& name) {
    return name.rfind(L"~tarvix-", 0) == 0 && name.size() > 12 && name.substr(name.size() - 4) == L".tmp";
}

}  // namespace

TEST(NewFileWin, PartialFileIsHiddenWhileWrittenAndGoneWhenTheWriteEndsEarly) {
    TempFolder folder;
    const std::string piece(100000, 'x');
    int asked = 0;
    bool cancel = false;
    {
        NewFile file;
        ASSERT_EQ(file.Create(folder.path() + L"\\", [&] {
            ++asked;
            return cancel;
        }), 0u);
        ASSERT_TRUE(file.Write(piece.data(), piece.size()));
        ASSERT_TRUE(file.Write(piece.data(), piece.size()));
        const std::vector<std::wstring> names = FilesIn(folder.path());
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(IsPartialName(names[0])) << NarrowPath(names[0]);
        EXPECT_NE(GetFileAttributesW((folder.path() + L"\\" + names[0]).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
        // Cancelled between two pieces: the write stops and takes its partial file with it.
        cancel = true;
        EXPECT_FALSE(file.Write(piece.data(), piece.size()));
        EXPECT_EQ(file.error(), static_cast<DWORD>(ERROR_CANCELLED));
        EXPECT_EQ(asked, 3);
        EXPECT_TRUE(FilesIn(folder.path()).empty());
        std::wstring name = folder.path() + L"\\out.pdf";
        EXPECT_EQ(file.Finish(name), static_cast<DWORD>(ERROR_CANCELLED));
    }
    // A producer that gives up half-way, and a file dropped before its end: nothing is left.
    std::wstring name = folder.path() + L"\\out.pdf";
    const ChunkProducer halfWay = [&](const ChunkSink& sink) {
        sink(reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
        return false;
    };
    EXPECT_EQ(WriteStreamedFile(name, halfWay), static_cast<DWORD>(ERROR_INVALID_DATA));
    {
        NewFile file;
        ASSERT_EQ(file.Create(folder.path() + L"\\"), 0u);
        ASSERT_TRUE(file.Write(piece.data(), piece.size()));
    }
    EXPECT_TRUE(FilesIn(folder.path()).empty());
}

// Run by the next test in a process of its own: starts a file, writes into it and waits to be killed.
// A finished file shows up already carrying the time it was given, no longer hidden: a reader that
// sees its name never sees the time of the writing.
TEST(NewFileWin, FinishedFileShowsUpWithTheTimeItWasGiven) {
    TempFolder folder;
    SYSTEMTIME st = {2018, 3, 0, 7, 6, 5, 4, 0};
    FILETIME given;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &given));
    NewFileOptions options;
    options.writeTime = given;
    std::wstring name = folder.path() + L"\\dated.jpg";
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_EQ(WriteNewFile(name, bytes, sizeof bytes, options), 0u);
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    ASSERT_TRUE(GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &given), 0);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(data.nFileSizeLow, sizeof bytes);
}

TEST(NewFileWin, ChildWritesUntilKilled) {
    wchar_t folder[1024] = {};
    if (GetEnvironmentVariableW(kChildFolderVariable, folder, ARRAYSIZE(folder)) == 0) GTEST_SKIP() << "run by the next test";
    NewFile file;
    ASSERT_EQ(file.Create(std::wstring(folder) + L"\\"), 0u);
    const std::string piece(1 << 20, 'x');
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(file.Write(piece.data(), piece.size()));
    Sleep(60000);
}

TEST(NewFileWin, AProcessKilledWhileWritingLeavesNoFile) {
    TempFolder folder;
    wchar_t exe[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
    ASSERT_TRUE(SetEnvironmentVariableW(kChildFolderVariable, folder.path().c_str()));
    std::wstring command = L"\"" + std::wstring(exe) + L"\" --gtest_filter=NewFileWin.ChildWritesUntilKilled";
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION child = {};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableW(kChildFolderVariable, nullptr);
    ASSERT_TRUE(started);
    CloseHandle(child.hThread);
    // Killed once its partial file has a few pieces in it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    ULONGLONG size = 0;
    while (size < (3u << 20) && std::chrono::steady_clock::now() < deadline) {
        for (const std::wstring& name : FilesIn(folder.path())) {
            WIN32_FILE_ATTRIBUTE_DATA data = {};
            if (GetFileAttributesExW((folder.path() + L"\\" + name).c_str(), GetFileExInfoStandard, &data))
                size = (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(size, 3u << 20) << "the child never wrote";
    TerminateProcess(child.hProcess, 9);
    WaitForSingleObject(child.hProcess, 10000);
    CloseHandle(child.hProcess);
    EXPECT_TRUE(FilesIn(folder.path()).empty()) << NarrowPath(FilesIn(folder.path()).empty() ? L"" : FilesIn(folder.path())[0]);
}

// Which leftover files the start-up sweep may remove, and which folders its record names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_paths.h"
#include "base/partial_files.h"

// Only a name the writer itself gives is taken for a partial file: anything like it is a user's.
TEST(PartialFiles, OwnerIsReadOnlyFromExactPartialNames) {
    const struct {
        std::wstring name;
        std::optional<unsigned long> owner;
    } cases[] = {
        {L"~tarvix-1a2b-3.tmp", 0x1a2bul},
        {L"~tarvix-0-0.tmp", 0ul},
        {L"~tarvix-ffffffff-4294967295.tmp", 0xfffffffful},
        {L"~tarvix-12-x.tmp", std::nullopt},          // serial not a number
        {L"~tarvix-1A2B-3.tmp", std::nullopt},        // the writer prints lower case
        {L"~tarvix-01-3.tmp", std::nullopt},          // nor leading zeros
        {L"~tarvix-1-4294967296.tmp", std::nullopt},  // beyond a 32-bit serial
        {L"~tarvix-100000000-1.tmp", std::nullopt},   // beyond a 32-bit id
        {L"~tarvix-1-2-3.tmp", std::nullopt},
        {L"~tarvix-1-2.TMP", std::nullopt},
        {L"x~tarvix-1-2.tmp", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(PartialFileOwner(c.name), c.owner) << std::string(c.name.begin(), c.name.end());
    // Every name the writer gives is recognised, with its process.
    for (unsigned long pid : {0ul, 9ul, 0x10ul, 0xabcdeful, 0xfffffffful})
        for (unsigned long serial : {0ul, 1ul, 10ul, 4294967295ul})
            EXPECT_EQ(PartialFileOwner(PartialFileName(pid, serial)), pid);
}

// A damaged record costs at most its damaged lines: every other folder is read, each once.
TEST(PartialFiles, RecordKeepsOnlyWholeFullFolderLines) {
    const std::string longName(kMaxNameLength, 'n');
    std::string deep = "C:\\";
    while (deep.size() + longName.size() + 1 <= kMaxSystemPath) deep += longName + "\\";
    const std::string deepest = deep + std::string(kMaxSystemPath - deep.size() - 1, 'x') + "\\";
    const std::string tooDeep = deep + std::string(kMaxSystemPath - deep.size(), 'x') + "\\";
    const struct {
        const char* what;
        std::string line;  // without its line end
        bool kept;
    } cases[] = {
        {"drive folder", "C:\\Users\\ana\\Pictures\\", true},
        {"share", "\\\\nas\\foto\\2026\\", true},
        {"prefixed drive", "\\\\?\\D:\\x\\", true},
        {"prefixed share", "\\\\?\\UNC\\nas\\foto\\x\\", true},
        {"non-Latin", "C:\\Foto \xE2\x80\x94 Bali\\\xE6\x97\x85\\", true},
        {"deepest the system takes", deepest, true},
        {"longer than the system takes", tooDeep, false},
        {"relative", "Pictures\\", false},
        {"relative to a drive", "C:Pictures\\", false},
        {"no separator at the end", "C:\\Pictures", false},
        {"step up", "C:\\Users\\..\\Windows\\", false},
        {"doubled separator", "C:\\Users\\\\ana\\", false},
        {"forward slashes", "C:/Users/ana/", false},
        {"wildcard", "C:\\Users\\*\\", false},
        {"stream", "C:\\Users\\ana:x\\", false},
        {"zero byte", std::string("C:\\a\0b\\", 7), false},
        {"device", "\\\\.\\C:\\", false},
        {"share without its name", "\\\\nas\\", false},
        {"bad UTF-8", "C:\\Foto\xC3\\", false},
    };
    for (const auto& c : cases) {
        // Between two good lines, so a bad one cannot hide behind the end of the record.
        const std::string record = "E:\\before\\\r\n" + c.line + "\r\nE:\\after\\\n";
        const std::vector<std::wstring> folders = ParsePartialRecord(record);
        ASSERT_EQ(folders.size(), c.kept ? 3u : 2u) << c.what;
        EXPECT_EQ(folders.front(), L"E:\\before\\") << c.what;
        EXPECT_EQ(folders.back(), L"E:\\after\\") << c.what;
        if (c.kept) {
            EXPECT_EQ(PartialRecordLine(folders[1]), c.line + "\r\n") << c.what;
        }
    }
    // A last line without its end was cut off while written; a folder named twice is read once.
    EXPECT_EQ(ParsePartialRecord("C:\\a\\\r\nD:\\b\\\nC:\\a\\\r\nC:\\c\\"),
              (std::vector<std::wstring>{L"C:\\a\\", L"D:\\b\\"}));
    EXPECT_TRUE(ParsePartialRecord(std::string(kMaxPartialRecordBytes + 10, '\n')).empty());
}

TEST(PartialFiles, RecordRewrittenWithoutSweptFolders) {
    const std::string record = "C:\\a\\\r\ngarbage\r\nD:\\b\\\r\nE:\\c\\\r\nD:\\b\\\r\n";
    EXPECT_EQ(PartialRecordWithout(record, {L"D:\\b\\"}), "C:\\a\\\r\nE:\\c\\\r\n");
    EXPECT_EQ(PartialRecordWithout(record, {L"C:\\a\\", L"D:\\b\\", L"E:\\c\\"}), "");
    EXPECT_EQ(FolderRoot(L"\\\\?\\UNC\\nas\\foto\\x\\"), L"\\\\?\\UNC\\nas\\foto\\");
    EXPECT_EQ(FolderRoot(L"C:\\Users\\"), L"C:\\");
}

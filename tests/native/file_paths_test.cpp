#include <gtest/gtest.h>

#include <set>
#include <string>

#include "base/file_paths.h"

TEST(SystemPath, PrefixesOnlyLongAbsolutePathsItCanTakeLiterally) {
    const std::wstring deep = std::wstring(250, L'd');  // with "C:\" a path over the 248 limit
    const struct {
        std::wstring in, want;
    } cases[] = {
        {L"C:\\Foto\\a.jpg", L"C:\\Foto\\a.jpg"},                              // short: untouched
        {L"C:\\" + std::wstring(244, L'd'), L"C:\\" + std::wstring(244, L'd')},  // 247 characters
        {L"C:\\" + std::wstring(245, L'd'), L"\\\\?\\C:\\" + std::wstring(245, L'd')},
        {L"C:\\" + deep + L"\\a.jpg", L"\\\\?\\C:\\" + deep + L"\\a.jpg"},
        {L"C:/" + deep + L"/a.jpg", L"\\\\?\\C:\\" + deep + L"\\a.jpg"},        // the prefix takes only '\'
        {L"\\\\server\\share\\" + deep, L"\\\\?\\UNC\\server\\share\\" + deep},
        {L"\\\\?\\C:\\" + deep, L"\\\\?\\C:\\" + deep},                          // prefixed already
        {deep + L"\\a.jpg", deep + L"\\a.jpg"},                                  // relative
        {L"C:" + deep + L"\\a.jpg", L"C:" + deep + L"\\a.jpg"},                  // relative to a drive
        {L"C:\\" + deep + L"\\..\\a.jpg", L"C:\\" + deep + L"\\..\\a.jpg"},      // the system must tidy it
        {L"C:\\" + deep + L"\\..a.jpg", L"\\\\?\\C:\\" + deep + L"\\..a.jpg"},   // a name, not a step up
    };
    for (const auto& c : cases) EXPECT_EQ(SystemPath(c.in), c.want) << c.in.size();
}

// A rename that finds the name taken asks for the next free name, a bounded number of times; any
// other failure, or no free name left, ends it.
TEST(FilePaths, PlacingMovesOnFromTakenNamesOnly) {
    const struct {
        const char* what;
        int taken;          // names found taken before one is free
        bool failOnFree;    // the free name fails for another reason
        int namesLeft;      // how many further names nextName has
        PlaceResult want;
        int tries;
        const wchar_t* last;
    } cases[] = {
        {"free at once", 0, false, 99, PlaceResult::Placed, 1, L"n0"},
        {"taken twice", 2, false, 99, PlaceResult::Placed, 3, L"n2"},
        {"taken as often as retried", kMaxNameRetries, false, 99, PlaceResult::Placed, kMaxNameRetries + 1, L"n8"},
        {"taken once more than that", kMaxNameRetries + 1, false, 99, PlaceResult::NameTaken, kMaxNameRetries + 1, L"n8"},
        {"no free name left", 3, false, 1, PlaceResult::NameTaken, 2, L"n1"},
        {"another failure", 1, true, 99, PlaceResult::Failed, 2, L"n1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int tries = 0, given = 0;
        std::wstring path = L"n0";
        const PlaceResult got = PlaceUnderFreeName(
            path,
            [&](const std::wstring&) {
                ++tries;
                if (tries <= c.taken) return PlaceResult::NameTaken;
                return c.failOnFree ? PlaceResult::Failed : PlaceResult::Placed;
            },
            [&](std::wstring& next) {
                if (given == c.namesLeft) return false;
                next = L"n" + std::to_wstring(++given);
                return true;
            });
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(tries, c.tries);
        EXPECT_EQ(path, c.last);
    }
    // Without a way to the next name a taken one is the answer.
    std::wstring path = L"n0";
    EXPECT_EQ(PlaceUnderFreeName(path, [](const std::wstring&) { return PlaceResult::NameTaken; }, {}),
              PlaceResult::NameTaken);
}

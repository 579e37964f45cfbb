/*
 * Checks three path helpers on plain strings: which names count as images by their extension, how
 * a path splits into drive, folder, stem and extension, and how an output path is built from an
 * input path, a suffix and an extension. Name building is given a fake existence check backed by a
 * set of paths, so collisions can be staged without a disk. The tests expect a counter before the
 * dot when a name is taken, and an empty result when every candidate is taken or a file name grows
 * too long.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "imaging/output_naming.h"
#include "targets/image_filter.h"

// Only the text after the last dot decides, and case is ignored. A dot inside a folder name gives
// the file no extension, and a trailing space or a near miss like "jpe" or "pngx" is refused.
TEST(ImageFilter, JudgesByTheLastDotOnly) {
    for (const wchar_t* yes : {L"C:\\Foto\\A.JPG", L"C:\\Foto\\b.Png", L"x.tar.gif", L"a.jpeg", L"a.webp", L"a.BMP",
                               L"a.ico", L"a.tif", L"a.TIFF", L"a.jfif", L"a.heic", L"a.avif"})
        EXPECT_TRUE(IsImageFile(yes)) << yes;
    for (const wchar_t* no : {L"C:\\Foto\\c.txt", L"C:\\Foto\\README", L"C:\\Foto\\d.", L"x.gif.txt",
                              L"C:\\my.folder\\file", L"photo.jpe", L"scan.tga", L"", L".", L"a.pngx", L"a.jpg "})
        EXPECT_FALSE(IsImageFile(no)) << no;
}

TEST(SplitPath, FollowsThePlatformSplitterRules) {
    PathParts p;
    ASSERT_TRUE(SplitPathParts(L"C:\\Foto\\kucing.png", p));
    EXPECT_EQ(p.drive, L"C:");
    EXPECT_EQ(p.dir, L"\\Foto\\");
    EXPECT_EQ(p.stem, L"kucing");
    EXPECT_EQ(p.ext, L".png");
    // A share path has no drive: server and share stay in dir, mixed separators are accepted, and
    // only the last dot splits "a.b" from ".png".
    ASSERT_TRUE(SplitPathParts(L"\\\\server\\share/a.b.png", p));
    EXPECT_EQ(p.drive, L"");
    EXPECT_EQ(p.dir, L"\\\\server\\share/");
    EXPECT_EQ(p.stem, L"a.b");
    ASSERT_TRUE(SplitPathParts(L"C:\\my.folder\\file", p));
    EXPECT_EQ(p.stem, L"file");
    EXPECT_EQ(p.ext, L"");
    // A 256-character stem is refused while 255 passes, even though the accepted name is 259
    // characters with ".png". A 1000-character folder passes below, so the limit here falls on the
    // stem, not on the folder or the whole path.
    EXPECT_FALSE(SplitPathParts(L"C:\\" + std::wstring(256, L'a') + L".png", p));
    EXPECT_TRUE(SplitPathParts(L"C:\\" + std::wstring(255, L'a') + L".png", p));
    // Folders as deep as the system allows.
    EXPECT_TRUE(SplitPathParts(L"C:\\" + std::wstring(1000, L'd') + L"\\a.png", p));
}

namespace {

// Exists returns a lambda that captures this, so the FakeDisk must outlive every call through it.
// Changes to files are seen by later calls.
struct FakeDisk {
    std::set<std::wstring> files;
    PathExistsFn Exists() {
        return [this](const std::wstring& p) { return files.count(p) > 0; };
    }
};

// out starts as "junk" so a failure shows whether MakeOutputPath cleared it ("<fail>") or left
// text behind.
std::wstring Make(FakeDisk& disk, const std::wstring& in, const wchar_t* suffix, const wchar_t* ext) {
    std::wstring out = L"junk";
    if (!MakeOutputPath(in, suffix, ext, out, disk.Exists())) return out.empty() ? L"<fail>" : L"<fail, junk left>";
    return out;
}

}  // namespace

TEST(OutputNaming, SuffixExtensionAndCounterBeforeTheDot) {
    FakeDisk d;
    EXPECT_EQ(Make(d, L"C:\\Foto\\kucing.png", L"", L"jpg"), L"C:\\Foto\\kucing.jpg");
    EXPECT_EQ(Make(d, L"C:\\Foto\\kucing.png", L"-compressed", L"jpg"), L"C:\\Foto\\kucing-compressed.jpg");
    EXPECT_EQ(Make(d, L"C:\\Foto\\kucing.png", L"-merged", L"pdf"), L"C:\\Foto\\kucing-merged.pdf");
    EXPECT_EQ(Make(d, L"C:\\x\\readme", L"", L"jpg"), L"C:\\x\\readme.jpg");
    EXPECT_EQ(Make(d, L"C:\\x\\a.b.png", L"-compressed", L"jpg"), L"C:\\x\\a.b-compressed.jpg");

    d.files = {L"C:\\x\\a.png"};
    // The input itself exists, so the plain name collides and the counter starts at 1.
    EXPECT_EQ(Make(d, L"C:\\x\\a.png", L"", L"png"), L"C:\\x\\a-1.png") << "the input is never the output";
    d.files = {L"C:\\x\\a.jpg", L"C:\\x\\a-1.jpg", L"C:\\x\\a-2.jpg"};
    EXPECT_EQ(Make(d, L"C:\\x\\a.png", L"", L"jpg"), L"C:\\x\\a-3.jpg");
    EXPECT_EQ(Make(d, L"C:\\x\\a.png", L"", L"jpg"), L"C:\\x\\a-3.jpg") << "the counter restarts per call";
    d.files = {L"C:\\x\\k-compressed.jpg"};
    // The counter goes after the suffix and before the dot.
    EXPECT_EQ(Make(d, L"C:\\x\\k.png", L"-compressed", L"jpg"), L"C:\\x\\k-compressed-1.jpg");
}

TEST(OutputNaming, FailsVisiblyInsteadOfCuttingOrReusingAName) {
    FakeDisk d;
    // Every candidate taken: no name, never an existing one.
    int asked = 0;
    // Reports every path as taken and counts the checks, to show the search gives up after a fixed
    // number of tries instead of looping.
    PathExistsFn all = [&](const std::wstring&) {
        ++asked;
        return true;
    };
    std::wstring out = L"junk";
    EXPECT_FALSE(MakeOutputPath(L"C:\\x\\a.png", L"", L"jpg", out, all));
    EXPECT_EQ(asked, 10000);
    EXPECT_EQ(out, L"");

    // A deep folder is no obstacle; a file name over 255 characters is, numbered or not.
    const std::wstring dir = L"C:\\" + std::wstring(400, L'd') + L"\\";
    const std::wstring stem(245, L's');                                         // + "-1.jpeg": 252
    // The plain name is 250 characters, under 255, so the 400-character folder does not stop it.
    EXPECT_EQ(Make(d, dir + stem + L".png", L"", L"jpeg"), dir + stem + L".jpeg");
    EXPECT_EQ(Make(d, dir + stem + L".png", L"-compressed", L"jpg"), L"<fail>");  // 260
    d.files = {dir + stem + L".jpeg"};
    EXPECT_EQ(Make(d, dir + stem + L".png", L"", L"jpeg"), dir + stem + L"-1.jpeg");
    const std::wstring fits(250, L's');                                          // 255 plain, 257 numbered
    d.files = {dir + fits + L".jpg"};
    EXPECT_EQ(Make(d, dir + fits + L".png", L"", L"jpg"), L"<fail>") << "a numbered name would not fit";
    // Past what the system takes at all.
    EXPECT_EQ(Make(d, L"C:\\" + std::wstring(32760, L'd') + L"\\a.png", L"", L"jpg"), L"<fail>");
}

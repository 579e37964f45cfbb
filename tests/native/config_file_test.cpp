/*
 * Drives the wheel configuration's writer and loader through an in-memory file, so no test touches
 * the disk. FakeFile supplies the exists, read and save callbacks; LoadFrom runs the loader on
 * given bytes and reports the outcome and how many saves it asked for; Defaults gives the
 * configuration that every fallback is compared with. The tests pin the written bytes exactly and
 * read back random and malformed text. They check which failures restore defaults, which of those
 * write the file back, and that no input leaves a layer outside 1 to kMaxSectorsPerLayer sectors.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/text.h"
#include "config/config_file.h"

namespace {

// The exact bytes the writer must produce for the defaults, and what a missing file is replaced
// with: a UTF-8 BOM, CRLF line ends, one blank line before the second section, PAGE0 holding the
// media layer and PAGE1 the web layer.
const char kDefaultFile[] =
    "\xEF\xBB\xBF"
    "[PAGE0]\r\nCount=5\r\n"
    "Label_0=Format Image\r\nTarget_0=action:format\r\n"
    "Label_1=Image to PDF\r\nTarget_1=action:pdf\r\n"
    "Label_2=Screenshot\r\nTarget_2=action:screenshot\r\n"
    "Label_3=Compress\r\nTarget_3=action:compress\r\n"
    "Label_4=PDF Split\r\nTarget_4=action:split\r\n"
    "\r\n[PAGE1]\r\nCount=5\r\n"
    "Label_0=YouTube\r\nTarget_0=https://www.youtube.com/\r\n"
    "Label_1=Netflix\r\nTarget_1=https://www.netflix.com/\r\n"
    "Label_2=GitHub\r\nTarget_2=https://github.com/\r\n"
    "Label_3=ChatGPT\r\nTarget_3=https://chatgpt.com/\r\n"
    "Label_4=Google\r\nTarget_4=https://www.google.com/\r\n";

// An in-memory file for the loader; counts the saves it is asked for.
struct FakeFile {
    // Whether the file exists; a read of an absent file still copies the bytes but reports
    // failure.
    bool present = true;
    // The file's content; each save replaces it with the serialized configuration.
    std::string bytes;
    // How many saves the loader asked for, which tells a fallback that rewrites the file from one
    // that leaves it alone.
    int saves = 0;
    // The three callbacks go in the order ConfigFileAccess declares them: exists, read, save. They
    // capture this, so the FakeFile must outlive the access it returns.
    ConfigFileAccess Access() {
        return {[this] { return present; },
                [this](std::string& out) {
                    out = bytes;
                    return present;
                },
                [this](const WheelConfig& c) {
                    // A save makes the file present with the writer's bytes, so a later load
                    // through the same access reads what was saved.
                    ++saves;
                    bytes = SerializeWheelConfig(c);
                    present = true;
                    return true;
                }};
    }
};

// A fresh configuration filled by ApplyDefaultWheelConfig, the value every defaults case is
// compared with.
WheelConfig Defaults() {
    WheelConfig c;
    ApplyDefaultWheelConfig(c);
    return c;
}

// Loads the given bytes through a fresh FakeFile; outcome and saves are optional outputs, written
// only when a pointer is given.
WheelConfig LoadFrom(const std::string& bytes, LoadOutcome* outcome = nullptr, int* saves = nullptr) {
    FakeFile f;
    f.bytes = bytes;
    WheelConfig c;
    // A stale media sector placed before loading: since results are compared whole, a passing test
    // shows the loader replaces the configuration rather than adding to it.
    AppendSector(c, kLayerMedia, {L"stale", L"stale"});
    LoadOutcome o = LoadWheelConfigWith(f.Access(), c);
    if (outcome) *outcome = o;
    if (saves) *saves = f.saves;
    return c;
}

}  // namespace

// The writer's output for the defaults must match kDefaultFile to the byte, BOM and CRLF included.
TEST(ConfigFileWriter, DefaultLayoutByteForByte) {
    EXPECT_EQ(SerializeWheelConfig(Defaults()), std::string(kDefaultFile));
}

// Values are written as they are, with no escaping of '=', ';', brackets or quotes, and an empty
// value leaves nothing after its '='; the round trip below shows such values read back unchanged.
TEST(ConfigFileWriter, WritesWhatItIsGivenWithoutEscaping) {
    WheelConfig c;
    AppendSector(c, kLayerMedia, {L"a=b ;c [d]", L""});
    AppendSector(c, kLayerWeb, {L"", L"http://x?q=1&r=\"2\""});
    EXPECT_EQ(SerializeWheelConfig(c),
              "\xEF\xBB\xBF[PAGE0]\r\nCount=1\r\nLabel_0=a=b ;c [d]\r\nTarget_0=\r\n\r\n[PAGE1]\r\nCount=1\r\n"
              "Label_0=\r\nTarget_0=http://x?q=1&r=\"2\"\r\n");
}

// Two hundred random configurations must serialize and load back equal with outcome Loaded. The
// pool mixes INI punctuation, tabs, accented and CJK letters, a character outside the BMP (a
// surrogate pair where wchar_t is 16 bits) and U+2028, which must not be taken as a line break.
TEST(ConfigFileRoundTrip, AnyTextWithoutLineBreaksOrOuterBlanksReadsBack) {
    // Fixed seed: a failing round is the same on every run.
    std::mt19937 rng(1234);
    const char32_t pool[] = {U'a', U'Z', U'0', U'=', U'[', U']', U';', U'"', U'\'', U' ', U'\t', U'%', U'\\',
                             U'\u00E9', U'\u0444', U'\u732B', U'\u27F3', U'\U0001F600', U'\u2028'};
    for (int round = 0; round < 200; ++round) {
        WheelConfig c;
        for (int layer = 0; layer < kLayerCount; ++layer) {
            // Between 1 and 5 sectors per layer, so every Count written is one the loader accepts.
            int n = 1 + static_cast<int>(rng() % 5);
            for (int i = 0; i < n; ++i) {
                auto make = [&] {
                    std::wstring s;
                    // Fewer than 40 code points, at most 80 wchar_t units, far under the 511 cut,
                    // so no value is shortened on reading.
                    int len = static_cast<int>(rng() % 40);
                    for (int k = 0; k < len; ++k) AppendCodePoint(s, pool[rng() % std::size(pool)]);
                    while (!s.empty() && (s.front() == L' ' || s.front() == L'\t')) s.erase(0, 1);
                    while (!s.empty() && (s.back() == L' ' || s.back() == L'\t')) s.pop_back();
                    // Outer blanks are stripped because the reader trims them around '=' and at
                    // the line end, and they would not come back.
                    return s;
                };
                AppendSector(c, layer, {make(), make()});
            }
        }
        LoadOutcome outcome;
        WheelConfig back = LoadFrom(SerializeWheelConfig(c), &outcome);
        ASSERT_EQ(outcome, LoadOutcome::Loaded);
        ASSERT_TRUE(c == back) << "round " << round;
    }
}

// A missing file yields Defaults, one save, and saved bytes equal to kDefaultFile. A media section
// that is absent, or whose Count is empty, zero, 9, negative, not a number or too large to hold,
// discards the whole file and writes the defaults once.
TEST(ConfigLoader, MissingFileOrUnusableMediaCountGivesSavedDefaults) {
    FakeFile missing;
    missing.present = false;
    WheelConfig c;
    EXPECT_EQ(LoadWheelConfigWith(missing.Access(), c), LoadOutcome::Defaults);
    EXPECT_EQ(missing.saves, 1);
    EXPECT_EQ(missing.bytes, kDefaultFile);
    EXPECT_TRUE(c == Defaults());

    // A usable web layer after each media variant, to show it is dropped along with the media
    // layer.
    const std::string web = "[PAGE1]\nCount=1\nLabel_0=Mine\nTarget_0=https://mine\n";
    for (const char* media : {"", "[PAGE0]\n", "[PAGE0]\nCount=0\n", "[PAGE0]\nCount=9\n", "[PAGE0]\nCount=-1\n",
                              "[PAGE0]\nCount=five\n", "[PAGE0]\nCount=\n", "[PAGE0]\nCount=99999999999999999999\n"}) {
        LoadOutcome outcome;
        int saves = 0;
        WheelConfig loaded = LoadFrom(std::string(media) + web, &outcome, &saves);
        EXPECT_EQ(outcome, LoadOutcome::Defaults) << media;
        EXPECT_EQ(saves, 1) << media;
        EXPECT_TRUE(loaded == Defaults()) << "custom web layer must be dropped: " << media;
    }
}

// A web section that is absent or has Count 0 or 9 gives WebDefaults: the media layer as read, the
// default web layer, and no save, so the user's file is left as it was.
TEST(ConfigLoader, UnusableWebCountKeepsMediaAndDoesNotSave) {
    for (const char* web : {"", "[PAGE1]\nCount=0\n", "[PAGE1]\nCount=9\nLabel_0=x\n"}) {
        LoadOutcome outcome;
        int saves = 0;
        WheelConfig c = LoadFrom(std::string("[PAGE0]\nCount=3\nLabel_0=A\nTarget_0=a\nLabel_1=B\nTarget_1=b\n"
                                             "Label_2=C\nTarget_2=c\n") + web,
                                 &outcome, &saves);
        EXPECT_EQ(outcome, LoadOutcome::WebDefaults);
        EXPECT_EQ(saves, 0);
        ASSERT_EQ(c.layers[kLayerMedia].size(), 3u);
        EXPECT_EQ(c.layers[kLayerMedia][2].label, L"C");
        // The whole configuration must equal the media layer as read plus the default web layer;
        // nothing else may differ.
        EXPECT_TRUE((WheelConfig{{c.layers[kLayerMedia], Defaults().layers[kLayerWeb]}} == c));
    }
}

// Count decides how many sectors are built: a sector whose keys are missing gets an empty label
// and target, and keys numbered at or past Count are not read.
TEST(ConfigLoader, ReadsExactlyCountEntriesMissingKeysEmpty) {
    WheelConfig c = LoadFrom(
        "[PAGE0]\nCount=3\nLabel_0=A\nTarget_0=a\nLabel_1=B\nTarget_1=b\n"
        "[PAGE1]\nCount=2\nLabel_0=W\nTarget_0=w\nLabel_1=V\nTarget_1=v\nLabel_2=Extra\nTarget_2=extra\n");
    ASSERT_EQ(c.layers[kLayerMedia].size(), 3u);
    EXPECT_EQ(c.layers[kLayerMedia][2].label, L"");
    EXPECT_EQ(c.layers[kLayerMedia][2].target, L"");
    ASSERT_EQ(c.layers[kLayerWeb].size(), 2u) << "extra keys beyond Count are ignored";

    // With Count=1 the layer has exactly one sector; no minimum is filled in.
    WheelConfig one = LoadFrom("[PAGE0]\nCount=1\nLabel_0=Solo\nTarget_0=action:pdf\n[PAGE1]\nCount=1\n");
    EXPECT_EQ(one.layers[kLayerMedia].size(), 1u) << "a single sector is not padded";
    EXPECT_EQ(one.layers[kLayerWeb].size(), 1u);
}

// A 600-character target comes back as its first 511 characters.
TEST(ConfigLoader, LongValuesAreCutTo511Characters) {
    std::string target(600, 'q');
    WheelConfig c = LoadFrom("[PAGE0]\nCount=1\nLabel_0=L\nTarget_0=" + target + "\n[PAGE1]\nCount=1\n");
    EXPECT_EQ(c.layers[kLayerMedia][0].target, std::wstring(511, L'q'));
}

TEST(IniReader, ToleratesWhatEditorsAndUsersProduce) {
    // Plain LF, no BOM, blanks around "=", mixed case names, comments, duplicate keys (first wins).
    WheelConfig c = LoadFrom(
        "; my wheel\n[page0]\n  count = 2 \nlabel_0 =  One\nLABEL_0=Ignored\nTarget_0= action:pdf\n"
        "Label_1=Two\rTarget_1=x\n[PAGE1]\nCount=1\nLabel_0=W\nTarget_0=w");
    // Count is read despite the blanks and letter case, giving two sectors; the later LABEL_0 line
    // does not replace One.
    ASSERT_EQ(c.layers[kLayerMedia].size(), 2u);
    EXPECT_EQ(c.layers[kLayerMedia][0].label, L"One");
    EXPECT_EQ(c.layers[kLayerMedia][0].target, L"action:pdf");
    EXPECT_EQ(c.layers[kLayerMedia][1].target, L"x") << "a lone CR ends a line too";
    EXPECT_EQ(c.layers[kLayerWeb][0].target, L"w") << "last line without a line end";

    // UTF-16 LE with BOM, as a text editor saves "Unicode".
    std::wstring wide = L"[PAGE0]\r\nCount=1\r\nLabel_0=Caf\u00E9 \u732B\r\nTarget_0=t\r\n[PAGE1]\r\nCount=1\r\n";
    // Hand-built UTF-16 LE: the FF FE byte order mark, then each unit's low byte before its high
    // byte. Every character here is in the BMP, so one unit each works for both wchar_t sizes.
    std::string utf16 = "\xFF\xFE";
    for (wchar_t ch : wide) {
        utf16.push_back(static_cast<char>(ch & 0xFF));
        utf16.push_back(static_cast<char>((ch >> 8) & 0xFF));
    }
    EXPECT_EQ(LoadFrom(utf16).layers[kLayerMedia][0].label, L"Caf\u00E9 \u732B");

    // Legacy code page bytes are not UTF-8: read them as Western text rather than losing the file.
    WheelConfig legacy = LoadFrom("[PAGE0]\nCount=1\nLabel_0=Caf\xE9 \x80\nTarget_0=t\n[PAGE1]\nCount=1\n");
    // 0xE9 becomes U+00E9 and 0x80 becomes U+20AC, as the Windows Western code page maps them; in
    // Latin-1, 0x80 would be a control character.
    EXPECT_EQ(legacy.layers[kLayerMedia][0].label, L"Caf\u00E9 \u20AC");

    // Counts with trailing text read their leading number.
    EXPECT_EQ(LoadFrom("[PAGE0]\nCount=2 sectors\n[PAGE1]\nCount=+1\n").layers[kLayerMedia].size(), 2u);
}

// Random bytes up to 3999 long must still leave each layer with 1 to kMaxSectorsPerLayer sectors;
// every third round puts them behind a real media header with a Count of 0 to 9. Then a file of
// exactly kMaxConfigFileBytes reads whole, and one a byte longer is rejected.
TEST(IniReader, HugeAndGarbageFilesNeverBreakTheModel) {
    std::mt19937 rng(99);
    for (int round = 0; round < 300; ++round) {
        std::string junk(rng() % 4000, '\0');
        for (char& ch : junk) ch = static_cast<char>(rng());
        if (round % 3 == 0) junk = "[PAGE0]\nCount=" + std::to_string(rng() % 10) + "\n" + junk;
        WheelConfig c = LoadFrom(junk);
        for (int l = 0; l < kLayerCount; ++l) {
            EXPECT_GE(c.layers[l].size(), 1u);
            EXPECT_LE(c.layers[l].size(), kMaxSectorsPerLayer);
        }
    }
    // Up to the size cap a padded file still reads whole; one byte more and it is unusable.
    const std::string tail = "Label_1=Late\r\nTarget_1=late\r\n[PAGE1]\r\nCount=1\r\nLabel_0=W\r\nTarget_0=w\r\n";
    // Starts a valid media section with Count=2 whose second sector's keys come only in tail, at
    // the very end of the file.
    std::string big = "[PAGE0]\r\nCount=2\r\nLabel_0=A\r\nTarget_0=a\r\n";
    // Filler keys, each named after the current size so none repeats, are added until fewer than
    // 64 bytes plus the tail remain.
    while (big.size() + tail.size() + 64 < kMaxConfigFileBytes)
        big += "Filler_" + std::to_string(big.size()) + "=some value here\r\n";
    // A comment line takes the rest: ';' plus n 'x' plus CRLF is n + 3 bytes, so n = cap - current
    // - tail - 3 brings the total to the cap exactly.
    big += ";" + std::string(kMaxConfigFileBytes - big.size() - tail.size() - 3, 'x') + "\r\n" + tail;
    ASSERT_EQ(big.size(), kMaxConfigFileBytes);
    WheelConfig c = LoadFrom(big);
    // Label_1 and the web section sit in the last bytes, so reading them shows the file was parsed
    // up to the cap.
    ASSERT_EQ(c.layers[kLayerMedia].size(), 2u);
    EXPECT_EQ(c.layers[kLayerMedia][1].label, L"Late");
    EXPECT_EQ(c.layers[kLayerWeb][0].label, L"W");

    // Too big, or there but unreadable: the defaults, and the file is not overwritten.
    for (bool readable : {true, false}) {
        FakeFile f;
        // One ';' in front makes the file kMaxConfigFileBytes + 1; the unreadable case gets a
        // valid file that the read callback refuses.
        f.bytes = readable ? ";" + big : "[PAGE0]\r\nCount=1\r\n";
        auto access = f.Access();
        if (!readable) access.read = [](std::string&) { return false; };
        WheelConfig loaded;
        // Unlike a missing file, an unusable one yields defaults without a save, so the file on
        // disk stays as the user left it.
        EXPECT_EQ(LoadWheelConfigWith(access, loaded), LoadOutcome::Unusable);
        EXPECT_TRUE(loaded == Defaults());
        EXPECT_EQ(f.saves, 0);
    }
}

// Each byte that breaks UTF-8 is read as a Western code page character on its own, while valid
// sequences in the same file, up to a four-byte one, still decode as UTF-8.
TEST(IniReader, StrayLegacyByteSpoilsOnlyItself) {
    WheelConfig c = LoadFrom(
        "[PAGE0]\nCount=2\nLabel_0=Caf\xC3\xA9 \xE7\x8C\xAB \xF0\x9F\x98\x80\nTarget_0=t\n"
        "Label_1=Cr\xE9me\nTarget_1=\xC3\n[PAGE1]\nCount=1\nLabel_0=\xE2\x82\nTarget_0=\xED\xA0\x80\n");
    ASSERT_EQ(c.layers[kLayerMedia].size(), 2u);
    EXPECT_EQ(c.layers[kLayerMedia][0].label, L"Caf\u00E9 \u732B \U0001F600");
    EXPECT_EQ(c.layers[kLayerMedia][1].label, L"Cr\u00E9me");
    // 0xC3 would start a two-byte sequence, but the line ends, so it is read as U+00C3.
    EXPECT_EQ(c.layers[kLayerMedia][1].target, L"\u00C3") << "a lead byte without its continuation";
    EXPECT_EQ(c.layers[kLayerWeb][0].label, L"\u00E2\u201A") << "a sequence cut short";
    // ED A0 80 has the shape of a three-byte sequence but encodes a surrogate, so all three bytes
    // fall back: U+00ED, U+00A0, U+20AC.
    EXPECT_EQ(c.layers[kLayerWeb][0].target, L"\u00ED\u00A0\u20AC") << "an encoded surrogate is not UTF-8";
    // The writer's UTF-8 for these fallback characters must load back to the same values.
    EXPECT_TRUE(LoadFrom(SerializeWheelConfig(c)) == c);
}

// Cutting at 511 can leave a blank at the new end, which must be trimmed again so that a save and
// reload give the same value. For example, 510 'a', a space and 'b' cut to 510 'a' and a space,
// and 509 'a' followed by two tabs keeps both tabs inside the cut.
TEST(ConfigFileRoundTrip, CutValuesAreTrimmedAgain) {
    std::vector<std::wstring> values = {std::wstring(510, L'a') + L" b", std::wstring(509, L'a') + L"\t\tzz",
                                        std::wstring(511, L'a') + L"   "};
    // Where wchar_t is 16 bits, the value is 512 units and the 511th is the first half of the
    // emoji's pair, so a plain cut would split it; the label must still end on neither blank and
    // survive a round trip.
    if constexpr (sizeof(wchar_t) == 2) values.push_back(std::wstring(509, L'a') + L" \U0001F600");
    for (const std::wstring& v : values) {
        std::string file = "[PAGE0]\nCount=1\nLabel_0=" + WideToUtf8(v) + "\nTarget_0=" + WideToUtf8(v) +
                           "\n[PAGE1]\nCount=1\n";
        WheelConfig first = LoadFrom(file);
        const std::wstring& label = first.layers[kLayerMedia][0].label;
        // The label must be no longer than kMaxIniValueLength, not empty, and end in neither a
        // space nor a tab.
        EXPECT_LE(label.size(), kMaxIniValueLength);
        ASSERT_FALSE(label.empty());
        EXPECT_NE(label.back(), L' ');
        EXPECT_NE(label.back(), L'\t');
        EXPECT_TRUE(LoadFrom(SerializeWheelConfig(first)) == first) << label.size();
    }
}

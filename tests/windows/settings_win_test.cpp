/*
 * Drives the settings window by sending it the messages that clicks, tab changes and combo box
 * choices would send. It then checks the in-memory wheel config and general settings, the config
 * file on disk and the tray balloons. Each test gets a fresh redirect, config path and default
 * wheel config, torn down after any window left open is destroyed. Message boxes are answered from
 * a thread timer whose callback runs inside the box's own modal loop, and it records the box's
 * caption and text before pressing OK.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <optional>
#include <string>

#include "config/config_file.h"
#include "config/general_settings.h"
#include "config/settings_win.h"
#include "config/wheel_actions.h"
#include "fake_tray_win.h"
#include "win_test_util.h"

namespace {

// What the message box showed, read from inside its own modal loop, then closed with OK.
std::wstring shownCaption, shownText;

// Called on each tick of a thread timer. It keeps looking until a dialog with one of the three
// captions exists, then answers that box only.
void CALLBACK AnswerMessageBox(HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = nullptr;
    // "#32770" is the dialog window class that message boxes use.
    for (const wchar_t* caption : {L"Perhatian", L"Batas Maksimum", L"Konfirmasi"})
        if ((box = FindWindowW(L"#32770", caption))) break;
    if (!box) return;
    // The timer is killed before the box is closed, so a later tick cannot find the same box while
    // it goes away.
    KillTimer(nullptr, id);
    wchar_t text[512] = {}, caption[128] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 512);  // the box's message text
    GetWindowTextW(box, caption, 128);
    shownText = text;
    shownCaption = caption;
    // Posted rather than sent, so the box closes from its own loop after this callback returns;
    // MessageBox then returns and so does the SendMessageW in Press.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
}

class SettingsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        redirect_.emplace();
        path_ = GetConfigFilePath();
        config_.emplace(path_);
        // Every test starts from the default sectors, which the first test sees as five on the web
        // tab.
        ApplyDefaultWheelConfig(wheelConfig);
        shownCaption.clear();
        shownText.clear();
    }
    void TearDown() override {
        // A window left open by a failed assertion is destroyed, so the next test's
        // OpenSettingsWindow makes a new one.
        if (HWND w = CurrentSettingsWindow()) DestroyWindow(w);
        config_.reset();
        redirect_.reset();
    }
    // Presses a button the way a click does; answers the box it is expected to show.
    void Press(int id, bool showsBox) {
        HWND window = CurrentSettingsWindow();
        // A thread timer with no window fires only while a message loop runs. During SendMessageW,
        // the message box's modal loop supplies that loop.
        if (showsBox) SetTimer(nullptr, 0, 50, AnswerMessageBox);
        // lParam carries the button's handle, as a real BN_CLICKED does.
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
    }
    std::optional<TempDirRedirect> redirect_;
    FakeTray tray_;
    std::wstring path_;
    std::optional<KeepFile> config_;
};

}  // namespace

// A second open reuses the first window, and exactly one window of the class exists. It opens on
// tab 1 with five sectors listed, and its buttons use a font other than the stock system font.
TEST_F(SettingsWindowTest, OneWindowOnTheWebTabWithTheMessageFont) {
    OpenSettingsWindow();
    HWND first = CurrentSettingsWindow();
    ASSERT_NE(first, nullptr);
    OpenSettingsWindow();
    EXPECT_EQ(CurrentSettingsWindow(), first);
    int windows = 0;
    for (HWND w = nullptr; (w = FindWindowExW(nullptr, w, kSettingsWindowClass, nullptr));) ++windows;
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(SendMessageW(GetDlgItem(first, IDC_SETTINGS_TABS), TCM_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageW(GetDlgItem(first, IDC_SETTINGS_LIST), LB_GETCOUNT, 0, 0), 5);
    HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(GetDlgItem(first, IDC_SETTINGS_SAVE), WM_GETFONT, 0, 0));
    EXPECT_NE(font, nullptr);
    EXPECT_NE(font, GetStockObject(SYSTEM_FONT));
    // WM_CLOSE destroys the window and clears what CurrentSettingsWindow returns.
    SendMessageW(first, WM_CLOSE, 0, 0);
    EXPECT_EQ(CurrentSettingsWindow(), nullptr);
    EXPECT_FALSE(IsWindow(first));
}

TEST_F(SettingsWindowTest, FailedSaveWarnsKeepsTheWindowAndTheFile) {
    const std::string original = "[PAGE0]\r\nCount=2\r\nLabel_0=Keep\r\nTarget_0=me\r\nLabel_1=B\r\nTarget_1=b\r\n"
                                 "[PAGE1]\r\nCount=2\r\nLabel_0=W\r\nTarget_0=w\r\nLabel_1=V\r\nTarget_1=v\r\n";
    ASSERT_TRUE(WriteFileBytes(path_, original));
    // Read-only makes the save fail, while the bytes stay as written for the final compare.
    ASSERT_TRUE(SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_READONLY));
    LoadWheelConfig();
    OpenSettingsWindow();
    HWND window = CurrentSettingsWindow();
    ASSERT_NE(window, nullptr);
    SetWindowTextW(GetDlgItem(window, IDC_SETTINGS_LABEL), L"Baru");
    // Adding changes memory only: the new sector becomes the third on the web layer, and the file
    // is not touched.
    Press(IDC_SETTINGS_ADD, false);
    ASSERT_EQ(wheelConfig.layers[kLayerWeb].size(), 3u);
    EXPECT_EQ(wheelConfig.layers[kLayerWeb][2].label, L"Baru");

    // The failed save must show the warning, keep the window with the edits and leave both the
    // file and the tray untouched.
    Press(IDC_SETTINGS_SAVE, true);
    EXPECT_EQ(shownCaption, L"Perhatian");
    EXPECT_NE(shownText.find(L"tidak dapat disimpan"), std::wstring::npos);
    EXPECT_TRUE(IsWindow(window)) << "the edits are still on screen to save again";
    EXPECT_FALSE(FakeTray::Saw(L"Pengaturan Tersimpan"));
    EXPECT_EQ(ReadFileBytes(path_), original);

    // Once the file is writable, the same press saves without a box and closes the window. The
    // file then equals what SerializeConfigFile makes of the current settings.
    SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
    shownCaption.clear();
    Press(IDC_SETTINGS_SAVE, false);
    EXPECT_TRUE(shownCaption.empty());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_TRUE(FakeTray::Saw(L"Pengaturan Tersimpan"));
    EXPECT_EQ(ReadFileBytes(path_), SerializeConfigFile(wheelConfig, generalSettings));
}

TEST_F(SettingsWindowTest, ATapTimeTheFileCannotHoldIsRefusedAndNothingChanges) {
    // Static so that the captureless lambda can reach it; it is reset on each run.
    static int announced;
    announced = 0;
    generalSettingsChanged = [] { ++announced; };
    generalSettings = GeneralSettings{};
    OpenSettingsWindow();
    HWND window = CurrentSettingsWindow();
    ASSERT_NE(window, nullptr);
    // 5000 is out of the accepted range, so the whole save is refused. The excluded-apps text
    // typed with it is not applied either, and the change callback never runs.
    SetDlgItemTextW(window, IDC_SETTINGS_TAPMS, L"5000");
    SetDlgItemTextW(window, IDC_SETTINGS_EXCLUDEDAPPS, L"game.exe");
    Press(IDC_SETTINGS_SAVE, true);
    EXPECT_EQ(shownCaption, L"Perhatian");
    EXPECT_NE(shownText.find(L"0 sampai 1000"), std::wstring::npos);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(generalSettings, GeneralSettings{});
    EXPECT_EQ(announced, 0);
    EXPECT_FALSE(FakeTray::Saw(L"Pengaturan Tersimpan"));
    // Cleared so later tests do not call into this test's lambda.
    generalSettingsChanged = nullptr;
}

// The action box: off on the web tab; on the media tab a chosen action fills in its target and,
// unless the user typed one of their own, its label; Tambah then adds the sector.
TEST_F(SettingsWindowTest, ActionBoxFillsTargetAndLabelOnTheMediaTab) {
    OpenSettingsWindow();
    HWND window = CurrentSettingsWindow();
    ASSERT_NE(window, nullptr);
    HWND tabs = GetDlgItem(window, IDC_SETTINGS_TABS), box = GetDlgItem(window, IDC_SETTINGS_ACTION);
    // TCM_SETCURSEL sends no notification, so the TCN_SELCHANGE the window reacts to is sent by
    // hand.
    auto showTab = [&](int tab) {
        SendMessageW(tabs, TCM_SETCURSEL, tab, 0);
        NMHDR header = {tabs, static_cast<UINT_PTR>(IDC_SETTINGS_TABS), static_cast<UINT>(TCN_SELCHANGE)};
        SendMessageW(window, WM_NOTIFY, IDC_SETTINGS_TABS, reinterpret_cast<LPARAM>(&header));
    };
    // CB_SETCURSEL likewise sends no CBN_SELCHANGE, so the selection change is sent by hand.
    auto choose = [&](int line) {
        SendMessageW(box, CB_SETCURSEL, line, 0);
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_SETTINGS_ACTION, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
    };
    auto text = [&](int id) {
        wchar_t buffer[512] = {};
        GetDlgItemTextW(window, id, buffer, 512);
        return std::wstring(buffer);
    };
    showTab(1);
    EXPECT_FALSE(IsWindowEnabled(box));
    showTab(0);
    ASSERT_TRUE(IsWindowEnabled(box));
    // The prompt sits at index 0, so choose(n) picks the table's n-th action counting from 1.
    EXPECT_EQ(static_cast<size_t>(SendMessageW(box, CB_GETCOUNT, 0, 0)), MediaActionTable().size() + 1)
        << "the prompt and every action";
    choose(6);  // the sixth action of the table: resize
    EXPECT_EQ(text(IDC_SETTINGS_TARGET), L"action:resize:1600");
    EXPECT_EQ(text(IDC_SETTINGS_LABEL), L"Ubah Ukuran");
    choose(10);  // strip: another action's default label gives way
    EXPECT_EQ(text(IDC_SETTINGS_LABEL), L"Hapus Lokasi");
    SetDlgItemTextW(window, IDC_SETTINGS_LABEL, L"Bersihkan");
    choose(7);  // rotate 90: the typed label stays
    EXPECT_EQ(text(IDC_SETTINGS_TARGET), L"action:rotate:90");
    EXPECT_EQ(text(IDC_SETTINGS_LABEL), L"Bersihkan");
    Press(IDC_SETTINGS_ADD, false);
    // Six media sectors after adding means the defaults held five.
    ASSERT_EQ(wheelConfig.layers[kLayerMedia].size(), 6u);
    EXPECT_EQ(wheelConfig.layers[kLayerMedia][5], (WheelSector{L"Bersihkan", L"action:rotate:90"}));
}

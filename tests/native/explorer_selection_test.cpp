// Which Explorer window's selection wins, on recorded window lists, with every line of the log.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "targets/explorer_selection.h"

namespace {

using Paths = std::vector<std::wstring>;
using Lines = std::vector<std::wstring>;

// One window of the fake desktop: its class name, whether it is visible, and its parent, where 0
// means a top-level window.
struct Window {
    std::wstring cls;
    bool visible = true;
    uintptr_t parent = 0;
};

// The desktop as the test's window manager sees it: two Explorer windows, the first with a visible and a
// hidden tab and a control inside the visible tab, and a program of another kind.
const std::map<uintptr_t, Window> kWindows = {
    {0x100, {L"CabinetWClass"}},
    {0x110, {L"ShellTabWindowClass", true, 0x100}},
    {0x115, {L"DirectUIHWND", true, 0x110}},
    {0x120, {L"ShellTabWindowClass", false, 0x100}},
    {0x200, {L"CabinetWClass"}},
    {0x210, {L"ShellTabWindowClass", true, 0x200}},
    {0x300, {L"Notepad"}},
    {0x400, {L"CABINETWCLASS"}},
    {0x500, {L"CabinetWClass"}},
    {0x510, {L"shelltabwindowclass", true, 0x500}},
    {0x520, {L"DirectUIHWND", true, 0x500}},
};

// One item of the shell-windows list: the statuses, pointers and window handles the shell reports
// for it, whether its folder view can be read, the paths the view yields, and the paths of its
// drop list.
struct Entry {
    ShellEntry facts;
    bool hasView = true;
    Paths view, drop;
};

// An entry whose every step succeeds; its pointers are derived from its tab window so they read apart.
Entry Explorer(uintptr_t hSW, uintptr_t hTab, Paths view, Paths drop = {}) {
    Entry e;
    // Fields in declaration order: item status and pointer, browser-app status and pointer,
    // top-level window, service-provider status and pointer, top-level-browser status and pointer,
    // and tab window. Every status is 0, a success. For hTab 0x110 the log shows pDisp 0x111, pWBA
    // 0x112, pSP 0x113 and pSB 0x114.
    e.facts = {0, hTab + 1, 0, hTab + 2, hSW, 0, hTab + 3, 0, hTab + 4, hTab};
    e.view = std::move(view);
    e.drop = std::move(drop);
    return e;
}

// Everything DetectSelection can learn: the items, the desktop lookup as status and pointer, the
// desktop's view and drop paths, the creation status and the shell-windows pointer. By default
// creation succeeds with 0x5E, and the desktop is found at 0xDE5 with nothing selected.
struct Scene {
    std::vector<Entry> entries;
    DesktopLookup desktop = {0, 0xDE5};
    Paths desktopView, desktopDrop;
    uint32_t createHr = 0;
    uintptr_t shellWindows = 0x5E;
};

// The files returned and the log, joined as UTF-8 with a newline after each line so it compares
// with Join's output.
struct Outcome {
    SelectedFiles files;
    std::string log;
};

// Builds the two selection callbacks from an entry: the view copies its paths and reports hasView,
// and the drop list copies its paths. Both capture the entry by reference, so it must outlive the
// reader.
SelectionReader Reader(const Entry& e) {
    SelectionReader r;
    r.viewPaths = [&e](Paths& paths) {
        paths = e.view;
        return e.hasView;
    };
    r.dropPaths = [&e](Paths& paths) { paths = e.drop; };
    return r;
}

// Wires a ShellAccess to a scene and runs DetectSelection with the given foreground window,
// collecting every log line.
Outcome Detect(const Scene& scene, uintptr_t hForeground) {
    Lines lines;
    SelectionLog log = [&](const std::wstring& line) { lines.push_back(line); };
    // collectEntry gets no index, so readEntry records the last one read; the fake thus needs an
    // item's collectEntry to follow its readEntry and to come before the next one.
    long current = -1;
    // The desktop as an entry of its own, so CollectSelection reads its view and drop list the
    // same way; its facts are never used.
    Entry desktop;
    desktop.view = scene.desktopView;
    desktop.drop = scene.desktopDrop;

    ShellAccess shell;
    shell.createShellWindows = [&] { return ShellObject{scene.createHr, scene.shellWindows}; };
    shell.count = [&] { return static_cast<long>(scene.entries.size()); };
    shell.readEntry = [&](long i) {
        current = i;
        return scene.entries[static_cast<size_t>(i)].facts;
    };
    // Both collectors log through the same callback as DetectSelection, so Accepted and Rejected
    // lines fall between the item lines in the order they happen.
    shell.collectEntry = [&](Paths& images, Paths& pdfs) {
        CollectSelection(Reader(scene.entries[static_cast<size_t>(current)]), images, &pdfs, log);
    };
    shell.findDesktop = [&] { return scene.desktop; };
    shell.collectDesktop = [&](Paths& images, Paths& pdfs) { CollectSelection(Reader(desktop), images, &pdfs, log); };
    // Unknown handles have an empty class name and are not visible; handle 0 thus logs as Class=
    // with nothing after it.
    shell.className = [](uintptr_t h) { return kWindows.count(h) ? kWindows.at(h).cls : std::wstring(); };
    shell.isVisible = [](uintptr_t h) { return kWindows.count(h) && kWindows.at(h).visible; };
    // Walks up from h through its parents and answers true when one of them is parent. h itself is
    // never compared, and the walk ends at a top-level window or an unknown handle. For example,
    // isChild(0x100, 0x115) passes 0x110 and then reaches 0x100, so it answers true.
    shell.isChild = [](uintptr_t parent, uintptr_t h) {
        for (auto it = kWindows.find(h); it != kWindows.end() && it->second.parent; it = kWindows.find(it->second.parent))
            if (it->second.parent == parent) return true;
        return false;
    };
    Outcome out;
    out.files = DetectSelection(shell, hForeground, log);
    for (const std::wstring& l : lines) out.log += WideToUtf8(l) + "\n";
    return out;
}

// Shapes the expected lines exactly as Detect shapes the real log.
std::string Join(const Lines& lines) {
    std::string s;
    for (const std::wstring& l : lines) s += WideToUtf8(l) + "\n";
    return s;
}

// One scenario: its name for failure messages, the scene, the foreground window, and the images,
// PDFs and log lines expected.
struct Case {
    const char* name;
    Scene scene;
    uintptr_t hForeground;
    Paths images, pdfs;
    Lines log;
};

}  // namespace

// Each scenario's files and complete log are compared, so any change in wording, order or pointer
// formatting fails here.
TEST(ExplorerSelection, PrioritiesAndTheirLogLines) {
    // The scenarios, as their logs show: the visible tab of the foreground window gives
    // activeTabResults, and another tab of that window with images gives focusedResults, preferred
    // over fallbackResults. Otherwise the first item with images is kept as fallbackResults and
    // later ones are SKIPPED. The desktop is asked only when no item gave images, and when the
    // shell-windows object cannot be created nothing else is asked, not even the desktop.
    const Case cases[] = {
        {"the visible tab of the foreground window wins over an earlier window (foreground is a control inside it)",
         {{Explorer(0x200, 0x210, {L"C:\\b\\x.png"}), Explorer(0x100, 0x110, {L"C:\\a\\1.jpg", L"C:\\a\\2.PNG"})}},
         0x115,
         {L"C:\\a\\1.jpg", L"C:\\a\\2.PNG"},
         {},
         {L"DetectSelectedFiles: hForeground=0000000000000115, Class=DirectUIHWND",
          L"CoCreateInstance(CLSID_ShellWindows) hr=0x00000000, pSW=000000000000005E",
          L"IShellWindows count=2",
          L"Item[0]: hr=0x00000000, pDisp=0000000000000211",
          L"Item[0]: QueryInterface(IWebBrowserApp) hr=0x00000000, pWBA=0000000000000212",
          L"Item[0]: hSWWnd=0000000000000200 (CabinetWClass), isForeground=0",
          L"Item[0]: QueryInterface(IServiceProvider) hr=0x00000000, pSP=0000000000000213",
          L"Item[0]: QueryService(SID_STopLevelBrowser) hr=0x00000000, pSB=0000000000000214",
          L"Item[0]: hTabWnd=0000000000000210 (ShellTabWindowClass), isTabActive=0, IsVisible=1",
          L"    Accepted image: C:\\b\\x.png",
          L"Item[0]: Saved as fallbackResults (count=1)",
          L"Item[1]: hr=0x00000000, pDisp=0000000000000111",
          L"Item[1]: QueryInterface(IWebBrowserApp) hr=0x00000000, pWBA=0000000000000112",
          L"Item[1]: hSWWnd=0000000000000100 (CabinetWClass), isForeground=1",
          L"Item[1]: QueryInterface(IServiceProvider) hr=0x00000000, pSP=0000000000000113",
          L"Item[1]: QueryService(SID_STopLevelBrowser) hr=0x00000000, pSB=0000000000000114",
          L"Item[1]: hTabWnd=0000000000000110 (ShellTabWindowClass), isTabActive=1, IsVisible=1",
          L"    Accepted image: C:\\a\\1.jpg",
          L"    Accepted image: C:\\a\\2.PNG",
          L"Item[1]: SELECTED as activeTabResults (count=2)",
          L"DetectSelectedFiles returning activeTabResults (count=2)"}},

        {"a hidden tab of the foreground window, behind a visible tab with no image, is focusedResults",
         {{Explorer(0x100, 0x110, {L"C:\\a\\doc.txt"}, {L"C:\\a\\doc.txt"}), Explorer(0x100, 0x120, {L"C:\\a\\h.gif"}),
           Explorer(0x200, 0x210, {L"C:\\b\\x.png"})}},
         0x100,
         {L"C:\\a\\h.gif"},
         {},
         {L"DetectSelectedFiles: hForeground=0000000000000100, Class=CabinetWClass",
          L"CoCreateInstance(CLSID_ShellWindows) hr=0x00000000, pSW=000000000000005E",
          L"IShellWindows count=3",
          L"Item[0]: hr=0x00000000, pDisp=0000000000000111",
          L"Item[0]: QueryInterface(IWebBrowserApp) hr=0x00000000, pWBA=0000000000000112",
          L"Item[0]: hSWWnd=0000000000000100 (CabinetWClass), isForeground=1",
          L"Item[0]: QueryInterface(IServiceProvider) hr=0x00000000, pSP=0000000000000113",
          L"Item[0]: QueryService(SID_STopLevelBrowser) hr=0x00000000, pSB=0000000000000114",
          L"Item[0]: hTabWnd=0000000000000110 (ShellTabWindowClass), isTabActive=1, IsVisible=1",
          L"    Rejected non-image: C:\\a\\doc.txt",
          L"  IFolderView2 yielded 0 files. Falling back to CF_HDROP...",
          L"    Rejected non-image: C:\\a\\doc.txt",
          L"Item[0]: SKIPPED",
          L"Item[1]: hr=0x00000000, pDisp=0000000000000121",
          L"Item[1]: QueryInterface(IWebBrowserApp) hr=0x00000000, pWBA=0000000000000122",
          L"Item[1]: hSWWnd=0000000000000100 (CabinetWClass), isForeground=1",
          L"Item[1]: QueryInterface(IServiceProvider) hr=0x00000000, pSP=0000000000000123",
          L"Item[1]: QueryService(SID_STopLevelBrowser) hr=0x00000000, pSB=0000000000000124",
          L"Item[1]: hTabWnd=0000000000000120 (ShellTabWindowClass), isTabActive=0, IsVisible=0",
          L"    Accepted image: C:\\a\\h.gif",
          L"Item[1]: SELECTED as focusedResults (count=1)",
          L"Item[2]: hr=0x00000000, pDisp=0000000000000211",
          L"Item[2]: QueryInterface(IWebBrowserApp) hr=0x00000000, pWBA=0000000000000212",
          L"Item[2]: hSWWnd=0000000000000200 (CabinetWClass), isForeground=0",
          L"Item[2]: QueryInterface(IServiceProvider) hr=0x00000000, pSP=0000000000000213",
          L"Item[2]: QueryService(SID_STopLevelBrowser) hr=0x00000000, pSB=0000000000000214",
          L"Item[2]: hTabWnd=0000000000000210 (ShellTabWindowClass), isTabActive=0, IsVisible=1",
          L"    Accepted image: C:\\b\\x.png",
          L"Item[2]: Saved as fallbackResults (count=1)",
          L"DetectSelectedFiles returning focusedResults (count=1)"}},

        {"another program in front: the first window with images, found through the drop list, keeps them in order",
         {{Explorer(0x100, 0x110, {}, {}), Explorer(0x200, 0x210, {}, {L"C:\\b\\1.PNG", L"C:\\b\\n.txt", L"C:\\b\\2.jpeg"}),
           Explorer(0x100, 0x120, {L"C:\\a\\z.bmp"})}},
         0x300,
         {L"C:\\b\\1.PNG", L"C:\\b\\2.jpeg"},
         {},
         {L"DetectSelectedFiles: hForeground=0000000000000300, Class=Notepad",
          L"CoCreateInstance(CLSID_ShellWindows) hr=0x00000000, pSW=000000000000005E",
          L"IShellWindows count=3",
          L"Item[0]: hr=0x00000000, pDisp=0000000000000111",
          L"Item[0]: QueryInterface(IWebBrowserApp) hr=0x00000000, pWBA=0000000000000112",
          L"Item[0]: hSWWnd=0000000000000100 (CabinetWClass), isForeground=0",
          L"Item[0]: QueryInterface(IServiceProvider) hr=0x00000000, pSP=0000000000000113",
          L"Item[0]: QueryService(SID_STopLevelBrowser) hr=0x00000000, pSB=0000000000000114",
          L"Item[0]: hTabWnd=0000000000000110 (ShellTabWindowClass), isTabActive=0, IsVisible=1",
          L"  IFolderView2 yielded 0 files. Falling back to CF_HDROP...",
          L"Item[0]: SKIPPED",
          L"Item[1]: hr=0x00000000, pDisp=0000000000000211",
          L"Item[1]: QueryInterface(IWebBrowserApp) hr=0x00000000, pWBA=0000000000000212",
          L"Item[1]: hSWWnd=0000000000000200 (CabinetWClass), isForeground=0",
          L"Item[1]: QueryInterface(IServiceProvider) hr=0x00000000, pSP=0000000000000213",
          L"Item[1]: QueryService(SID_STopLevelBrowser) hr=0x00000000, pSB=0000000000000214",
          L"Item[1]: hTabWnd=0000000000000210 (ShellTabWindowClass), isTabActive=0, IsVisible=1",
          L"  IFolderView2 yielded 0 files. Falling back to CF_HDROP...",
          L"    Accepted image: C:\\b\\1.PNG",
          L"    Rejected non-image: C:\\b\\n.txt",
          L"    Accepted image: C:\\b\\2.jpeg",
          L"Item[1]: Saved as fallbackResults (count=2)",
          L"Item[2]: hr=0x00000000, pDisp=0000000000000121",
          L"Item[2]: QueryInterface(IWebBrowserApp) hr=0x00000000, pWBA=0000000000000122",
          L"Item[2]: hSWWnd=0000000000000100 (CabinetWClass), isForeground=0",
          L"Item[2]: QueryInterface(IServiceProvider) hr=0x00000000, pSP=0000000000000123",
          L"Item[2]: QueryService(SID_STopLevelBrowser) hr=0x00000000, pSB=0000000000000124",
          L"Item[2]: hTabWnd=0000000000000120 (ShellTabWindowClass), isTabActive=0, IsVisible=0",
          L"    Accepted image: C:\\a\\z.bmp",
          L"Item[2]: SKIPPED",
          L"DetectSelectedFiles returning fallbackResults (count=2)"}},

        {"only non-image files in windows: the desktop is consulted and has none either",
         {{Explorer(0x200, 0x210, {L"C:\\b\\a.txt"}, {L"C:\\b\\a.txt"})}, {0, 0xDE5}, {L"C:\\D\\x.doc"}, {L"C:\\D\\x.doc"}},
         0x300,
         {},
         {},
         {L"DetectSelectedFiles: hForeground=0000000000000300, Class=Notepad",
          L"CoCreateInstance(CLSID_ShellWindows) hr=0x00000000, pSW=000000000000005E",
          L"IShellWindows count=1",
          L"Item[0]: hr=0x00000000, pDisp=0000000000000211",
          L"Item[0]: QueryInterface(IWebBrowserApp) hr=0x00000000, pWBA=0000000000000212",
          L"Item[0]: hSWWnd=0000000000000200 (CabinetWClass), isForeground=0",
          L"Item[0]: QueryInterface(IServiceProvider) hr=0x00000000, pSP=0000000000000213",
          L"Item[0]: QueryService(SID_STopLevelBrowser) hr=0x00000000, pSB=0000000000000214",
          L"Item[0]: hTabWnd=0000000000000210 (ShellTabWindowClass), isTabActive=0, IsVisible=1",
          L"    Rejected non-image: C:\\b\\a.txt",
          L"  IFolderView2 yielded 0 files. Falling back to CF_HDROP...",
          L"    Rejected non-image: C:\\b\\a.txt",
          L"Item[0]: SKIPPED",
          L"FindWindowSW(SWC_DESKTOP) hr=0x00000000, pDispDesktop=0000000000000DE5",
          L"    Rejected non-image: C:\\D\\x.doc",
          L"  IFolderView2 yielded 0 files. Falling back to CF_HDROP...",
          L"    Rejected non-image: C:\\D\\x.doc",
          L"DetectSelectedFiles returning empty vector"}},

        {"no Explorer window: the desktop's images",
         {{}, {0, 0xDE5}, {L"C:\\D\\p.webp"}},
         0x300,
         {L"C:\\D\\p.webp"},
         {},
         {L"DetectSelectedFiles: hForeground=0000000000000300, Class=Notepad",
          L"CoCreateInstance(CLSID_ShellWindows) hr=0x00000000, pSW=000000000000005E",
          L"IShellWindows count=0",
          L"FindWindowSW(SWC_DESKTOP) hr=0x00000000, pDispDesktop=0000000000000DE5",
          L"    Accepted image: C:\\D\\p.webp",
          L"DetectSelectedFiles returning fallbackResults (count=1)"}},

        {"no Explorer window and no desktop",
         {{}, {0x80004005, 0}, {L"C:\\D\\p.webp"}},
         0x300,
         {},
         {},
         {L"DetectSelectedFiles: hForeground=0000000000000300, Class=Notepad",
          L"CoCreateInstance(CLSID_ShellWindows) hr=0x00000000, pSW=000000000000005E",
          L"IShellWindows count=0",
          L"FindWindowSW(SWC_DESKTOP) hr=0x80004005, pDispDesktop=0000000000000000",
          L"DetectSelectedFiles returning empty vector"}},

        {"the shell-windows object cannot be created", {{}, {0, 0xDE5}, {L"C:\\D\\p.webp"}, {}, 0x80040154, 0}, 0x100, {}, {},
         {L"DetectSelectedFiles: hForeground=0000000000000100, Class=CabinetWClass",
          L"CoCreateInstance(CLSID_ShellWindows) hr=0x80040154, pSW=0000000000000000",
          L"DetectSelectedFiles returning empty vector"}},
    };
    // Images and PDFs come back as separate lists, each compared in order.
    for (const Case& c : cases) {
        Outcome out = Detect(c.scene, c.hForeground);
        EXPECT_EQ(out.files.images, c.images) << c.name;
        EXPECT_EQ(out.files.pdfs, c.pdfs) << c.name;
        EXPECT_EQ(out.log, Join(c.log)) << c.name;
    }
}

// Checks who counts as foreground and as an active tab when the window handles or class names
// vary.
TEST(ExplorerSelection, ForegroundRulesAndClassNames) {
    // Without a foreground window nothing is tab-active and only an entry without a window is foreground.
    Entry noWindow = Explorer(0, 0x120, {L"C:\\n\\y.avif"});
    // A scene built from its items alone keeps the default creation and desktop values.
    Outcome out = Detect({{Explorer(0x100, 0x110, {L"C:\\a\\x.png"}), noWindow}}, 0);
    EXPECT_EQ(out.files.images, Paths{L"C:\\n\\y.avif"});
    EXPECT_NE(out.log.find("DetectSelectedFiles: hForeground=0000000000000000, Class=\n"), std::string::npos) << out.log;
    EXPECT_NE(out.log.find("Item[0]: hTabWnd=0000000000000110 (ShellTabWindowClass), isTabActive=0, IsVisible=1\n"
                           "    Accepted image: C:\\a\\x.png\n"
                           "Item[0]: Saved as fallbackResults (count=1)\n"),
              std::string::npos)
        << out.log;
    EXPECT_NE(out.log.find("Item[1]: hSWWnd=0000000000000000 (), isForeground=1\n"), std::string::npos) << out.log;
    EXPECT_NE(out.log.find("Item[1]: SELECTED as focusedResults (count=1)\n"), std::string::npos) << out.log;

    // Class names in any letter case count; a visible related window of another class does not. The
    // browser window may be the top-level window itself.
    const struct {
        // The top-level and tab windows of the single item, the foreground window, and whether the
        // log must report the tab as active.
        uintptr_t hSW, hTab, foreground;
        bool tabActive;
    } classes[] = {
        {0x500, 0x510, 0x500, true},   // "shelltabwindowclass"
        {0x400, 0x400, 0x400, true},   // "CABINETWCLASS", tab window = top-level window
        {0x500, 0x520, 0x500, false},  // "DirectUIHWND"
        {0x500, 0x510, 0x510, true},   // foreground is the tab itself
        {0x200, 0x210, 0x100, false},  // unrelated window
    };
    // With a single item the image is returned whichever rule picks it; only the isTabActive line
    // tells the rows apart.
    for (const auto& c : classes) {
        Outcome o = Detect({{Explorer(c.hSW, c.hTab, {L"C:\\c\\a.tif"})}}, c.foreground);
        EXPECT_EQ(o.log.find("isTabActive=1") != std::string::npos, c.tabActive) << o.log;
        EXPECT_EQ(o.files.images, Paths{L"C:\\c\\a.tif"});
    }
}

// Each item fails at a different step: its log ends with the failing step's line, and the next
// item begins at once.
TEST(ExplorerSelection, AFailedStepEndsItsEntryAfterItsLine) {
    auto failAt = [](int step, uint32_t hr) {
        Entry e = Explorer(0x200, 0x210, {L"C:\\b\\never.png"});
        ShellEntry& f = e.facts;
        // A success status with a null pointer is a failure too.
        if (step == 0) f = ShellEntry{}, f.itemHr = hr;
        if (step == 1) f.browserAppHr = hr, f.browserApp = 0;
        if (step == 2) f.serviceProviderHr = hr, f.serviceProvider = 0;
        if (step == 3) f.shellBrowserHr = hr, f.shellBrowser = 0;
        return e;
    };
    // Items 0 to 4 fail at the item, at a null item, at the browser app, at the service provider
    // and at the top-level browser. Item[5] is whole and, with Notepad in front, gives its image
    // as the only result.
    Scene scene{{failAt(0, 0x80070057), failAt(0, 0), failAt(1, 0x80004002), failAt(2, 0x80004002), failAt(3, 0x80004005),
                 Explorer(0x100, 0x110, {L"C:\\a\\ok.jpg"})}};
    Outcome out = Detect(scene, 0x300);
    EXPECT_EQ(out.files.images, Paths{L"C:\\a\\ok.jpg"});
    // Item[3] and Item[4] log their window before the service-provider step, so the window is read
    // as soon as the browser app is there.
    const std::string expected =
        "IShellWindows count=6\n"
        "Item[0]: hr=0x80070057, pDisp=0000000000000000\n"
        "Item[1]: hr=0x00000000, pDisp=0000000000000000\n"
        "Item[2]: hr=0x00000000, pDisp=0000000000000211\n"
        "Item[2]: QueryInterface(IWebBrowserApp) hr=0x80004002, pWBA=0000000000000000\n"
        "Item[3]: hr=0x00000000, pDisp=0000000000000211\n"
        "Item[3]: QueryInterface(IWebBrowserApp) hr=0x00000000, pWBA=0000000000000212\n"
        "Item[3]: hSWWnd=0000000000000200 (CabinetWClass), isForeground=0\n"
        "Item[3]: QueryInterface(IServiceProvider) hr=0x80004002, pSP=0000000000000000\n"
        "Item[4]: hr=0x00000000, pDisp=0000000000000211\n"
        "Item[4]: QueryInterface(IWebBrowserApp) hr=0x00000000, pWBA=0000000000000212\n"
        "Item[4]: hSWWnd=0000000000000200 (CabinetWClass), isForeground=0\n"
        "Item[4]: QueryInterface(IServiceProvider) hr=0x00000000, pSP=0000000000000213\n"
        "Item[4]: QueryService(SID_STopLevelBrowser) hr=0x80004005, pSB=0000000000000000\n"
        "Item[5]: hr=0x00000000, pDisp=0000000000000111\n";
    EXPECT_NE(out.log.find(expected), std::string::npos) << out.log;
    // never.png would show in an Accepted line had any failed item's selection been read.
    EXPECT_EQ(out.log.find("never.png"), std::string::npos) << "no failed entry's selection is read";
}

// PDFs are gathered beside images under the same priorities and are reported with their own log
// lines.
TEST(ExplorerSelection, PdfsFollowTheSamePrioritiesInTheirOwnList) {
    // Two PDFs and an image: the image is the target, both PDFs are kept apart.
    Outcome mixed = Detect({{Explorer(0x100, 0x110, {L"C:\\d\\a.pdf", L"C:\\d\\p.png", L"C:\\d\\B.PDF"})}}, 0x100);
    EXPECT_EQ(mixed.files.images, Paths{L"C:\\d\\p.png"});
    EXPECT_EQ(mixed.files.pdfs, (Paths{L"C:\\d\\a.pdf", L"C:\\d\\B.PDF"}));
    EXPECT_NE(mixed.log.find("    Rejected non-image: C:\\d\\a.pdf\n    Accepted image: C:\\d\\p.png\n"), std::string::npos);
    // The PDF lines follow the image lines, both for the item and for the final result.
    EXPECT_NE(mixed.log.find("Item[0]: SELECTED as activeTabResults (count=1)\n"
                             "Item[0]: PDFs kept as activeTabResults (count=2)\n"
                             "DetectSelectedFiles returning activeTabResults (count=1)\n"
                             "DetectSelectedFiles keeping PDFs from activeTabResults (count=2)\n"),
              std::string::npos)
        << mixed.log;

    // Only PDFs, in the view and again in the drop list: listed once; the image decision still ends on the
    // (empty) desktop, and a PDF window that is not in front loses to the foreground window's PDFs.
    Scene onlyPdfs{{Explorer(0x200, 0x210, {L"C:\\e\\other.pdf"}),
                    Explorer(0x100, 0x110, {L"C:\\d\\x.pdf", L"C:\\d\\y.pdf"}, {L"C:\\d\\x.pdf", L"C:\\d\\y.pdf"})},
                   {0, 0xDE5},
                   {L"C:\\D\\desk.pdf"}};
    // Item[1] has no image, so its image result is SKIPPED, yet its PDFs are kept under
    // activeTabResults. The desktop is still asked for images and has none, and its desk.pdf is
    // not used because a window already supplied PDFs.
    Outcome pdfs = Detect(onlyPdfs, 0x100);
    EXPECT_TRUE(pdfs.files.images.empty());
    EXPECT_EQ(pdfs.files.pdfs, (Paths{L"C:\\d\\x.pdf", L"C:\\d\\y.pdf"}));
    EXPECT_NE(pdfs.log.find("Item[1]: SKIPPED\nItem[1]: PDFs kept as activeTabResults (count=2)\n"), std::string::npos)
        << pdfs.log;
    EXPECT_NE(pdfs.log.find("DetectSelectedFiles returning empty vector\n"
                            "DetectSelectedFiles keeping PDFs from activeTabResults (count=2)\n"),
              std::string::npos)
        << pdfs.log;

    // With no PDF in any window, those on the desktop are kept; a drop list is read for PDFs only when the
    // view named none, and an entry without an active view reads nothing at all.
    Entry noView = Explorer(0x200, 0x210, {L"C:\\e\\hidden.png"}, {L"C:\\e\\hidden.png"});
    noView.hasView = false;
    // The desktop's view is empty, so its drop list is read: desk.pdf is kept and desk.txt is left
    // out.
    Outcome desk = Detect({{noView}, {0, 0xDE5}, {}, {L"C:\\D\\desk.pdf", L"C:\\D\\desk.txt"}}, 0x300);
    EXPECT_TRUE(desk.files.images.empty());
    EXPECT_EQ(desk.files.pdfs, Paths{L"C:\\D\\desk.pdf"});
    // hidden.png appears in no log line, which shows that neither the view nor the drop list of
    // the item without a view was read.
    EXPECT_EQ(desk.log.find("hidden.png"), std::string::npos) << desk.log;
}

// Only a status saying the shell's process is gone makes the kept shell-windows object be made
// again; a call the shell does not implement, or a plain failure, keeps it.
TEST(ExplorerSelection, OnlyAGoneServerCallsForANewShellWindowsObject) {
    // Each status paired with whether it must count as the shell's process being gone; a wrong
    // answer prints the status in hex.
    const struct {
        uint32_t hr;
        bool gone;
    } cases[] = {
        {0x80010108, true},  {0x80010007, true},  {0x80010012, true},  {0x800401FD, true},
        {0x800706BA, true},  {0x800706BE, true},  {0x800706BF, true},  {0x00000000, false},
        {0x00000001, false}, {0x80004001, false}, {0x80004005, false}, {0x80070005, false},
        {0x8001010A, false},  // the server is busy: it is still there
    };
    for (const auto& c : cases) EXPECT_EQ(IsServerGoneStatus(c.hr), c.gone) << std::hex << c.hr;
}

// A kept object says so in the log instead of claiming a creation that did not happen.
TEST(ExplorerSelection, AKeptShellWindowsObjectIsLoggedAsKept) {
    // A shell whose class lookup names every window Progman, with no items and a failing desktop
    // lookup, so the log holds only its opening lines.
    ShellAccess shell;
    shell.className = [](uintptr_t) { return std::wstring(L"Progman"); };
    // The third field marks the object as kept from an earlier call rather than newly created.
    shell.createShellWindows = [] { return ShellObject{0, 0x1234, true}; };
    shell.count = [] { return 0L; };
    shell.findDesktop = [] { return DesktopLookup{0x80004005, 0}; };
    std::vector<std::wstring> lines;
    DetectSelection(shell, 0x10, [&](const std::wstring& l) { lines.push_back(l); });
    ASSERT_GE(lines.size(), 3u);
    // The first log entry describes the foreground window; the second must start with the kept
    // wording instead of a CoCreateInstance line, and the item count follows directly.
    EXPECT_EQ(lines[1].rfind(L"IShellWindows kept from an earlier opening, pSW=", 0), 0u);
    EXPECT_EQ(lines[2], L"IShellWindows count=0");
}

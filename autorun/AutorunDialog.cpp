#include "autorun/AutorunDialog.h"

#include "autorun/resources/AutorunResource.h"
#include "autorun/Launch.h"
#include "core/Product.h"
#include "system/Paths.h"
#include "win/App.h"
#include "win/Text.h"

namespace {

const char SetupProgram[] = PRODUCT_SETUP_EXE;

// The plates on the picture, in its pixels (left, top, right, bottom).
constexpr RECT InstallArea = {87, 315, 208, 354};
constexpr RECT QuitArea = {374, 315, 495, 354};

}  // namespace

AutorunDialog::AutorunDialog()
    : Dialog(IDD_AUTORUN, nullptr), icon(LoadIconA(App::Instance(), MAKEINTRESOURCEA(IDI_AUTORUN)))
{
}

// Members go in reverse order: the links before the picture they show.
AutorunDialog::~AutorunDialog() = default;

bool AutorunDialog::OnInitDialog()
{
    SetTitle(LoadText(IDS_AUTORUN_TITLE).CStr());
    SetWindowLongPtrA(Handle(), GWL_STYLE, GetWindowLongPtrA(Handle(), GWL_STYLE) | WS_SYSMENU);
    SendMessageA(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageA(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    pictureControl.SetAccessibleName(LoadText(IDS_PICTURE_NAME).CStr());
    pictureControl.SetAccessibleRole(ROLE_SYSTEM_GRAPHIC);
    pictureControl.Attach(Item(IDC_PICTURE));

    installLink = std::make_unique<BitmapLink>();
    installLink->Create(Handle(), IDC_INSTALL, picture.Get(), IDS_INSTALL_NAME, IDS_INSTALL_TIP,
                        OnPicture(InstallArea));
    quitLink = std::make_unique<BitmapLink>();
    quitLink->Create(Handle(), IDC_QUIT, picture.Get(), IDS_QUIT_NAME, IDS_QUIT_TIP, OnPicture(QuitArea));
    OrderLinksForKeyboard();
    // The system puts the focus on the first tab stop: INSTALL.
    return true;
}

void AutorunDialog::OrderLinksForKeyboard()
{
    // Tab and the arrow keys follow the order of the children: INSTALL,
    // then QUIT, both above the picture. The two make one group (from
    // INSTALL's WS_GROUP to the picture's), so the arrows go from one to
    // the other and never to the picture.
    HWND install = installLink->Handle();
    HWND quit = quitLink->Handle();
    if (install == nullptr || quit == nullptr)
        return;
    SetWindowPos(install, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(quit, install, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowLongPtrA(install, GWL_STYLE, GetWindowLongPtrA(install, GWL_STYLE) | WS_GROUP);
}

void AutorunDialog::OnDpiChanged(int dpi)
{
    // At creation (before OnInitDialog) and on a monitor of another scale:
    // the picture drawn for the DPI, the window around it, the links on its
    // plates.
    if (designSize.cx == 0)
        designSize = BitmapSize(LoadBitmapResource(IDB_AUTORUN).Get());
    picture.Show(Item(IDC_PICTURE), IDB_AUTORUN, dpi);
    bool created = installLink == nullptr;
    FitToPicture(created);
    if (installLink != nullptr)
        installLink->Place(picture.Get(), OnPicture(InstallArea));
    if (quitLink != nullptr)
        quitLink->Place(picture.Get(), OnPicture(QuitArea));
}

RECT AutorunDialog::OnPicture(const RECT& area) const
{
    // One ratio for both axes, the widths': the picture's scale, of which
    // the plates' edges are rounded as MulDiv rounds.
    SIZE shown = BitmapSize(picture.Get());
    if (designSize.cx <= 0 || shown.cx <= 0)
        return area;
    auto scale = [&](LONG v) { return static_cast<LONG>(MulDiv(v, shown.cx, designSize.cx)); };
    return {scale(area.left), scale(area.top), scale(area.right), scale(area.bottom)};
}

void AutorunDialog::FitToPicture(bool centre)
{
    // The template's size in dialog units only approximates the picture;
    // the window is made to hold it exactly, whatever the font's metrics.
    SIZE size = BitmapSize(picture.Get());
    RECT frame = FrameForClient({0, 0, size.cx, size.cy}, static_cast<DWORD>(GetWindowLongPtrA(Handle(), GWL_STYLE)),
                                static_cast<DWORD>(GetWindowLongPtrA(Handle(), GWL_EXSTYLE)), Dpi());
    SetWindowPos(Handle(), HWND_TOP, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_SHOWWINDOW | (centre ? 0 : SWP_NOMOVE));
    // Moved to another monitor, the window stays where the system put it.
    if (centre)
        CenterOnScreen();
}

void AutorunDialog::OnOK()
{
    // Enter presses the link that has the focus, as Space does.
    HWND focus = GetFocus();
    if (focus != nullptr && (focus == installLink->Handle() || focus == quitLink->Handle()))
        SendMessageA(focus, BM_CLICK, 0, 0);
}

void AutorunDialog::OnCancel()
{
    Quit();
}

bool AutorunDialog::OnCommand(int id, int, HWND)
{
    switch (id) {
    case IDC_INSTALL:
        LaunchSetup();
        return true;
    case IDC_QUIT:
        Dialog::OnOK();
        return true;
    default:
        return false;
    }
}

void AutorunDialog::LaunchSetup()
{
    Str dir;
    if (!ModuleDirectory(dir))
        dir.Clear();
    switch (OpenProgram(dir, SetupProgram)) {
    case LaunchResult::Started:
        Quit();
        return;
    case LaunchResult::Declined:
        return;
    case LaunchResult::Failed:
        break;
    }
    MessageBoxA(Handle(), LoadText(IDS_NO_SETUP).CStr(), LoadText(IDS_AUTORUN_TITLE).CStr(),
                MB_OK | MB_ICONEXCLAMATION);
}

void AutorunDialog::Quit()
{
    App::PostQuit(0);
    // The system's modal loop would also end on seeing the quit message;
    // ending the dialog as well does not depend on that.
    EndDialog(IDCANCEL);
}

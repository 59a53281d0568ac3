#include "setup/CopyProgressDialog.h"

#include <commctrl.h>

#include "setup/resources/Resource.h"
#include "win/Text.h"

namespace {

constexpr DWORD ProgressRedrawMs = 40;

}  // namespace

void PumpMessages(HWND dialog)
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (msg.message == WM_QUIT)
            return;  // for the outer loop, which ends the program
        if (!GetMessageA(&msg, nullptr, 0, 0))
            return;
        if (dialog == nullptr || !IsDialogMessageA(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // What a handler threw goes on from here, outside the system.
        Dialog::RethrowPending();
    }
}

CopyProgressDialog::CopyProgressDialog(HWND owner) : Dialog(IDD_COPY_PROGRESS, owner) {}

void CopyProgressDialog::Open()
{
    copyTo = LoadText(IDS_COPY_TO);
    copying = LoadText(IDS_COPYING);
    if (!CreateModeless())
        return;
    CenterOnScreen();
    ShowWindow(Handle(), SW_SHOW);
}

bool CopyProgressDialog::OnInitDialog()
{
    bar.Attach(Item(IDC_COPY_PROGRESS_BAR));
    return true;
}

void CopyProgressDialog::Close()
{
    DestroyWindow();
}

bool CopyProgressDialog::OnCommand(int id, int notifyCode, HWND)
{
    if (id == IDC_CANCEL && notifyCode == BN_CLICKED) {
        OnCancel();
        return true;
    }
    return false;
}

void CopyProgressDialog::SetFile(const Str& dstDir, const Str& dstName)
{
    // Only kept: the texts are made when the window is brought up to date,
    // a few times a second, not for each of many small files.
    fileDir = dstDir;
    fileName = dstName;
}

void CopyProgressDialog::Show()
{
    // The bar first: a file's name never shows beside the last file's range.
    if (shownRange != range) {
        Progress(PBM_SETRANGE, 0, MAKELPARAM(0, range));
        shownRange = range;
        shownPosition = -1;
    }
    if (shownPosition != position) {
        Progress(PBM_SETPOS, static_cast<WPARAM>(position), 0);
        shownPosition = position;
    }
    // Each setting costs a repaint; the title is the same for most files.
    if (!named || fileDir != shownDir) {
        SetTitle((copyTo + fileDir).CStr());
        shownDir = fileDir;
    }
    if (!named || fileName != shownName) {
        SetItemText(IDC_COPY_TEXT, (copying + fileName + Str("...")).CStr());
        shownName = fileName;
    }
    named = true;
}

void CopyProgressDialog::Progress(UINT message, WPARAM wParam, LPARAM lParam) const
{
    SendMessageA(Item(IDC_COPY_PROGRESS_BAR), message, wParam, lParam);
}

bool CopyProgressDialog::Refresh()
{
    // Every repaint and every look at the message queue costs a round trip
    // to the display, under Wine more than the copy of a block, and the bar
    // repaints itself whenever its position is set: the bar, the texts and
    // the queue are seen to at most every 40 ms.
    DWORD now = GetTickCount();
    if (now - lastShown < ProgressRedrawMs)
        return cancelled;
    lastShown = now;
    Show();
    UpdateWindow(Handle());
    PumpMessages(Handle());
    return cancelled;
}

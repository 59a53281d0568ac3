#include "install/CopyProgressDialog.h"

#include <commctrl.h>

#include "setup/MessageBox.h"
#include "setup/resources/Resource.h"
#include "streams/FileStream.h"
#include "streams/PackedMember.h"
#include "win/Text.h"

namespace {

constexpr int CopyBlockSize = 65536;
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
        if (dialog != nullptr && IsDialogMessageA(dialog, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

CopyProgressDialog::CopyProgressDialog(HWND owner)
    : Dialog(IDD_COPY_PROGRESS, owner), block(new unsigned char[CopyBlockSize])
{
}

bool CopyProgressDialog::OnCommand(int id, int notifyCode, HWND)
{
    if (id == IDC_CANCEL && notifyCode == BN_CLICKED) {
        OnCancel();
        return true;
    }
    return false;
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
    if (title != shownTitle) {
        SetTitle(title.CStr());
        shownTitle = title;
    }
    if (text != shownText) {
        SetItemText(IDC_COPY_TEXT, text.CStr());
        shownText = text;
    }
}

bool CopyProgressDialog::AskRetry(unsigned text, const Str& path)
{
    // The box stands in front of a window that names the file it is about.
    Show();
    return ShowMessageBox(LoadText(text) + path + Str("..."), Str(), RetryCancelStop) != ButtonCancel;
}

void CopyProgressDialog::Progress(UINT message, WPARAM wParam, LPARAM lParam) const
{
    SendMessageA(Item(IDC_COPY_PROGRESS_BAR), message, wParam, lParam);
}

void CopyProgressDialog::Abandon(Stream& src, Stream& dst, const Str& dstPath) const
{
    src.Close();
    dst.Close();
    RemoveFile(dstPath);
}

bool CopyProgressDialog::CopyFile(const Str& srcDir, const Str& srcName, const Str& dstDir, const Str& dstName,
                                  int mode)
{
    // Shown when the window is next brought up to date: a run of small
    // files would otherwise cost a redraw each.
    title = LoadText(IDS_COPY_TO) + dstDir;
    text = LoadText(IDS_COPYING) + dstName + Str("...");
    Str srcPath = srcDir + Str("\\") + srcName;
    Str dstPath = dstDir + Str("\\") + dstName;
    FileStream destination(dstPath);
    if (mode == 0) {
        FileStream source(srcPath);
        return CopyStream(srcPath, source, dstPath, destination);
    }
    if (mode != 1) {
        Show();
        return false;
    }
    std::unique_ptr<Stream> decoded = PackedMemberStream(archivePath, srcName);
    return CopyStream(srcPath, *decoded, dstPath, destination);
}

void CopyProgressDialog::Refresh()
{
    DWORD now = GetTickCount();
    if (now - lastShown < ProgressRedrawMs)
        return;
    lastShown = now;
    Show();
    UpdateWindow(Handle());
    PumpMessages(Handle());
}

bool CopyProgressDialog::CopyStream(const Str& srcPath, Stream& src, const Str& dstPath, Stream& dst)
{
    position = 0;
    while (!src.OpenRead()) {
        if (!AskRetry(IDS_CANNOT_OPEN, srcPath))
            return false;
    }
    while (!dst.OpenWrite()) {
        if (!AskRetry(IDS_CANNOT_CREATE, dstPath)) {
            src.Close();
            return false;
        }
    }
    range = src.Length() / CopyBlockSize + 1;
    // Every repaint and every look at the message queue costs a round trip
    // to the display, under Wine more than the copy of a block, and the bar
    // repaints itself whenever its position is set: the bar, the texts and
    // the queue are seen to at most every 40 ms.
    Refresh();
    if (cancelled) {
        Abandon(src, dst, dstPath);
        return false;
    }
    for (;;) {
        int n = src.Read(block.get(), CopyBlockSize);
        if (n < 0) {
            // Damaged data stay damaged for the stream that read them: a
            // retry (the disc cleaned, put back) opens the source afresh
            // and copies the file from its start.
            bool retry = AskRetry(IDS_ERROR_READING, srcPath);
            Abandon(src, dst, dstPath);
            return retry && CopyStream(srcPath, src, dstPath, dst);
        }
        // A short write may have put part of the block on disk already:
        // a retry starts the block again where it began.
        int blockStart = dst.Tell();
        while (dst.Write(block.get(), n) < n) {
            if (!AskRetry(IDS_ERROR_WRITING, dstPath)) {
                Abandon(src, dst, dstPath);
                return false;
            }
            dst.Seek(blockStart);
        }
        ++position;  // one step a block
        if (n == 0) {
            src.Close();
            if (dst.Close())
                return true;
            // The C library may report a full disk only when it flushes its
            // last bytes at the close: that is a failed write too, and a
            // retry copies the whole file again.
            RemoveFile(dstPath);
            if (!AskRetry(IDS_ERROR_WRITING, dstPath))
                return false;
            return CopyStream(srcPath, src, dstPath, dst);
        }
        Refresh();
        if (cancelled) {
            Abandon(src, dst, dstPath);
            return false;
        }
    }
}

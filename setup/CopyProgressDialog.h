#pragma once

#include "core/Str.h"
#include "install/CopyStage.h"
#include "win/Accessible.h"
#include "win/Dialog.h"

// The copy stage's window: which file is being copied, a progress bar for
// it, and Cancel. It is non-modal; the copy keeps it alive through Refresh,
// which pumps the pending messages between blocks.
class CopyProgressDialog : public Dialog, public CopyProgress {
public:
    explicit CopyProgressDialog(HWND owner);

    void Open() override;
    void Close() override;
    void SetFile(const Str& dstDir, const Str& dstName) override;
    void SetRange(int blocks) override { range = blocks; }
    void SetPosition(int blocks) override { position = blocks; }
    void ShowNow() override { Show(); }
    // Every 40 ms: shows, repaints and handles the waiting messages.
    bool Refresh() override;

    bool Cancelled() const { return cancelled; }

protected:
    bool OnInitDialog() override;
    void OnCancel() override { cancelled = true; }
    // Enter does nothing: the window has no default button.
    void OnOK() override {}
    bool OnCommand(int id, int notifyCode, HWND control) override;

private:
    void Progress(UINT message, WPARAM wParam, LPARAM lParam) const;
    // Gives the bar and the texts what they should show.
    void Show();

    // The bar, whose value a screen reader can ask. Its changes, and the
    // line's, reach the readers as the system's events for the two
    // controls, raised at each setting below.
    AccessibleProgressBar bar;
    bool cancelled = false;
    DWORD lastShown = 0;
    // What the bar should show for the file being copied, in blocks, and
    // what it was last told (-1: nothing yet).
    int range = 1;
    int position = 0;
    int shownRange = -1;
    int shownPosition = -1;
    // The texts the title and the line start with, loaded once.
    Str copyTo;
    Str copying;
    // The file being copied, and the one the window names.
    Str fileDir;
    Str fileName;
    Str shownDir;
    Str shownName;
    bool named = false;
};

// Handles the messages waiting in the thread's queue, so that the windows
// stay painted and Cancel can be pressed during a long copy.
void PumpMessages(HWND dialog);

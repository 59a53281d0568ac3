#pragma once

#include <memory>

#include "core/Str.h"
#include "streams/Stream.h"
#include "win/Dialog.h"

// The copy stage's window: which file is being copied, a progress bar for
// it, and Cancel. It is non-modal; the copy keeps it alive by pumping the
// pending messages between blocks, and a Cancel takes effect after the
// block in progress.
class CopyProgressDialog : public Dialog {
public:
    explicit CopyProgressDialog(HWND owner);

    // Copies one file: mode 0 a plain file srcDir\srcName, mode 1 the member
    // srcName of the archive (through unscrambling, a 64 KiB buffer and
    // decoding). Any other mode fails at once. Errors the user can repair
    // are Retry/Cancel boxes; false after Cancel, with no partial file left.
    bool CopyFile(const Str& srcDir, const Str& srcName, const Str& dstDir, const Str& dstName, int mode);
    // Opens both streams, copies in 64 KiB blocks with progress and the
    // error boxes, closes both; the paths only serve the messages and the
    // deletion of a partial destination.
    bool CopyStream(const Str& srcPath, Stream& src, const Str& dstPath, Stream& dst);

    bool Cancelled() const { return cancelled; }
    // Where the archive is: the setup directory's Setup.pak.
    void SetArchivePath(const Str& path) { archivePath = path; }

protected:
    void OnCancel() override { cancelled = true; }
    // Enter does nothing: the window has no default button.
    void OnOK() override {}
    bool OnCommand(int id, int notifyCode, HWND control) override;

private:
    // Asks Retry/Cancel about text + path + "..."; true for Retry.
    bool AskRetry(unsigned text, const Str& path);
    void Progress(UINT message, WPARAM wParam, LPARAM lParam) const;
    void Abandon(Stream& src, Stream& dst, const Str& dstPath) const;
    // Gives the bar and the texts what they should show.
    void Show();
    // Every 40 ms: shows, repaints and handles the waiting messages.
    void Refresh();

    bool cancelled = false;
    DWORD lastShown = 0;
    // What the bar should show for the file being copied, in blocks, and
    // what it was last told (-1: nothing yet).
    int range = 1;
    int position = 0;
    int shownRange = -1;
    int shownPosition = -1;
    // The window's title and text for the file being copied, and what it
    // shows.
    Str title;
    Str text;
    Str shownTitle;
    Str shownText;
    Str archivePath;
    // One buffer for every block of every file.
    std::unique_ptr<unsigned char[]> block;
};

// Handles the messages waiting in the thread's queue, so that the windows
// stay painted and Cancel can be pressed during a long copy.
void PumpMessages(HWND dialog);

#pragma once

#include "core/Str.h"
#include "win/Dialog.h"

// Lists the files left in the install directory after the logged ones are
// gone (the user's documents, files the product made, files that failed to
// delete) and deletes them all on Yes. It ends at once, unseen, when
// nothing is left. It is owned by the given window (the background), which
// is disabled while it is up and can never be raised above it; the owner's
// other windows (the uninstall page) stay in front of the owner, just below
// the dialog.
class UnknownFilesDialog : public Dialog {
public:
    UnknownFilesDialog(const Str& installDir, HWND owner);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    Str installDir;
};

// The one walk of the install directory, depth first in the order the
// system returns the entries: with a list box it appends each file's path
// relative to base, without one it deletes the file. "Uninstall.exe" at the
// top is skipped (exactly that name); directories are neither listed nor
// deleted, and links to other places (junctions, symbolic links) are not
// entered, so nothing outside the install directory is ever touched.
// base ends with a backslash; relative is empty or ends with one.
void ScanInstallDirectory(const Str& base, const Str& relative, HWND list);

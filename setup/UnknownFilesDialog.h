#pragma once

#include "core/Str.h"
#include "win/Dialog.h"

// Lists the files left in the install directory after the logged ones are
// gone (ScanInstallDirectory) and deletes them all on Yes. It ends at once,
// unseen, when nothing is left. It is owned by the given window (the
// background), which is disabled while it is up and can never be raised
// above it; the owner's other windows (the uninstall page) stay in front of
// the owner, just below the dialog.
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

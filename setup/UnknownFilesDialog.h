#pragma once

#include "core/DynArray.h"
#include "core/Str.h"
#include "win/Dialog.h"

// Lists the files left in the folders the install created after the logged
// ones are gone (ScanLeftoverFiles) and deletes them all on Yes. It ends at once,
// unseen, when nothing is left. It is owned by the given window (the
// background), which is disabled while it is up and can never be raised
// above it; the owner's other windows (the uninstall page) stay in front of
// the owner, just below the dialog.
class UnknownFilesDialog : public Dialog {
public:
    // createdDirectories: the log's DIR values; they must outlive the
    // dialog.
    UnknownFilesDialog(const Str& installDir, const DynArray<Str>& createdDirectories, HWND owner);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    Str installDir;
    const DynArray<Str>& createdDirectories;
};

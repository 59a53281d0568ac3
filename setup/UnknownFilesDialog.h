#pragma once

#include "core/Str.h"
#include "manifest/InstallPlan.h"
#include "win/Accessible.h"
#include "win/Dialog.h"

// Lists the files left in the folders the install created after the logged
// ones are gone (ScanLeftoverFiles) and deletes them all on Yes. It ends at once,
// unseen, when nothing is left. It is owned by the given window (the
// background), which is disabled while it is up and can never be raised
// above it; the owner's other windows (the uninstall page) stay in front of
// the owner, just below the dialog.
class UnknownFilesDialog : public Dialog {
public:
    // log: the installation log, whose DIR values say where to look and
    // whose files are never offered; it must outlive the dialog.
    UnknownFilesDialog(const Str& installDir, const InstallPlan& log, HWND owner);

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    bool OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

private:
    Str installDir;
    const InstallPlan& log;
    // The list, named for a screen reader by the text above it, as
    // Windows' proxy names it and Wine's does not.
    AccessibleControl list;
};

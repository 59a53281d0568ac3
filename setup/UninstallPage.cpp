#include "setup/UninstallPage.h"

#include "setup/resources/Resource.h"
#include "win/Accessible.h"
#include "win/Text.h"

namespace {

constexpr int stepBoxes[4] = {IDC_STEP_FILES, IDC_STEP_SHORTCUTS, IDC_STEP_REGISTRY, IDC_STEP_DIRECTORIES};
constexpr int StepCount = 4;

}  // namespace

UninstallPage::UninstallPage(HWND parent) : WizardPage(IDD_UNINSTALL_STEPS, false, parent)
{
    EnableBack(false);
    EnableNext(false);
    EnableCancel(false);
    if (CreateModeless()) {
        CenterOnScreen();
        ShowWindow(Handle(), SW_SHOW);
        UpdateWindow(Handle());
    }
}

bool UninstallPage::OnInitDialog()
{
    WizardPage::OnInitDialog();
    SetItemText(IDC_CANCEL, LoadText(IDS_QUIT).CStr());
    return true;
}

void UninstallPage::Advance()
{
    if (steps < StepCount)
        Body()->CheckItem(stepBoxes[steps], true);
    // The uninstaller does not pump messages between its steps: paint now.
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ++steps;
}

void UninstallPage::Finish(UninstallEnd end)
{
    // The note is there before Quit can be pressed.
    if (end != UninstallEnd::Done) {
        Body()->SetItemText(IDC_STEP_NOTE, LoadText(end == UninstallEnd::AtNextStart ? IDS_RESTART_FINISHES
                                                                                     : IDS_FILES_KEPT).CStr());
        // Read out as it appears, whatever has the focus.
        AnnounceText(Body()->Item(IDC_STEP_NOTE));
    }
    EnableCancel(true);
    FocusCancel();
    RunModalLoop();
}

void UninstallPage::OnCancel()
{
    if (steps >= StepCount)
        EndDialog(PageCancel);
}

bool UninstallPage::OnCommand(int id, int notifyCode, HWND control)
{
    for (int box : stepBoxes) {
        if (id != box)
            continue;
        // The boxes show progress; a click cannot untick them. Clicks reach
        // the page only once its loop runs, after the four steps.
        for (int b : stepBoxes)
            Body()->CheckItem(b, true);
        return true;
    }
    return WizardPage::OnCommand(id, notifyCode, control);
}

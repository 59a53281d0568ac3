#include "setup/SummaryPage.h"

#include "setup/resources/Resource.h"

Str FormatMegabytes(double megabytes)
{
    Str text;
    text.Format("%.2f", megabytes);
    return text;
}

SummaryPage::SummaryPage(const Str& installDir, const Str& menuFolder, float totalSize, HWND parent)
    : WizardPage(IDD_SUMMARY, true, parent), installDir(installDir), menuFolder(menuFolder), totalSize(totalSize)
{
}

bool SummaryPage::OnInitDialog()
{
    WizardPage::OnInitDialog();
    Body()->SetItemText(IDC_SUMMARY_DIR, installDir.CStr());
    Body()->SetItemText(IDC_SUMMARY_MENU, menuFolder.CStr());
    Body()->SetItemText(IDC_TOTAL_SIZE, FormatMegabytes(totalSize).CStr());
    return true;
}

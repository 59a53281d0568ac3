#include "setup/ComponentsPage.h"

#include "setup/SummaryPage.h"
#include "setup/resources/Resource.h"

namespace {

// Check box and size field of each component, by Component index.
struct Row {
    int check;
    int size;
};
constexpr Row rows[6] = {
    {IDC_ENGINE, IDC_ENGINE_SIZE},             {IDC_EDITOR, IDC_EDITOR_SIZE},
    {IDC_MEDIA_FILES, IDC_MEDIA_FILES_SIZE},   {IDC_DATABASE, IDC_DATABASE_SIZE},
    {IDC_REALTIME_CLIP, IDC_REALTIME_CLIP_SIZE}, {IDC_MPEG_CLIP, IDC_MPEG_CLIP_SIZE},
};

}  // namespace

double SelectedTotal(const unsigned char (&selected)[6], const float (&componentSizes)[ComponentCount])
{
    double total = componentSizes[Common];
    for (int i = 0; i < 6; ++i) {
        if (selected[i] == 1)
            total += componentSizes[i];
    }
    return total;
}

ComponentsPage::ComponentsPage(unsigned char (&selected)[6], const float (&componentSizes)[ComponentCount],
                               float& totalSize, HWND parent)
    : WizardPage(IDD_COMPONENTS, true, parent), selected(selected), componentSizes(componentSizes),
      totalSize(totalSize)
{
}

bool ComponentsPage::OnInitDialog()
{
    WizardPage::OnInitDialog();
    for (int i = 0; i < 6; ++i) {
        Body()->CheckItem(rows[i].check, selected[i] == 1);
        Body()->SetItemText(rows[i].size, FormatMegabytes(componentSizes[i]).CStr());
    }
    ShowTotal();
    return true;
}

void ComponentsPage::ShowTotal()
{
    double total = SelectedTotal(selected, componentSizes);
    totalSize = static_cast<float>(total);
    Body()->SetItemText(IDC_TOTAL_SIZE, FormatMegabytes(total).CStr());
}

bool ComponentsPage::OnCommand(int id, int notifyCode, HWND control)
{
    for (const Row& row : rows) {
        if (row.check != id || notifyCode != BN_CLICKED)
            continue;
        Body()->CheckItem(IDC_ENGINE, true);
        Body()->CheckItem(IDC_EDITOR, true);
        for (int i = 0; i < 6; ++i)
            selected[i] = Body()->IsItemChecked(rows[i].check) ? 1 : 0;
        ShowTotal();
        return true;
    }
    return WizardPage::OnCommand(id, notifyCode, control);
}

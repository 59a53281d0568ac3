/*
 * Shows the first wizard page: a picture, with Back disabled.
 */
#include "setup/SplashPage.h"

#include "setup/resources/Resource.h"

SplashPage::SplashPage(HWND parent) : WizardPage(IDD_SPLASH, true, parent)
{
    EnableBack(false);
    SetBodyPicture(IDB_SPLASH, IDS_SPLASH_NAME);
}

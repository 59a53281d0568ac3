#pragma once

#include "setup/WizardPage.h"

// Page 0: the product's splash picture.
class SplashPage : public WizardPage {
public:
    explicit SplashPage(HWND parent);
};

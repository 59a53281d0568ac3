#include "setup/SetupApp.h"

// The one application object; the entry point in win/ runs it.
SetupApp theApp;

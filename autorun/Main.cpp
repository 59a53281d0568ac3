#include "autorun/AutorunApp.h"

// The launcher's one application object; the entry point runs it.
AutorunApp autorunApp;

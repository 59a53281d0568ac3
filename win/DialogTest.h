#pragma once

// Templates and ids of the dialog layer's test program.
#define IDD_TEST_DIALOG 100
#define IDD_TEST_PANEL 101
#define IDC_TEST_THROW 1000

#pragma once

// Every resource id of the launcher. Included by the resource script and by
// the code, so it holds nothing but #define lines.

// Numbered texts.
#define IDS_AUTORUN_TITLE 57344
#define IDS_INSTALL_TIP 57348
#define IDS_QUIT_TIP 57350
#define IDS_NO_SETUP 57360
// The links' names, which the accessibility interface reads.
#define IDS_INSTALL_NAME 57361
#define IDS_QUIT_NAME 57362
// What a screen reader is told: the links' default action, and what the
// picture shows.
#define IDS_PRESS_ACTION 57400
#define IDS_PICTURE_NAME 57401

// The window, its picture and its icon.
#define IDI_AUTORUN 105
#define IDD_AUTORUN 107
#define IDB_AUTORUN 108

// Controls of the window.
#define IDC_PICTURE 1000
#define IDC_INSTALL 1002
#define IDC_QUIT 1003

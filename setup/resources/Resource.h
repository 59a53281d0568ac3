#pragma once

// Every resource id of Setup: numbered texts, icons, pictures, embedded
// texts. Included by the resource script and by the code, so it holds
// nothing but #define lines.

// Numbered texts.
#define IDS_APP_TITLE 57344
#define IDS_SETUP 57349
#define IDS_UNINSTALL 57350
#define IDS_SETUP_EXE 57351
#define IDS_UNINSTALL_EXE 57352
#define IDS_UNINSTALL_LOG 57354
#define IDS_CURRENT_DIR 57355
#define IDS_DEFAULT_INSTALL_DIR 57356
#define IDS_DEFAULT_MENU_FOLDER 57357
#define IDS_VALUE_PATH 57358
#define IDS_VALUE_MENU 57359
#define IDS_PRODUCT_KEY 57360
#define IDS_VALUE_BPATH 57361
#define IDS_VALUE_DBP0 57362
#define IDS_PACK_NAME 57363
#define IDS_FILE_TYPE_SUFFIX 57364
#define IDS_CONFIRM_UNINSTALL 57379
#define IDS_CONFIRM_UNINSTALL_CAPTION 57380
#define IDS_NO_INSTALLATION 57381
#define IDS_NO_INSTALLATION_CAPTION 57382
#define IDS_SETUP_FILE_MISSING 57383
#define IDS_SETUP_FILE_MISSING_CAPTION 57384
#define IDS_UNINSTALL_FILE_MISSING 57385
#define IDS_UNINSTALL_FILE_MISSING_CAPTION 57386
#define IDS_INSTALL_ABORTED 57387
#define IDS_INSTALL_ABORTED_CAPTION 57388
#define IDS_CONFIRM_EXIT 57389
#define IDS_CONFIRM_EXIT_CAPTION 57390
#define IDS_DIR_EXISTS 57391
#define IDS_DIR_EXISTS_CAPTION 57392
#define IDS_INSTALL_DONE 57393
#define IDS_INSTALL_DONE_CAPTION 57394
#define IDS_NOT_CREATED 57395
#define IDS_COPY_TO 57396
#define IDS_COPYING 57397
#define IDS_CANNOT_OPEN 57398
#define IDS_CANNOT_CREATE 57399
#define IDS_ERROR_READING 57400
#define IDS_ERROR_WRITING 57401
#define IDS_ERROR_CAPTION 57402
#define IDS_PICK_MENU_FOLDER 57403
#define IDS_PICK_INSTALL_DIR 57404
#define IDS_QUIT 57405
#define IDS_DATABASE_WITHOUT_MEDIA 57409
#define IDS_DATABASE_WITHOUT_MEDIA_CAPTION 57410
#define IDS_VIDEO_NEEDS_DATABASE 57411
#define IDS_VIDEO_NEEDS_DATABASE_CAPTION 57412
#define IDS_DISK_FULL 57413
#define IDS_DISK_FULL_CAPTION 57414
#define IDS_DIR_EMPTY 57420
#define IDS_DIR_RELATIVE 57421
#define IDS_DIR_DRIVE_ALONE 57422
#define IDS_DIR_NETWORK 57423
#define IDS_DIR_DEVICE_PATH 57424
#define IDS_DIR_BAD_CHARACTER 57425
#define IDS_DIR_DEVICE_NAME 57426
#define IDS_DIR_BAD_NAME 57427
#define IDS_DIR_NAME_TOO_LONG 57428
#define IDS_DIR_DRIVE_ROOT 57429
#define IDS_DIR_WINDOWS 57430
#define IDS_DIR_PROGRAM_FILES 57431
#define IDS_DIR_USER_FOLDER 57432
#define IDS_DIR_SETUP_FOLDER 57433
#define IDS_DIR_TOO_LONG 57434
#define IDS_DIR_CAPTION 57435
#define IDS_MENU_OUTSIDE 57436
#define IDS_MENU_TOO_LONG 57437
#define IDS_MENU_CAPTION 57438
// The question before an install into another folder than the installed
// one: the first text, the installed folder, the second text.
#define IDS_MOVE_INSTALLATION 57440
#define IDS_MOVE_INSTALLATION_END 57441
#define IDS_MOVE_INSTALLATION_CAPTION 57442
// After a move's uninstall whose files stay: the uninstall's end, the first
// text, the installed folder, the second text.
#define IDS_MOVE_FINISH_EARLIER 57443
#define IDS_MOVE_FINISH_EARLIER_END 57444
#define IDS_DIR_STARTUP 57480
#define IDS_DIR_KNOWN_FOLDER 57481
#define IDS_MENU_STARTUP 57482
#define IDS_MENU_KNOWN_FOLDER 57483
// The existing folder's question in parts, with what the wizard knows of
// the folder and of the installation in it; the older version's question.
#define IDS_DIR_EXISTS_START 57490
#define IDS_DIR_OPEN 57491
#define IDS_VERSION_HERE 57492
#define IDS_NO_VERSION_HERE 57493
#define IDS_INSTALL_HERE_ANYWAY 57494
#define IDS_OLDER_VERSION 57495
#define IDS_OLDER_VERSION_END 57496
#define IDS_OLDER_VERSION_CAPTION 57497
// The uninstall's files that stay.
#define IDS_CANNOT_DELETE 57460
#define IDS_CLOSE_AND_RETRY 57461
#define IDS_RESTART_FINISHES 57462
#define IDS_FILES_KEPT 57463
#define IDS_CLOSE_PROGRAM_AND_RETRY 57464
// What a screen reader is told: the components' size fields' names, in
// Component order, and what the first page's picture shows.
#define IDS_ENGINE_SIZE_NAME 57500
#define IDS_EDITOR_SIZE_NAME 57501
#define IDS_MEDIA_FILES_SIZE_NAME 57502
#define IDS_DATABASE_SIZE_NAME 57503
#define IDS_REALTIME_CLIP_SIZE_NAME 57504
#define IDS_MPEG_CLIP_SIZE_NAME 57505
#define IDS_SPLASH_NAME 57506

// Icon groups. File types and shortcuts pick Setup's icons by their place
// in ascending id order (0 = 100, 1 = 101, 2 = 130 ... 6 = 134), so these
// ids and their order are part of what an installed product relies on.
#define IDI_SETUP 100
#define IDI_UNINSTALL 101
#define IDI_TYPE_SET 130
#define IDI_TYPE_BLZ 131
#define IDI_TYPE_M3D 132
#define IDI_TYPE_PAL 133
#define IDI_TYPE_ALZ 134

// Pictures: the background window's banner and tall picture, the first
// page's picture and the wizard frame's strip.
#define IDB_BANNER 116
#define IDB_SIDE_PICTURE 117
#define IDB_SPLASH 118
#define IDB_STRIP 200

// The wizard frame's animation, resource type "AVI".
#define IDR_ANIMATION 120

// Embedded texts, resource type "TXT".
#define IDR_LICENCE 121
#define IDR_MANIFEST 122

// Dialog templates.
#define IDD_FRAME 102
#define IDD_SPLASH 103
#define IDD_INSTALL_DIR 104
#define IDD_MENU_FOLDER 105
#define IDD_SUMMARY 106
#define IDD_LICENCE 107
#define IDD_UNINSTALL_STEPS 108
#define IDD_COMPONENTS 112

// Frame controls; the three buttons' ids are also the pages' end codes.
#define IDC_STATIC -1
#define IDC_BACK 1000
#define IDC_NEXT 1001
#define IDC_CANCEL 1002
#define IDC_ANIMATION 1034

// Page controls.
#define IDC_SUMMARY_MENU 1003
#define IDC_FOLDER_TEXT 1008
#define IDC_BROWSE 1009
#define IDC_SUMMARY_DIR 1012
#define IDC_STEP_FILES 1014
#define IDC_STEP_SHORTCUTS 1015
#define IDC_STEP_REGISTRY 1016
#define IDC_STEP_DIRECTORIES 1017
#define IDC_STEP_NOTE 1090
#define IDC_REALTIME_CLIP 1018
#define IDC_MPEG_CLIP 1019
#define IDC_LICENCE_YES 1022
#define IDC_LICENCE_NO 1023
#define IDC_LICENCE_TEXT 1026
#define IDC_ENGINE 1036
#define IDC_EDITOR 1037
#define IDC_DATABASE 1038
#define IDC_MEDIA_FILES 1039
#define IDC_ENGINE_SIZE 1041
#define IDC_EDITOR_SIZE 1043
#define IDC_DATABASE_SIZE 1044
#define IDC_REALTIME_CLIP_SIZE 1045
#define IDC_MEDIA_FILES_SIZE 1046
#define IDC_TOTAL_SIZE 1047
#define IDC_MPEG_CLIP_SIZE 1049

// The copy stage's progress window.
#define IDD_COPY_PROGRESS 111
#define IDC_COPY_PROGRESS_BAR 1010
#define IDC_COPY_TEXT 1011

// The uninstaller's leftover-files dialog.
#define IDD_UNKNOWN_FILES 135
#define IDC_UNKNOWN_FILES_LIST 1043

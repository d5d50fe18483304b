// Resource numbers of the plug-in: strings, the options dialog and its controls.
#pragma once

#define IDS_LIBDESCRIPTION 1
#define IDS_CATEGORY 2
#define IDS_CLASS_NAME 3
#define IDS_COPYRIGHT 6
#define IDS_CONTACT 7
#define IDS_WEBPAGE 9

#define IDD_PANEL 101
#define IDC_ABOUT 1002
#define IDC_GO 1008
#define IDC_CANCEL 1009
#define IDC_DELAY 1490

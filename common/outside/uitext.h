/* Uitext.dll, the localized resource library: the ids of the strings the
   programs load from it (LoadLocalizedResources, localized_resources.h).
   Shared by the programs' code and the library's resource scripts, so only
   preprocessor definitions here.

   Strings that take inserts write the FormatMessage markers with escapes
   ("[9737]1" for %1, core/resource_escapes.h) and are loaded with
   LoadFormattedString; the inserts each one takes are listed below. */
#pragma once

/* Start-up notices of the tray application ("JI" 1 and 2), and the notice of
   pipe message 43. */
#define IDS_NOTICE_INSTALLED 126
#define IDS_NOTICE_UPDATED 232
#define IDS_NOTICE_SETTINGS_CHANGED 233

/* Online-backup dialog: the password check itself failed; the password is
   wrong; the label of this computer in the device list; the backup program
   still runs. */
#define IDS_BACKUP_CHECK_FAILED 138
#define IDS_BACKUP_WRONG_PASSWORD 319
#define IDS_BACKUP_THIS_COMPUTER 330
#define IDS_BACKUP_ALREADY_OPEN 331

/* The online-backup dialog: the device list, the password box, the warning
   icon (icon IDI_BACKUP_WARNING, 16 x 16) and error text shown after a failed
   check, the heading, an introduction and the labels of the list and the
   password box, the open and cancel buttons. */
#define IDD_ONLINE_BACKUP 145
#define IDI_BACKUP_WARNING 146
#define IDC_BACKUP_PASSWORD 1003
#define IDC_BACKUP_DEVICES 1030
#define IDC_BACKUP_WARNING 1031
#define IDC_BACKUP_ERROR 1034
#define IDC_BACKUP_INTRO 1077
#define IDC_BACKUP_DEVICE_LABEL 1078
#define IDC_BACKUP_PASSWORD_LABEL 1079
#define IDC_BACKUP_OPEN 1080
#define IDC_BACKUP_CANCEL 1081
#define IDC_BACKUP_HEADING 1082

/* The button of the skinned message dialog. */
#define IDS_MESSAGE_OK 156

/* Columns of the remote-support session list. */
#define IDS_SESSIONS_NAME 181
#define IDS_SESSIONS_CONNECTED 353
#define IDS_SESSIONS_DURATION 356

/* The tray menu: four submenus (0 nothing else installed, 1 the antivirus,
   2 the second service, 3 both), each with the items below. The program
   inserts its own items in front of the licence agreement and the about
   item. */
#define IDR_TRAY_MENU 130
#define IDM_ABOUT 104
#define IDM_EXIT 105
#define IDM_MANAGEMENT_CONSOLE 32775
#define IDM_LICENCE_AGREEMENT 40002
#define IDM_OPEN_AV_UI 40003

/* Tray menu items added by the program. */
#define IDS_MENU_LOG 244
#define IDS_MENU_DEVICE_DETECTION 295
#define IDS_MENU_REAUTHENTICATE 299
#define IDS_MENU_CLEAR_CACHE 300
#define IDS_MENU_USE_CURRENT_NETWORK 301
#define IDS_MENU_REMOTE_CONTROL 310
#define IDS_MENU_SUPPORT_INFORMATION 321
#define IDS_MENU_CLOUD_BACKUP 324

/* Countdown prompts: %1 the product name, %2!d! the seconds left. */
#define IDS_RESTART_PROMPT 289
#define IDS_SHUTDOWN_PROMPT 291
#define IDS_UPGRADE_PROMPT 1021

/* The countdown dialogs: the upgrade prompt (buttons IDYES and IDNO) and the
   restart or shutdown countdown (button IDOK). Control 2 shows the product's
   icon, 1022 the prompt and 1023 the seconds left. */
#define IDD_UPGRADE_PROMPT 136
#define IDD_RESTART_PROMPT 140
#define IDC_COUNTDOWN_ICON 2
#define IDC_COUNTDOWN_MESSAGE 1022
#define IDC_COUNTDOWN_SECONDS 1023

/* The about box: its OK button, the version (set by the program), the
   copyright line (its text is followed by the company name) and a notice. */
#define IDD_ABOUT 152
#define IDC_ABOUT_OK 1070
#define IDC_ABOUT_VERSION 1071
#define IDC_ABOUT_COPYRIGHT 1072
#define IDC_ABOUT_NOTICE 1073

/* Remote-support consent: %1 the requester, %2!d! the seconds to answer,
   %3 the administrator's text. */
#define IDS_REMOTE_CONSENT 309

/* The close button of every skinned dialog (it shows the skin "close.bmp"). */
#define IDC_SKIN_CLOSE 1074

/* The skinned message dialog: the product name, the message, its button
   (labelled with IDS_MESSAGE_OK) and a second button that stays hidden. */
#define IDD_SKINNED_MESSAGE 168
#define IDC_MESSAGE_OK 1059
#define IDC_MESSAGE_SECOND 1060
#define IDC_MESSAGE_HEADING 1061
#define IDC_MESSAGE_TEXT 1062

/* Remote-support consent (dialog 142): the heading, the request with the
   administrator's text (IDS_REMOTE_CONSENT), the seconds left to answer
   between their two labels, and the answers. Enter and Escape decline. */
#define IDD_REMOTE_CONSENT 142
#define IDC_CONSENT_MESSAGE 1022
#define IDC_CONSENT_SECONDS 1023
#define IDC_CONSENT_SECONDS_UNIT 1025
#define IDC_CONSENT_SECONDS_LABEL 1075
#define IDC_CONSENT_HEADING 1076
#define IDC_CONSENT_ALLOW 1009
#define IDC_CONSENT_DECLINE 1024

/* Remote-support sessions (dialog 153): this device's two display texts with
   their labels, the switch that allows remote connections, the list of open
   sessions (columns IDS_SESSIONS_*), a note and the close button. */
#define IDD_REMOTE_SESSIONS 153
#define IDC_SESSIONS_LIST 1072
#define IDC_SESSIONS_CLOSE 1090
#define IDC_SESSIONS_DEVICE_LABEL 1091
#define IDC_SESSIONS_DEVICE_NAME 1092
#define IDC_SESSIONS_GROUP_NAME 1093
#define IDC_SESSIONS_ALLOW 1094
#define IDC_SESSIONS_GROUP_LABEL 1095
#define IDC_SESSIONS_HEADING 1104
#define IDC_SESSIONS_LIST_LABEL 1105
#define IDC_SESSIONS_NOTE 1107

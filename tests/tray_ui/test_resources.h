/* Resources of the tray UI test executable: dialogs that exercise the
   skinned dialog base as the product's dialogs use it. */
#pragma once

/* A skinned dialog with every kind of button. */
#define IDD_TEST_SKINNED 300
#define IDC_TEST_PUSH 401
#define IDC_TEST_DEFAULT 402
#define IDC_TEST_CHECKBOX 403
#define IDC_TEST_AUTOCHECKBOX 404
#define IDC_TEST_RADIO 405
#define IDC_TEST_OWNERDRAW 406
#define IDC_TEST_TEXT 407
#define IDC_TEST_PICTURE 408

/* A light dialog (CDlgBaseStyle) with an owner-drawn button, a text and an
   icon placeholder. */
#define IDD_TEST_LIGHT 310
#define IDC_LIGHT_BUTTON 501
#define IDC_LIGHT_TEXT 502
#define IDC_LIGHT_PICTURE 503

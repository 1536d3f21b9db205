; The names the product's programs read and the setup program writes: keys,
; values, the service, the tray's window. Each lives here only.

!define PRODUCT_NAME "Quenvar Business AeroLume"
!define PUBLISHER "QUENVAR Software"
; Below the 32-bit Program Files folder; the data folder takes the same path
; below the common application data folder.
!define DEFAULT_SUBFOLDER "QUENVAR Software\Halvorn"

; The install record: the programs find their product key, their folder and
; their brand name here (32-bit view).
!define INSTALL_RECORD_CLSID_KEY "SOFTWARE\Classes\CLSID\{3F9D2A64-1B7C-4E05-8A3D-6C2E9B17F048}"
!define INSTALL_RECORD_KEY "${INSTALL_RECORD_CLSID_KEY}\162"
!define VALUE_PRODUCT_KEY "RK"
!define VALUE_SUBFOLDER "PP"
!define VALUE_PRODUCT_NAME "PN"

; The product key (32-bit view) and the values the setup program writes.
!define PRODUCT_KEY "SOFTWARE\QUENVAR Software\Halvorn"
!define PRODUCT_KEY_PARENT "SOFTWARE\QUENVAR Software"
!define VALUE_BRAND "BID"
!define VALUE_LANGUAGE "LID"
!define VALUE_INSTALL_TIME "IT"
!define VALUE_AV_FOLDER "AvFolder"
!define VALUE_AV_FOLDER_X86 "AvFolderX86"
!define BRAND_NUMBER 0
!define LANGUAGE_ENGLISH 1

; Windows' own keys, in the programs' registry view.
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Halvorn"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "Deskwatch"

!define SERVICE_NAME "Engbridge"
!define TRAY_WINDOW "_TLVN_TRAY_"      ; class and title of Deskwatch's main window
!define TRAY_EXIT_COMMAND 105          ; WM_COMMAND id of the tray menu's Exit
!define UNINSTALLER "Uninstall.exe"
!define EVALUATION_FOLDER "Evaluation"

; The data folder's access list beside what it inherits: BUILTIN\Users may
; modify (read, write, create, delete; not change permissions or take
; ownership) the folder, its files and subfolders, so that a standard
; user's tray opens the policy database the service writes, with SQLite's
; -wal and -shm files, and appends to the shared log.
!define DATA_FOLDER_SDDL "D:(A;OICI;0x1301bf;;;BU)"

; Where the product lives. The programs find their folder as the 32-bit
; Program Files folder followed by the install record's subfolder ("PP"), and
; their data folder as the common application data folder followed by the
; same subfolder, so an installation folder must lie below the 32-bit Program
; Files folder.

Var ProgramFilesX86  ; the 32-bit Program Files folder, as a 32-bit program sees it
Var Subfolder     ; "\QUENVAR Software\Halvorn\": begins and ends with a backslash
Var DataFolder    ; "C:\ProgramData\QUENVAR Software\Halvorn", no backslash at the end

!define CSIDL_PROGRAM_FILESX86 0x2a

!macro DefineLocationHelpers UN

; Sets $ProgramFilesX86 (NSIS's own $PROGRAMFILES32 names the 64-bit folder
; in a 64-bit setup program).
Function ${UN}FindProgramFilesX86
  System::Call 'shell32::SHGetSpecialFolderPathW(p 0, w .r0, i ${CSIDL_PROGRAM_FILESX86}, i 0) i .r1'
  ${If} $1 = 0
    StrCpy $0 $PROGRAMFILES32
  ${EndIf}
  StrCpy $ProgramFilesX86 $0
FunctionEnd

; Sets $Subfolder and $DataFolder from $INSTDIR (its full path); the error
; flag when $INSTDIR does not lie below the 32-bit Program Files folder (or is
; that folder).
Function ${UN}SetLocations
  ClearErrors
  GetFullPathName $0 $INSTDIR
  ${If} ${Errors}
    StrCpy $0 $INSTDIR
    ClearErrors
  ${EndIf}
  ; Without a backslash at the end: "C:\Program Files (x86)\Contoso\".
  StrCpy $1 $0 1 -1
  ${If} $1 == "\"
    StrCpy $0 $0 -1
  ${EndIf}
  StrCpy $1 "$ProgramFilesX86\"
  StrLen $2 $1
  StrCpy $3 $0 $2
  StrCpy $4 $0 "" $2
  ; StrCmp compares without regard to case, as paths are compared.
  ${If} $3 != $1
  ${OrIf} $4 == ""
    SetErrors
    Return
  ${EndIf}
  StrCpy $Subfolder "\$4\"
  SetShellVarContext all
  StrCpy $DataFolder "$APPDATA\$4"
FunctionEnd

!macroend

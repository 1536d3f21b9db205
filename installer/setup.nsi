; The setup program of the product: Engbridge (the service), Deskwatch (the
; tray application of every session), the libraries they load, the
; localized resources and the tray's images; optionally the evaluation peers.
;
;   makensis -DBIN=<build>/bin -DOUTDIR=<folder> -DTARGET=<amd64-unicode|x86-unicode> installer/setup.nsi
;   (scripts/package runs it)
;
; Setup program:  /S silent, /EVAL with the evaluation peers, /D=<folder> the
;                 installation folder (last, unquoted; below the 32-bit
;                 Program Files folder). Exit code 0 installed, 1 cancelled,
;                 2 not installed (a folder the programs cannot find, or
;                 the service could not be registered).
; Uninstall.exe:  /S silent, /PURGE also removes the data folder (the logs
;                 and the policy database).

Unicode true
!ifndef BIN | OUTDIR | TARGET
  !error "BIN, OUTDIR and TARGET must be defined (scripts/package does it)"
!endif
Target ${TARGET}
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include WinMessages.nsh

!include product.nsh
!include product_files.nsh
!include locations.nsh
!include processes.nsh

!getdllversion "${BIN}\Engbridge.exe" ENGB_VERSION_
!define VERSION "${ENGB_VERSION_1}.${ENGB_VERSION_2}.${ENGB_VERSION_3}"

; The programs' view of the registry for Windows' own keys (Run, uninstall
; entries): a 32-bit build's keys live in the 32-bit view.
!if ${TARGET} == "x86-unicode"
  !define PROGRAM_VIEW 32
!else
  !define PROGRAM_VIEW 64
!endif

Name "${PRODUCT_NAME}"
Caption "${PRODUCT_NAME} ${VERSION} Setup"
BrandingText "${PRODUCT_NAME}"
OutFile "${OUTDIR}/EngbridgeSetup-${VERSION}.exe"
RequestExecutionLevel admin
; The default folder is set in .onInit.
InstallDir ""
ShowInstDetails show
ShowUninstDetails show
VIProductVersion "${ENGB_VERSION_1}.${ENGB_VERSION_2}.${ENGB_VERSION_3}.${ENGB_VERSION_4}"
VIAddVersionKey ProductName "${PRODUCT_NAME}"
VIAddVersionKey CompanyName "${PUBLISHER}"
VIAddVersionKey ProductVersion "${VERSION}"
VIAddVersionKey FileVersion "${VERSION}"
VIAddVersionKey FileDescription "${PRODUCT_NAME} Setup"
VIAddVersionKey LegalCopyright "Copyright (C) ${PUBLISHER}"

Page components
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

!insertmacro DefineLocationHelpers ""
!insertmacro DefineLocationHelpers "un."
!insertmacro DefineProcessHelpers ""
!insertmacro DefineProcessHelpers "un."

Var Purge

; ---------------------------------------------------------------- install

Section "!${PRODUCT_NAME}" SecProduct
  SectionIn RO
  Call SetLocations
  ${If} ${Errors}
    Abort "The installation folder must lie below $ProgramFilesX86."
  ${EndIf}
  ; Over an earlier installation: nothing of it may hold the files.
  Call EndTrays
  Call StopService

  !insertmacro ForEachProgramFile InstallFile
  !insertmacro ForEachProgramFolder InstallFolder
  SetOutPath $INSTDIR
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  SetRegView 32
  WriteRegStr HKLM "${INSTALL_RECORD_KEY}" "${VALUE_PRODUCT_KEY}" "${PRODUCT_KEY}"
  WriteRegStr HKLM "${INSTALL_RECORD_KEY}" "${VALUE_SUBFOLDER}" $Subfolder
  WriteRegStr HKLM "${INSTALL_RECORD_KEY}" "${VALUE_PRODUCT_NAME}" "${PRODUCT_NAME}"
  WriteRegDWORD HKLM "${PRODUCT_KEY}" "${VALUE_BRAND}" ${BRAND_NUMBER}
  WriteRegDWORD HKLM "${PRODUCT_KEY}" "${VALUE_LANGUAGE}" ${LANGUAGE_ENGLISH}
  Call WriteInstallTime

  CreateDirectory $DataFolder
  Call GrantDataFolder
SectionEnd

Section /o "Evaluation peers" SecEvaluation
  !insertmacro ForEachEvaluationFile InstallFile
  !insertmacro ForEachEvaluationFolder InstallFolder
  ; The peers play the antivirus product: its folder is theirs.
  SetRegView 32
  WriteRegStr HKLM "${PRODUCT_KEY}" "${VALUE_AV_FOLDER}" "$INSTDIR\${EVALUATION_FOLDER}\"
  WriteRegStr HKLM "${PRODUCT_KEY}" "${VALUE_AV_FOLDER_X86}" "$INSTDIR\${EVALUATION_FOLDER}\"
SectionEnd

Section "-Registration"
  ${IfNot} ${SectionIsSelected} ${SecEvaluation}
    Call RemoveEvaluation
  ${EndIf}

  SetRegView ${PROGRAM_VIEW}
  WriteRegStr HKLM "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\Deskwatch.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayName "${PRODUCT_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayVersion "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" Publisher "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" DisplayIcon "$INSTDIR\Deskwatch.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" InstallLocation "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" UninstallString '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" QuietUninstallString '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" NoModify 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" NoRepair 1
  SectionGetSize ${SecProduct} $0
  ${If} ${SectionIsSelected} ${SecEvaluation}
    SectionGetSize ${SecEvaluation} $1
    IntOp $0 $0 + $1
  ${EndIf}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" EstimatedSize $0

  ; A registration left by an earlier installation may name another folder.
  Call RemoveService
  DetailPrint "Installing the service ${SERVICE_NAME}"
  nsExec::Exec '"$INSTDIR\Engbridge.exe" -i'
  Pop $0
  Call ServiceState
  ${If} $0 = 0
    Abort "The service ${SERVICE_NAME} could not be installed (see the product's log)."
  ${EndIf}
  DetailPrint "Starting the service ${SERVICE_NAME}"
  nsExec::Exec '"$INSTDIR\Engbridge.exe" -s'
  Pop $0
  StrCpy $0 300
  Call WaitForServiceRunning
  ${If} $0 <> ${SERVICE_RUNNING}
    DetailPrint "The service ${SERVICE_NAME} did not start (see the product's log)."
  ${EndIf}

  DetailPrint "Starting Deskwatch"
  Call StartTray
SectionEnd

Function .onInit
  Call FindProgramFilesX86
  ${If} $INSTDIR == ""
    StrCpy $INSTDIR "$ProgramFilesX86\${DEFAULT_SUBFOLDER}"
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/EVAL" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SecEvaluation}
  ${EndIf}
  ; A silent setup gets no directory page to refuse a folder on.
  ${If} ${Silent}
    Call SetLocations
    ${If} ${Errors}
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
FunctionEnd

Function .onVerifyInstDir
  Call SetLocations
  ${If} ${Errors}
    Abort
  ${EndIf}
FunctionEnd

; "IT": the first installation's time, seconds since 1970, as a QWORD; kept
; when the product is installed again over itself.
!define HKEY_LOCAL_MACHINE_HANDLE -2147483646   ; (HKEY)(LONG)0x80000002, sign-extended
!define KEY_QUERY_SET_32 0x00000203             ; KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_WOW64_32KEY
!define REG_QWORD 11
Function WriteInstallTime
  System::Call 'advapi32::RegCreateKeyExW(p ${HKEY_LOCAL_MACHINE_HANDLE}, w "${PRODUCT_KEY}", i 0, p 0, i 0, i ${KEY_QUERY_SET_32}, p 0, *p .r0, p 0) i .r1'
  ${If} $1 <> 0
    DetailPrint "The product key could not be opened ($1)."
    Return
  ${EndIf}
  System::Call 'advapi32::RegQueryValueExW(p r0, w "${VALUE_INSTALL_TIME}", p 0, p 0, p 0, p 0) i .r1'
  ${If} $1 <> 0
    System::Call 'kernel32::GetSystemTimeAsFileTime(*l .r2)'
    System::Int64Op $2 / 10000000
    Pop $2
    System::Int64Op $2 - 11644473600
    Pop $2
    System::Call 'advapi32::RegSetValueExW(p r0, w "${VALUE_INSTALL_TIME}", i 0, i ${REG_QWORD}, *l r2, i 8) i .r1'
  ${EndIf}
  System::Call 'advapi32::RegCloseKey(p r0)'
FunctionEnd

; Adds the data folder's own access list (DATA_FOLDER_SDDL) to what it
; inherits; files made later inherit it, those already there get it too.
!define SE_FILE_OBJECT 1
!define DACL_KEEPING_INHERITANCE 0x20000004     ; DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION
Function GrantDataFolder
  System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${DATA_FOLDER_SDDL}", i 1, *p .r0, p 0) i .r1'
  ${If} $1 = 0
    DetailPrint "The data folder's permissions could not be made."
    Return
  ${EndIf}
  System::Call 'advapi32::GetSecurityDescriptorDacl(p r0, *i .r2, *p .r3, *i .r4) i .r1'
  ${If} $1 <> 0
    System::Call 'advapi32::SetNamedSecurityInfoW(w "$DataFolder", i ${SE_FILE_OBJECT}, i ${DACL_KEEPING_INHERITANCE}, p 0, p 0, p r3, p 0) i .r1'
    ${If} $1 <> 0
      DetailPrint "The data folder's permissions could not be set ($1)."
    ${EndIf}
  ${EndIf}
  System::Call 'kernel32::LocalFree(p r0)'
FunctionEnd

!macro DefineRemoveEvaluation UN
Function ${UN}RemoveEvaluation
  !insertmacro ForEachEvaluationFile RemoveFile
  !insertmacro ForEachEvaluationFolder RemoveFolder
  RMDir "$INSTDIR\${EVALUATION_FOLDER}"
  SetRegView 32
  DeleteRegValue HKLM "${PRODUCT_KEY}" "${VALUE_AV_FOLDER}"
  DeleteRegValue HKLM "${PRODUCT_KEY}" "${VALUE_AV_FOLDER_X86}"
FunctionEnd
!macroend
!insertmacro DefineRemoveEvaluation ""
!insertmacro DefineRemoveEvaluation "un."

; ---------------------------------------------------------------- uninstall

Section "Uninstall"
  Call un.SetLocations
  ${If} ${Errors}
    Abort "This uninstaller is not in an installation folder of ${PRODUCT_NAME}."
  ${EndIf}
  Call un.EndTrays
  Call un.RemoveService
  ${If} $0 <> 0
    DetailPrint "The service ${SERVICE_NAME} is still registered."
  ${EndIf}

  !insertmacro ForEachProgramFile RemoveFile
  !insertmacro ForEachProgramFolder RemoveFolder
  Call un.RemoveEvaluation
  Delete /REBOOTOK "$INSTDIR\${UNINSTALLER}"
  RMDir /REBOOTOK $INSTDIR
  ${GetParent} $INSTDIR $0
  RMDir $0

  SetRegView ${PROGRAM_VIEW}
  DeleteRegValue HKLM "${RUN_KEY}" "${RUN_VALUE}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  ; The product key with everything the programs wrote there; always the
  ; key this setup program wrote, never a path read back from the registry.
  SetRegView 32
  DeleteRegKey HKLM "${PRODUCT_KEY}"
  DeleteRegKey /ifempty HKLM "${PRODUCT_KEY_PARENT}"
  DeleteRegKey HKLM "${INSTALL_RECORD_KEY}"
  DeleteRegKey /ifempty HKLM "${INSTALL_RECORD_CLSID_KEY}"

  ${If} $Purge == 1
    DetailPrint "Removing the data folder $DataFolder"
    RMDir /r /REBOOTOK $DataFolder
    ${GetParent} $DataFolder $0
    RMDir $0
  ${Else}
    DetailPrint "The logs and the policy database stay in $DataFolder"
  ${EndIf}
SectionEnd

Function un.onInit
  Call un.FindProgramFilesX86
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PURGE" $1
  ${IfNot} ${Errors}
    StrCpy $Purge 1
  ${EndIf}
FunctionEnd

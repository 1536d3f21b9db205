; The running product: the service (through Engbridge's own command line and
; the service control manager) and the trays of the sessions. Each helper is
; defined for the setup program and, with the prefix "un.", for the
; uninstaller. The helpers use $0-$5 freely.

!define SC_MANAGER_CONNECT 0x0001
!define SERVICE_QUERY_STATUS 0x0004
!define SERVICE_STOPPED 1
!define SERVICE_RUNNING 4
!define SYNCHRONIZE 0x00100000

!macro DefineProcessHelpers UN

; $0: the service's state (1 stopped ... 4 running, 7 paused), 0 when the
; service is not registered, -1 when it is registered but its state unknown.
Function ${UN}ServiceState
  StrCpy $0 0
  System::Call 'advapi32::OpenSCManagerW(p 0, p 0, i ${SC_MANAGER_CONNECT}) p .r1'
  ${If} $1 P<> 0
    System::Call 'advapi32::OpenServiceW(p r1, w "${SERVICE_NAME}", i ${SERVICE_QUERY_STATUS}) p .r2'
    ${If} $2 P<> 0
      StrCpy $0 -1
      System::Call '*(i, i, i, i, i, i, i) p .r3'
      System::Call 'advapi32::QueryServiceStatus(p r2, p r3) i .r4'
      ${If} $4 <> 0
        System::Call '*$3(i, i .r0)'
      ${EndIf}
      System::Free $3
      System::Call 'advapi32::CloseServiceHandle(p r2)'
    ${EndIf}
    System::Call 'advapi32::CloseServiceHandle(p r1)'
  ${EndIf}
FunctionEnd

; Stops the service and waits for it (Engbridge -e waits itself).
Function ${UN}StopService
  Call ${UN}ServiceState
  ${If} $0 <> 0
  ${AndIf} $0 <> ${SERVICE_STOPPED}
  ${AndIf} ${FileExists} "$INSTDIR\Engbridge.exe"
    DetailPrint "Stopping the service ${SERVICE_NAME}"
    nsExec::Exec '"$INSTDIR\Engbridge.exe" -e'
    Pop $0
  ${EndIf}
FunctionEnd

; Removes the service's registration; $0 is 0 afterwards when it is gone.
Function ${UN}RemoveService
  Call ${UN}StopService
  Call ${UN}ServiceState
  ${If} $0 <> 0
  ${AndIf} ${FileExists} "$INSTDIR\Engbridge.exe"
    DetailPrint "Removing the service ${SERVICE_NAME}"
    nsExec::Exec '"$INSTDIR\Engbridge.exe" -u'
    Pop $0
    Call ${UN}ServiceState
  ${EndIf}
FunctionEnd

; Ends Deskwatch: the trays this process can reach by their window are asked
; to exit through their menu's Exit command and waited for; the trays of
; other sessions, and any that did not go, are ended by their process.
Function ${UN}EndTrays
  StrCpy $5 0
  ${Do}
    FindWindow $0 "${TRAY_WINDOW}" "${TRAY_WINDOW}"
    ${If} $0 = 0
      ${Break}
    ${EndIf}
    DetailPrint "Ending Deskwatch"
    System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1)'
    System::Call 'kernel32::OpenProcess(i ${SYNCHRONIZE}, i 0, i r1) p .r2'
    SendMessage $0 ${WM_COMMAND} ${TRAY_EXIT_COMMAND} 0 /TIMEOUT=5000
    ${If} $2 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p r2, i 10000)'
      System::Call 'kernel32::CloseHandle(p r2)'
    ${EndIf}
    IntOp $5 $5 + 1
  ${LoopUntil} $5 >= 10
  nsExec::Exec '"$SYSDIR\taskkill.exe" /F /IM Deskwatch.exe'
  Pop $0
FunctionEnd

!macroend

; Waits up to $0 tenths of a second for the service to run; $0: its state.
Function WaitForServiceRunning
  StrCpy $5 $0
  ${Do}
    Call ServiceState
    ${If} $0 = ${SERVICE_RUNNING}
    ${OrIf} $5 <= 0
      ${Break}
    ${EndIf}
    Sleep 100
    IntOp $5 $5 - 1
  ${Loop}
FunctionEnd

; Starts Deskwatch for the installing user. An elevated setup program (a
; split token) has the shell start it, so that the tray runs with the user's
; own rights; when that does not show a tray within five seconds, or the setup
; program runs with the user's only token, it starts the tray itself.
!define TokenElevationType 18
!define TokenElevationTypeFull 2
Function StartTray
  StrCpy $3 0
  System::Call 'kernel32::GetCurrentProcess() p .r0'
  System::Call 'advapi32::OpenProcessToken(p r0, i 0x0008, *p .r1) i .r2'
  ${If} $2 <> 0
    System::Call 'advapi32::GetTokenInformation(p r1, i ${TokenElevationType}, *i .r3, i 4, *i .r4)'
    System::Call 'kernel32::CloseHandle(p r1)'
  ${EndIf}
  ${If} $3 = ${TokenElevationTypeFull}
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\Deskwatch.exe"'
    StrCpy $5 50
    ${Do}
      FindWindow $0 "${TRAY_WINDOW}" "${TRAY_WINDOW}"
      ${If} $0 <> 0
        Return
      ${EndIf}
      Sleep 100
      IntOp $5 $5 - 1
    ${LoopUntil} $5 <= 0
  ${EndIf}
  Exec '"$INSTDIR\Deskwatch.exe"'
FunctionEnd

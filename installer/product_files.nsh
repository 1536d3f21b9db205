; The files of each component, listed once: the setup program copies them
; (InstallFile) and the uninstaller removes them (RemoveFile) through the same
; lists. Folders are relative to $INSTDIR.

; The programs and the libraries they load from the installation folder.
!macro ForEachProgramFile DO
  !insertmacro ${DO} "" Engbridge.exe
  !insertmacro ${DO} "" Deskwatch.exe
  !insertmacro ${DO} "" Desktop.ico
  !insertmacro ${DO} "" Corekit.dll
  !insertmacro ${DO} "" Rulestore.dll
  !insertmacro ${DO} "" Passgate.dll
  !insertmacro ${DO} "" Rept.dll
  !insertmacro ${DO} "" Gzipkit.dll
  !insertmacro ${DO} "" Restartkit.dll
  !insertmacro ${DO} "" Engtools.dll
  !insertmacro ${DO} "" Pipelink.dll
  !insertmacro ${DO} "" Rulecache.dll
  !insertmacro ${DO} "" Webfilter.dll
!macroend

; Folders copied whole: the localized resources and the tray's images.
!macro ForEachProgramFolder DO
  !insertmacro ${DO} resources resources
  !insertmacro ${DO} images images
!macroend

; The evaluation peers: kivsim (plays the antivirus component, with its
; crypto library and event files), cmsim (plays the management agent) and
; policytool, each with the libraries it loads.
!macro ForEachEvaluationFile DO
  !insertmacro ${DO} "${EVALUATION_FOLDER}\" kivsim.exe
  !insertmacro ${DO} "${EVALUATION_FOLDER}\" nexcrypt.dll
  !insertmacro ${DO} "${EVALUATION_FOLDER}\" cmsim.exe
  !insertmacro ${DO} "${EVALUATION_FOLDER}\" Pipelink.dll
  !insertmacro ${DO} "${EVALUATION_FOLDER}\" policytool.exe
  !insertmacro ${DO} "${EVALUATION_FOLDER}\" Corekit.dll
  !insertmacro ${DO} "${EVALUATION_FOLDER}\" Rulestore.dll
!macroend
!macro ForEachEvaluationFolder DO
  !insertmacro ${DO} kivsim-events "${EVALUATION_FOLDER}\kivsim-events"
!macroend

!macro InstallFile FOLDER NAME
  SetOutPath "$INSTDIR\${FOLDER}"
  File "${BIN}\${NAME}"
!macroend
!macro RemoveFile FOLDER NAME
  Delete /REBOOTOK "$INSTDIR\${FOLDER}${NAME}"
!macroend
; A folder of the build (SOURCE) and where it goes below $INSTDIR.
!macro InstallFolder SOURCE FOLDER
  SetOutPath "$INSTDIR\${FOLDER}"
  File /r "${BIN}\${SOURCE}\*.*"
!macroend
!macro RemoveFolder SOURCE FOLDER
  RMDir /r /REBOOTOK "$INSTDIR\${FOLDER}"
!macroend

; The Windows installer of Qelvo Mixer: a per-user install under %LOCALAPPDATA%\Programs\Qelvo Mixer
; that needs no administrator rights, so that the updater can run it silently while the user works.
;
;   makensis -DVERSION=<version> -DNUMERIC_VERSION=<a.b.c.d> -DSERVICE_PROGRAM=<qelvo-mixer-server.exe>
;            -DSIMULATOR_PROGRAM=<qelvo-console-sim.exe> -DRESOURCES_DIR=<resources>
;            -DOUT_FILE=<Qelvo-Mixer-Setup-<version>.exe> [-DDESKTOP_PROGRAM=<qelvo-mixer.exe>]
;            packaging/windows/qelvo-mixer.nsi
; (the build's `windows-installer` target passes them all).
;
; The updater starts it with /SILENT /CLOSEAPPLICATIONS /RESTARTAPPLICATIONS /SP- (Inno Setup's
; words): /SILENT installs without pages (NSIS's own /S does too), /CLOSEAPPLICATIONS asks a
; running Qelvo Mixer to quit before its files are replaced, /RESTARTAPPLICATIONS starts each
; program that was running again afterwards, /SP- means nothing here. Without /CLOSEAPPLICATIONS
; a silent install refuses to touch the files of a running program; an interactive one asks first.

!ifndef VERSION | SERVICE_PROGRAM | SIMULATOR_PROGRAM | RESOURCES_DIR | OUT_FILE
  !error "VERSION, SERVICE_PROGRAM, SIMULATOR_PROGRAM, RESOURCES_DIR and OUT_FILE must be defined"
!endif
!ifndef NUMERIC_VERSION
  !define NUMERIC_VERSION "0.0.0.0"
!endif

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel user

!define PRODUCT "Qelvo Mixer"
!define SERVICE_PROGRAM_NAME "qelvo-mixer-server.exe"
!define DESKTOP_PROGRAM_NAME "qelvo-mixer.exe"
!define UNINSTALLER "Uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QelvoMixer"
; The hidden windows by which a running Qelvo Mixer is asked to quit (WM_CLOSE), as the tray's
; "Encerrar" does: it stops its work, saves what it writes, and ends. The desktop program's control
; window, and the one the service keeps when it runs on its own.
!define DESKTOP_WINDOW_CLASS "QelvoMixerDesktopControl"
!define SERVICE_WINDOW_CLASS "QelvoMixerQuitWindow"
!define QUIT_WAIT_TENTHS 300  ; 30 s for the program to end, then the install gives up

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${NUMERIC_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "Instalador do ${PRODUCT}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PRODUCT}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"

Var CloseApplications    ; 1: /CLOSEAPPLICATIONS was given
Var RestartApplications  ; 1: /RESTARTAPPLICATIONS was given
Var ClosedApplication    ; 1: a running Qelvo Mixer was asked to quit and did
Var DesktopWasRunning    ; 1: the desktop program was running before the install
Var ServiceWasRunning    ; 1: the service was running on its own before the install

!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Iniciar o ${PRODUCT}"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "PortugueseBR"

; Asks every running Qelvo Mixer to quit and waits until it has ended and its program files can be
; written again; never ends a process by force. Notes which programs ran; aborts the install when
; one is still there after the limit.
!macro CLOSE_RUNNING_APPLICATION un
; $0: the window of a running Qelvo Mixer, 0 when none is left.
Function ${un}FindRunningApplication
  FindWindow $0 "${DESKTOP_WINDOW_CLASS}"
  ${If} $0 = 0
    FindWindow $0 "${SERVICE_WINDOW_CLASS}"
  ${EndIf}
FunctionEnd

Function ${un}CloseRunningApplication
  StrCpy $ClosedApplication 0
  StrCpy $DesktopWasRunning 0
  StrCpy $ServiceWasRunning 0
  FindWindow $0 "${DESKTOP_WINDOW_CLASS}"
  ${If} $0 <> 0
    StrCpy $DesktopWasRunning 1
  ${EndIf}
  FindWindow $0 "${SERVICE_WINDOW_CLASS}"
  ${If} $0 <> 0
    StrCpy $ServiceWasRunning 1
  ${EndIf}
  ${If} $DesktopWasRunning = 0
  ${AndIf} $ServiceWasRunning = 0
    Return
  ${EndIf}
  ${If} ${Silent}
  ${AndIf} $CloseApplications != 1
    SetErrorLevel 5
    Abort "O ${PRODUCT} está em execução."
  ${EndIf}
  ${IfNot} ${Silent}
    MessageBox MB_OKCANCEL|MB_ICONINFORMATION "O ${PRODUCT} está aberto e será encerrado para continuar." IDOK +2
    Abort
  ${EndIf}
  DetailPrint "Encerrando o ${PRODUCT} em execução"
  StrCpy $1 0   ; tenths of a second waited
  StrCpy $2 0   ; the window last asked
  ${Do}
    Call ${un}FindRunningApplication
    ${If} $0 = 0
      ${Break}
    ${EndIf}
    ; Again every 2 s, in case the first request came before the program could act on it.
    IntOp $3 $1 % 20
    ${If} $0 <> $2
    ${OrIf} $3 = 0
      SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=2000
      StrCpy $2 $0
    ${EndIf}
    ${If} $1 >= ${QUIT_WAIT_TENTHS}
      SetErrorLevel 5
      MessageBox MB_OK|MB_ICONSTOP \
          "O ${PRODUCT} não foi encerrado a tempo. Encerre-o pelo ícone da bandeja e tente de novo." /SD IDOK
      Abort "O ${PRODUCT} não foi encerrado a tempo."
    ${EndIf}
    Sleep 100
    IntOp $1 $1 + 1
  ${Loop}
  ; The window goes just before the process does: wait until the programs can be replaced.
  StrCpy $5 "$INSTDIR\${SERVICE_PROGRAM_NAME}"
  Call ${un}WaitUntilWritable
  StrCpy $5 "$INSTDIR\${DESKTOP_PROGRAM_NAME}"
  Call ${un}WaitUntilWritable
  StrCpy $ClosedApplication 1
FunctionEnd

; Waits until the program file $5 is missing or can be opened for writing (a running program's file
; cannot), sharing the limit in $1 with the wait above.
Function ${un}WaitUntilWritable
  ${Do}
    ${IfNot} ${FileExists} $5
      Return
    ${EndIf}
    ClearErrors
    FileOpen $6 $5 a
    ${IfNot} ${Errors}
      FileClose $6
      Return
    ${EndIf}
    ${If} $1 >= ${QUIT_WAIT_TENTHS}
      SetErrorLevel 5
      Abort "O ${PRODUCT} não foi encerrado a tempo."
    ${EndIf}
    Sleep 100
    IntOp $1 $1 + 1
  ${Loop}
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_APPLICATION ""
!insertmacro CLOSE_RUNNING_APPLICATION "un."

; The desktop program when it is installed, else the service on its own.
Function StartProgram
  ${If} ${FileExists} "$INSTDIR\${DESKTOP_PROGRAM_NAME}"
    Exec '"$INSTDIR\${DESKTOP_PROGRAM_NAME}"'
  ${Else}
    Exec '"$INSTDIR\${SERVICE_PROGRAM_NAME}"'
  ${EndIf}
FunctionEnd

; After an update: what was running before, each program again.
Function RestartPrograms
  ${If} $DesktopWasRunning = 1
    Call StartProgram
  ${EndIf}
  ${If} $ServiceWasRunning = 1
    Exec '"$INSTDIR\${SERVICE_PROGRAM_NAME}"'
  ${EndIf}
FunctionEnd

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/SILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/VERYSILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
  StrCpy $CloseApplications 0
  ClearErrors
  ${GetOptions} $R0 "/CLOSEAPPLICATIONS" $R1
  ${IfNot} ${Errors}
    StrCpy $CloseApplications 1
  ${EndIf}
  StrCpy $RestartApplications 0
  ClearErrors
  ${GetOptions} $R0 "/RESTARTAPPLICATIONS" $R1
  ${IfNot} ${Errors}
    StrCpy $RestartApplications 1
  ${EndIf}
FunctionEnd

Section "Qelvo Mixer" SectionMain
  SectionIn RO
  Call CloseRunningApplication
  SetOutPath "$INSTDIR"
  File "/oname=${SERVICE_PROGRAM_NAME}" "${SERVICE_PROGRAM}"
  File "/oname=qelvo-console-sim.exe" "${SIMULATOR_PROGRAM}"
!ifdef DESKTOP_PROGRAM
  File "/oname=${DESKTOP_PROGRAM_NAME}" "${DESKTOP_PROGRAM}"
!endif

  ; The service finds its resources in "resources" beside the program. The front-end is replaced
  ; whole, so that no file of an older build stays behind.
  RMDir /r "$INSTDIR\resources\static"
  SetOutPath "$INSTDIR\resources"
  File "${RESOURCES_DIR}\ca-bundle.pem"
  File /r "${RESOURCES_DIR}\static"
  ; The defaults: the service run on its own keeps its data beside them, so an update leaves them.
  SetOverwrite off
  File "${RESOURCES_DIR}\config.json"
  File "${RESOURCES_DIR}\musicians.json"
  SetOverwrite on

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  ${If} ${FileExists} "$INSTDIR\${DESKTOP_PROGRAM_NAME}"
    StrCpy $0 "$INSTDIR\${DESKTOP_PROGRAM_NAME}"
  ${Else}
    StrCpy $0 "$INSTDIR\${SERVICE_PROGRAM_NAME}"
  ${EndIf}
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$0"

  ; The user's own list of programs (no administrator rights needed).
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1

  ${If} $ClosedApplication = 1
  ${AndIf} $RestartApplications = 1
    Call RestartPrograms
  ${EndIf}
SectionEnd

; Removes the programs and what the installer wrote; the user's data folder
; (%APPDATA%\Qelvo Mixer: settings, musicians, logs) stays.
Section "Uninstall"
  StrCpy $CloseApplications 1
  Call un.CloseRunningApplication
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  Delete "$INSTDIR\${SERVICE_PROGRAM_NAME}"
  Delete "$INSTDIR\${DESKTOP_PROGRAM_NAME}"
  Delete "$INSTDIR\qelvo-console-sim.exe"
  RMDir /r "$INSTDIR\resources"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
SectionEnd

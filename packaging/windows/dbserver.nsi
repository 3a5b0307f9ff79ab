; The Windows installer: both word sizes of the server with their drivers,
; RosterPad, dbclient, the client headers, the Python client package and
; its example, per
; machine into Program Files. makensis gets the folders of the two builds
; and the version from CMake (the target "installer"):
;   -DVERSION=... -DWIN64_BIN=... -DWIN32_BIN=... -DSOURCE=... -DOUTFILE=...
; and, where the Python client package is there, -DPYTHON_PACKAGE=...
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "x64.nsh"

!define PRODUCT "dbserver"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\dbserver"

Name "dbserver ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\dbserver"
ShowInstDetails show
ShowUninstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; What the uninstaller removes is listed here once, as the installer put it.
!macro ProgramFiles action
  ${action} "$INSTDIR\dbserver.exe"
  ${action} "$INSTDIR\osprey_x64.dll"
  ${action} "$INSTDIR\RosterPad.exe"
  ${action} "$INSTDIR\dbclient.exe"
  ${action} "$INSTDIR\dbserver-installed.txt"
  ${action} "$INSTDIR\x32\dbserver.exe"
  ${action} "$INSTDIR\x32\osprey_x32.dll"
  ${action} "$INSTDIR\x32\dbclient.exe"
  ${action} "$INSTDIR\x32\dbserver-installed.txt"
  ${action} "$INSTDIR\include\dbserver\memmap.h"
  ${action} "$INSTDIR\include\dbserver\driver.h"
  ${action} "$INSTDIR\include\dbserver\status.h"
  ${action} "$INSTDIR\examples\move_servos.py"
  ${action} "$INSTDIR\README.txt"
!macroend

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "dbserver needs a 64-bit Windows (the 32-bit server is installed beside the 64-bit one)."
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Section "dbserver"
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${WIN64_BIN}\dbserver.exe"
  File "${WIN64_BIN}\osprey_x64.dll"
  File "${WIN64_BIN}\RosterPad.exe"
  File "${WIN64_BIN}\dbclient.exe"
  File "/oname=README.txt" "${SOURCE}\packaging\windows\README.txt"
  ; The programs' data folder is the user's (%APPDATA%\dbserver), never this one.
  FileOpen $0 "$INSTDIR\dbserver-installed.txt" w
  FileWrite $0 "Installed by dbserver ${VERSION}; settings, target files and logs live in %APPDATA%\dbserver.$\r$\n"
  FileClose $0

  SetOutPath "$INSTDIR\x32"
  File "${WIN32_BIN}\dbserver.exe"
  File "${WIN32_BIN}\osprey_x32.dll"
  File "${WIN32_BIN}\dbclient.exe"
  FileOpen $0 "$INSTDIR\x32\dbserver-installed.txt" w
  FileWrite $0 "Installed by dbserver ${VERSION}; settings, target files and logs live in %APPDATA%\dbserver.$\r$\n"
  FileClose $0

  SetOutPath "$INSTDIR\include\dbserver"
  File "${SOURCE}\include\dbserver\memmap.h"
  File "${SOURCE}\include\dbserver\driver.h"
  File "${SOURCE}\include\dbserver\status.h"
  SetOutPath "$INSTDIR\examples"
  File "${SOURCE}\examples\move_servos.py"
!ifdef PYTHON_PACKAGE
  SetOutPath "$INSTDIR\python"
  File /r /x __pycache__ "${PYTHON_PACKAGE}"
!endif

  SetOutPath "$INSTDIR"
  CreateDirectory "$SMPROGRAMS\dbserver"
  CreateShortcut "$SMPROGRAMS\dbserver\DB SERVER.lnk" "$INSTDIR\dbserver.exe"
  CreateShortcut "$SMPROGRAMS\dbserver\DB SERVER (32-bit).lnk" "$INSTDIR\x32\dbserver.exe"
  CreateShortcut "$SMPROGRAMS\dbserver\RosterPad.lnk" "$INSTDIR\RosterPad.exe"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "dbserver ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "dbserver"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\dbserver.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  DetailPrint "Settings, target files and logs go to %APPDATA%\dbserver of each user; uninstalling keeps them."
SectionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Uninstall"
  SetShellVarContext all
  !insertmacro ProgramFiles Delete
!ifdef PYTHON_PACKAGE
  RMDir /r "$INSTDIR\python"
!endif
  Delete "$SMPROGRAMS\dbserver\DB SERVER.lnk"
  Delete "$SMPROGRAMS\dbserver\DB SERVER (32-bit).lnk"
  Delete "$SMPROGRAMS\dbserver\RosterPad.lnk"
  RMDir "$SMPROGRAMS\dbserver"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR\include\dbserver"
  RMDir "$INSTDIR\include"
  RMDir "$INSTDIR\examples"
  RMDir "$INSTDIR\x32"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DetailPrint "The data folders (%APPDATA%\dbserver) are kept: settings, target files and logs stay."
SectionEnd

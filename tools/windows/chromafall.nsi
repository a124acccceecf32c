; The Windows installer: the game's four files in Program Files\Chromafall (for every user of
; the machine), a Start-menu shortcut, and an entry in "Apps & features" whose uninstaller takes
; away exactly what this installed. tools/windows/build.sh runs makensis on it with:
;   VERSION   the release, from NEWS (x.y.z)
;   FILES     the folder with chromafall.exe, ku32.dat, README.txt and LICENSE.txt
;   ICON      the game's icon (.ico)
;   SIZE_KB   what the four files take, in KiB, for "Apps & features"
;   OUTFILE   the setup program to write
; Silent with /S, both ways; /D=FOLDER (last on the command line, unquoted) picks the folder.

!include LogicLib.nsh
!include FileFunc.nsh

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

!define NAME "Chromafall"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"

Name "${NAME}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\${NAME}"
; A folder picked by an earlier install is offered again.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${NAME} ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${NAME} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${NAME}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

LicenseData "${FILES}\LICENSE.txt"

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section
  ; The folders this setup makes, the game's own first: the uninstaller takes them away again
  ; when they are empty, and never one that was there before.
  StrCpy $0 "$INSTDIR"
  StrCpy $1 0
  ${DoUntil} ${FileExists} "$0\*.*"
    IntOp $1 $1 + 1
    WriteRegStr HKLM "${UNINSTALL_KEY}" "CreatedFolder$1" "$0"
    ${GetParent} "$0" $2
    ${If} $2 == $0
    ${OrIf} $2 == ""
      ${Break}
    ${EndIf}
    StrCpy $0 $2
  ${Loop}
  SetOutPath "$INSTDIR"
  File "${FILES}\chromafall.exe"
  File "${FILES}\ku32.dat"
  File "${FILES}\README.txt"
  File "${FILES}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut starts the game in its own folder.
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\chromafall.exe" "" "$INSTDIR\chromafall.exe" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\chromafall.exe",0'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there: a file of the player's own in the folder keeps the folder.
Section "Uninstall"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "$INSTDIR\chromafall.exe"
  Delete "$INSTDIR\ku32.dat"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  StrCpy $1 1
  ${Do}
    ClearErrors
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "CreatedFolder$1"
    ${IfThen} ${Errors} ${|} ${Break} ${|}
    RMDir "$0"
    IntOp $1 $1 + 1
  ${Loop}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

; The Windows installer, a wizard: welcome, licence, who to install for, folder, progress, and a
; finish page that offers to start the game and to show its README. For the current user (the
; default, no administrator rights) the game goes to %LOCALAPPDATA%\Programs\Chromafall, its
; shortcut to the user's Start menu and its uninstall entry under HKCU; for everyone it goes to
; Program Files\Chromafall, the common Start menu and HKLM, and the setup asks for administrator
; rights then only. A desktop shortcut is offered. An earlier install of the same kind is
; replaced: over it in its folder, or removed first when another folder is chosen, so that one
; copy and one entry remain. The uninstaller takes away exactly what this installed.
; tools/windows/build.sh runs makensis on it with:
;   VERSION     the release, from NEWS (x.y.z)
;   FILES       the folder with chromafall.exe, ku32.dat, README.txt and LICENSE.txt
;   ICON        the game's icon (.ico)
;   SIZE_KB     what the four files take, in KiB, for "Apps & features"
;   COPYRIGHT   the copyright line of LICENSE
;   OUTFILE     the setup program to write
;   VERSION_TOOL  tools/windows/uninstaller_version.py, which gives the uninstaller a version
;                 resource of its own
; The command line: /S silent; /CurrentUser (the default) or /AllUsers; /DesktopShortcut;
; /D=FOLDER last on the line and unquoted, as NSIS wants it (a quoted /D="FOLDER" anywhere is
; taken too). The uninstaller takes /S.

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
; Nothing more than the user's own rights: the install for everyone starts the setup again with
; administrator rights, and only then.
RequestExecutionLevel user

!define NAME "Chromafall"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"

Name "${NAME}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
; Chosen in .onInit once the kind of install is known.
InstallDir ""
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
VIAddVersionKey /LANG=1033 "OriginalFilename" "chromafall-${VERSION}-win64-setup.exe"
; The uninstaller is made from the same program: its own description and file name.
!uninstfinalize 'python3 "${VERSION_TOOL}" "%1" "FileDescription=${NAME} ${VERSION} uninstaller" OriginalFilename=uninstall.exe' = 0

Var AllUsers        ; 1: for everyone; 0: for the current user
Var ModeGiven       ; 1: /CurrentUser or /AllUsers on the command line
Var FolderGiven     ; 1: the folder came with /D=
Var Elevated        ; 1: started again by itself with administrator rights
Var WantDesktop     ; 1: a shortcut on the desktop too
Var EarlierFolder   ; where an earlier install of the same kind lies, else empty
Var ForMe
Var ForEveryone
Var DesktopBox

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING

!define MUI_PAGE_CUSTOMFUNCTION_PRE skip_when_elevated
!define MUI_WELCOMEPAGE_TEXT "Setup will install ${NAME} ${VERSION}, a falling-block colour-matching game, on this computer.$\r$\n$\r$\nClick Next to continue."
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE skip_when_elevated
!insertmacro MUI_PAGE_LICENSE "${FILES}\LICENSE.txt"
Page custom who_page who_page_leave
!define MUI_PAGE_CUSTOMFUNCTION_PRE folder_page
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\chromafall.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start Chromafall"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Show README"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; The folder, the shortcuts and the registry of the kind of install in $AllUsers.
!macro use_mode
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
!macroend

; Whether this process has administrator rights (a filtered token of an administrator has not).
!macro is_admin result
  UserInfo::GetAccountType
  Pop ${result}
  ${If} ${result} == "Admin"
    StrCpy ${result} 1
  ${Else}
    StrCpy ${result} 0
  ${EndIf}
!macroend

; $INSTDIR for the kind of install: the earlier install's folder, else the kind's own.
Function pick_folder
  !insertmacro use_mode
  ClearErrors
  ReadRegStr $EarlierFolder SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $FolderGiven == 1
    Return
  ${EndIf}
  ${If} $EarlierFolder != ""
    StrCpy $INSTDIR $EarlierFolder
  ${ElseIf} $AllUsers == 1
    StrCpy $INSTDIR "$PROGRAMFILES64\${NAME}"
  ${Else}
    StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${NAME}"
  ${EndIf}
FunctionEnd

; Starts this setup again with administrator rights for the install for everyone, with what
; was chosen so far, and waits for it. False when the user said no.
Function run_elevated
  StrCpy $0 "/AllUsers /Elevated"
  ${If} ${Silent}
    StrCpy $0 "/S $0"
  ${EndIf}
  ${If} $WantDesktop == 1
    StrCpy $0 "$0 /DesktopShortcut"
  ${EndIf}
  ${If} $FolderGiven == 1
    StrCpy $0 "$0 /D=$INSTDIR"
  ${EndIf}
  ClearErrors
  ExecShellWait "runas" "$EXEPATH" "$0"
FunctionEnd

; /D="FOLDER" from the whole command line, past the program's own name.
Function quoted_folder
  System::Call 'kernel32::GetCommandLineW() w .r0'
  StrCpy $1 $0 1
  StrCpy $2 1
  ${If} $1 == '"'
    ; The name is quoted: past its closing quote.
    ${Do}
      StrCpy $1 $0 1 $2
      IntOp $2 $2 + 1
    ${LoopUntil} $1 == '"'
    ${OrIf} $1 == ""
  ${EndIf}
  StrCpy $0 $0 "" $2
  ClearErrors
  ${GetOptions} $0 "/D=" $1
  ${IfNot} ${Errors}
  ${AndIf} $1 != ""
    StrCpy $INSTDIR $1
    StrCpy $FolderGiven 1
  ${EndIf}
FunctionEnd

Function .onInit
  SetRegView 64
  StrCpy $AllUsers 0
  StrCpy $ModeGiven 0
  StrCpy $WantDesktop 0
  StrCpy $Elevated 0
  StrCpy $FolderGiven 0
  ${If} $INSTDIR != ""
    StrCpy $FolderGiven 1
  ${EndIf}
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
    StrCpy $ModeGiven 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CurrentUser" $R1
  ${IfNot} ${Errors}
    ${If} $ModeGiven == 1
      MessageBox MB_OK|MB_ICONSTOP "Choose one of /CurrentUser and /AllUsers." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    StrCpy $ModeGiven 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/DesktopShortcut" $R1
  ${IfNot} ${Errors}
    StrCpy $WantDesktop 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/Elevated" $R1
  ${IfNot} ${Errors}
    StrCpy $Elevated 1
  ${EndIf}
  ; NSIS takes /D= only last and unquoted, and cuts it off the command line it hands on:
  ; a quoted one it drops. That one is read from the command line Windows keeps.
  ${If} $FolderGiven == 0
    Call quoted_folder
  ${EndIf}
  ${If} $AllUsers == 1
    !insertmacro is_admin $R2
    ${If} $R2 == 0
      Call run_elevated
      ${If} ${Errors}
        SetErrorLevel 740  ; ERROR_ELEVATION_REQUIRED
      ${EndIf}
      Quit
    ${EndIf}
  ${EndIf}
  ; The wizard offers first the kind of an earlier install: for everyone when only such a one
  ; is there.
  ${If} $ModeGiven == 0
  ${AndIfNot} ${Silent}
    ReadRegStr $R3 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $R4 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R3 == ""
    ${AndIf} $R4 != ""
      StrCpy $AllUsers 1
    ${EndIf}
  ${EndIf}
  Call pick_folder
FunctionEnd

Function skip_when_elevated
  ${If} $Elevated == 1
    Abort
  ${EndIf}
FunctionEnd

; Who to install for, and the desktop shortcut.
Function who_page
  ${If} $ModeGiven == 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Choose Users" "Choose for whom to install ${NAME}."
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 24u "Install ${NAME} for:"
  Pop $0
  ${NSD_CreateRadioButton} 10u 26u 100% 12u "Only me (no administrator rights needed)"
  Pop $ForMe
  ${NSD_CreateRadioButton} 10u 42u 100% 12u "Everyone who uses this computer (asks for administrator rights)"
  Pop $ForEveryone
  ${If} $AllUsers == 1
    ${NSD_Check} $ForEveryone
  ${Else}
    ${NSD_Check} $ForMe
  ${EndIf}
  ${NSD_CreateCheckBox} 0 74u 100% 12u "Put a shortcut on the desktop"
  Pop $DesktopBox
  ${If} $WantDesktop == 1
    ${NSD_Check} $DesktopBox
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function who_page_leave
  ${NSD_GetState} $DesktopBox $WantDesktop
  ${If} $WantDesktop == ${BST_CHECKED}
    StrCpy $WantDesktop 1
  ${Else}
    StrCpy $WantDesktop 0
  ${EndIf}
  ${NSD_GetState} $ForEveryone $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $AllUsers 1
    !insertmacro is_admin $1
    ${If} $1 == 0
      Call run_elevated
      ${If} ${Errors}
        MessageBox MB_OK|MB_ICONEXCLAMATION "Installing for everyone needs administrator rights. Choose $\"Only me$\" to install without them."
        StrCpy $AllUsers 0
        Abort
      ${EndIf}
      Quit
    ${EndIf}
  ${Else}
    StrCpy $AllUsers 0
  ${EndIf}
  Call pick_folder
FunctionEnd

Function folder_page
  !insertmacro use_mode
FunctionEnd

; Removes the earlier install in another folder with its own uninstaller, run in place and
; awaited, then the uninstaller itself and the folder when nothing else is left in it.
Function remove_earlier
  ${If} $EarlierFolder == ""
  ${OrIf} $EarlierFolder == $INSTDIR
    Return
  ${EndIf}
  ${IfNot} ${FileExists} "$EarlierFolder\uninstall.exe"
    Return
  ${EndIf}
  DetailPrint "Removing the earlier install in $EarlierFolder"
  ${If} $AllUsers == 1
    StrCpy $1 "/AllUsers"
  ${Else}
    StrCpy $1 "/CurrentUser"
  ${EndIf}
  ClearErrors
  ExecWait '"$EarlierFolder\uninstall.exe" /S $1 _?=$EarlierFolder' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    MessageBox MB_OK|MB_ICONSTOP "The earlier install in $EarlierFolder could not be removed." /SD IDOK
    SetErrorLevel 2
    Quit
  ${EndIf}
  Delete "$EarlierFolder\uninstall.exe"
  RMDir "$EarlierFolder"
FunctionEnd

Section
  !insertmacro use_mode
  Call remove_earlier
  ; The folders this setup makes, the game's own first: the uninstaller takes them away again
  ; when they are empty, and never one that was there before. Over an earlier install in the
  ; same folder, the list it made stays.
  StrCpy $0 "$INSTDIR"
  StrCpy $1 0
  ${DoUntil} ${FileExists} "$0\*.*"
    IntOp $1 $1 + 1
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "CreatedFolder$1" "$0"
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

  ; The shortcuts start the game in its own folder.
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\chromafall.exe" "" "$INSTDIR\chromafall.exe" 0
  ${If} $WantDesktop == 1
    CreateShortcut "$DESKTOP\${NAME}.lnk" "$INSTDIR\chromafall.exe" "" "$INSTDIR\chromafall.exe" 0
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "DesktopShortcut" 1
  ${EndIf}

  ${If} $AllUsers == 1
    StrCpy $0 "/AllUsers"
  ${Else}
    StrCpy $0 "/CurrentUser"
  ${EndIf}
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${NAME}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\chromafall.exe",0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" $0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" $0 /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The uninstaller runs from a copy of itself in a folder ~nsuN.tmp of the temporary folder,
; which it cannot take away while it runs there: the empty ones earlier runs left go now.
Function un.remove_earlier_copies
  FindFirst $0 $1 "$TEMP\~nsu*.tmp"
  ${DoWhile} $1 != ""
    ${If} "$TEMP\$1" != $EXEDIR
      RMDir "$TEMP\$1"
    ${EndIf}
    FindNext $0 $1
  ${Loop}
  FindClose $0
FunctionEnd

; The uninstaller's kind of install: /AllUsers or /CurrentUser, as its entry starts it; else
; the kind whose entry names this folder.
Function un.onInit
  SetRegView 64
  Call un.remove_earlier_copies
  StrCpy $AllUsers 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $R1
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
  ${Else}
    ClearErrors
    ${GetOptions} $R0 "/CurrentUser" $R1
    ${If} ${Errors}
      ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
      ${If} $R1 == $INSTDIR
        StrCpy $AllUsers 1
      ${EndIf}
    ${EndIf}
  ${EndIf}
  ${If} $AllUsers == 1
    !insertmacro is_admin $R2
    ${If} $R2 == 0
      MessageBox MB_OK|MB_ICONSTOP "${NAME} was installed for everyone: removing it needs administrator rights. Start the uninstaller with $\"Run as administrator$\"." /SD IDOK
      SetErrorLevel 740  ; ERROR_ELEVATION_REQUIRED
      Quit
    ${EndIf}
  ${EndIf}
  !insertmacro use_mode
FunctionEnd

; Only what the installer put there: a file of the player's own in the folder keeps the folder.
Section "Uninstall"
  Delete "$SMPROGRAMS\${NAME}.lnk"
  ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "DesktopShortcut"
  ${If} $0 == 1
    Delete "$DESKTOP\${NAME}.lnk"
  ${EndIf}
  Delete "$INSTDIR\chromafall.exe"
  Delete "$INSTDIR\ku32.dat"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  StrCpy $1 1
  ${Do}
    ClearErrors
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "CreatedFolder$1"
    ${IfThen} ${Errors} ${|} ${Break} ${|}
    RMDir "$0"
    IntOp $1 $1 + 1
  ${Loop}
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd

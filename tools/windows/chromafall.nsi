; The Windows installer, a wizard: welcome, licence, who to install for, folder, progress, and a
; finish page that offers to start the game and to show its README. For the current user (the
; default, no administrator rights) the game goes to %LOCALAPPDATA%\Programs\Chromafall, its
; shortcut to the user's Start menu and its uninstall entry under HKCU; for everyone it goes to
; Program Files\Chromafall, the common Start menu and HKLM, and the setup asks for administrator
; rights then only. A desktop shortcut is offered. An earlier install of the same kind is
; replaced: over it in its folder, or removed first when another folder is chosen; one of the
; other kind is removed first too: one copy, one entry and one shortcut remain on the machine.
; Nothing is touched while the game runs. The uninstaller takes away exactly what this
; installed, the folders it made included.
; tools/windows/build.sh runs makensis on it with:
;   VERSION     the release, from NEWS (x.y.z)
;   FILES       the folder with chromafall.exe, ku32.dat, README.txt and LICENSE.txt
;   ICON        the game's icon (.ico)
;   COPYRIGHT   the copyright line of LICENSE
;   PUBLISHER   who holds it, as that line names them: the version resources' company too
;   OUTFILE     the setup program to write
;   VERSION_TOOL  tools/windows/uninstaller_version.py, which gives the uninstaller a version
;                 resource of its own
; The command line: /S silent; /CurrentUser (the default) or /AllUsers; /DesktopShortcut;
; /D=FOLDER last on the line and unquoted, as NSIS wants it (a quoted /D="FOLDER" anywhere is
; taken too). The uninstaller takes /S. It finishes from a copy of itself in the temporary
; folder, which it starts and leaves to run (NSIS's way): whoever waits for it waits for that
; copy too (PowerShell's Start-Process -Wait does, README.txt says).
; The exit codes of a run that changed nothing (README.txt names them): 1 cancelled, 2 a step
; failed, 3 the game is running, 4 an install of the other kind cannot be removed, 5 the folder
; cannot be used, 740 administrator rights refused.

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
; The game holds this mutex while it runs (src/sys/os_windows.cpp).
!define RUNNING_MUTEX "Chromafall.Running"
!define EXIT_FAILED 2
!define EXIT_RUNNING 3
!define EXIT_OTHER_KIND 4
!define EXIT_BAD_FOLDER 5
; Each file's path stays within Windows' 259 characters: the folder, a backslash and the longest
; name installed ("chromafall.exe", "uninstall.exe").
!define LONGEST_FOLDER 244

Name "${NAME}"
Caption "${NAME} ${VERSION} Setup"
UninstallCaption "${NAME} ${VERSION} Uninstall"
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
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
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
Var OtherFolder     ; where an install of the other kind lies, else empty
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
; The licence asks nothing of a player: the page reads, and Next goes on.
!define MUI_LICENSEPAGE_TEXT_BOTTOM "The licence lets you play, copy and share the game; there is nothing to accept. Click Next to continue."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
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
  ${If} $AllUsers == 1
    ReadRegStr $OtherFolder HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${Else}
    ReadRegStr $OtherFolder HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${EndIf}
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

; /D=FOLDER or /D="FOLDER" from the whole command line, past the program's own name.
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
  ; A folder that cannot take the game ends the setup before anything is touched.
  ${If} $FolderGiven == 1
    Call folder_problem
    ${If} $R0 == ""
      Call refused_characters_given
    ${EndIf}
    ${If} $R0 != ""
      MessageBox MB_OK|MB_ICONSTOP "The folder $\"$INSTDIR$\" cannot take the game: $R0. Nothing was changed." /SD IDOK
      SetErrorLevel ${EXIT_BAD_FOLDER}
      Quit
    ${EndIf}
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

; Why $INSTDIR cannot take the game, in $R0; empty when it can. A folder is a full path: a
; drive's (C:\Games\Chromafall) or a share's (\\server\share\Chromafall), below its root,
; without a character Windows refuses in a name, and short enough for every file in it.
Function folder_problem
  StrCpy $R0 ""
  StrLen $R1 $INSTDIR
  StrCpy $R2 $INSTDIR 2
  StrCpy $R3 $INSTDIR 2 1
  StrCpy $R4 0  ; where the names start
  ${If} $R2 == "\\"
    ; \\server\share\folder: three names or more, none empty; not \\?\ nor \\.\ (devices).
    StrCpy $R4 2
    StrCpy $R5 0  ; the names so far
    StrCpy $R6 0  ; the length of the name at hand
    ${Do}
      StrCpy $R2 $INSTDIR 1 $R4
      ${If} $R2 == "\"
      ${OrIf} $R2 == ""
        ${If} $R6 == 0
          ${IfThen} $R2 == "" ${|} ${Break} ${|}  ; a trailing backslash
          StrCpy $R5 0  ; an empty name
          ${Break}
        ${EndIf}
        IntOp $R5 $R5 + 1
        StrCpy $R6 0
        ${IfThen} $R2 == "" ${|} ${Break} ${|}
      ${Else}
        IntOp $R6 $R6 + 1
      ${EndIf}
      IntOp $R4 $R4 + 1
    ${Loop}
    StrCpy $R2 $INSTDIR 2 2
    ${If} $R5 < 3
    ${OrIf} $R2 == "?\"
    ${OrIf} $R2 == ".\"
      StrCpy $R0 "it is not a folder on a share; write it as in \\server\share\Chromafall"
      Return
    ${EndIf}
    StrCpy $R4 2
  ${Else}
    ; X:\folder, X a drive's letter.
    StrCpy $R2 $INSTDIR 1
    StrCpy $R5 "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    StrCpy $R6 0
    ${Do}
      StrCpy $R7 $R5 1 $R6
      ${IfThen} $R7 == "" ${|} ${Break} ${|}
      ${IfThen} $R7 == $R2 ${|} ${Break} ${|}  ; either case
      IntOp $R6 $R6 + 1
    ${Loop}
    ${If} $R3 != ":\"
    ${OrIf} $R7 == ""
      StrCpy $R0 "it is not a full path; write the drive too, as in C:\Games\Chromafall"
      Return
    ${EndIf}
    ${If} $R1 <= 3
      StrCpy $R0 "it is a whole drive; name a folder on it, as in C:\Games\Chromafall"
      Return
    ${EndIf}
    StrCpy $R4 3
  ${EndIf}
  ${Do}
    StrCpy $R2 $INSTDIR 1 $R4
    ${IfThen} $R2 == "" ${|} ${Break} ${|}
    ${If} $R2 == ":"
    ${OrIf} $R2 == "*"
    ${OrIf} $R2 == "?"
    ${OrIf} $R2 == '"'
    ${OrIf} $R2 == "<"
    ${OrIf} $R2 == ">"
    ${OrIf} $R2 == "|"
    ${OrIf} $R2 == "/"
      StrCpy $R0 "Windows allows none of : * ? $\" < > | / in a folder's name"
      Return
    ${EndIf}
    IntOp $R4 $R4 + 1
  ${Loop}
  ${If} $R1 > ${LONGEST_FOLDER}
    StrCpy $R0 "its path is longer than ${LONGEST_FOLDER} characters; choose a shorter one, as C:\Games\Chromafall"
  ${EndIf}
FunctionEnd

; NSIS drops from an unquoted /D= the characters it refuses in a name before .onInit (of
; "C:\Games|Chromafall" it makes "C:\GamesChromafall"), and cuts the option off the command line
; Windows keeps in UTF-16; the copy Windows keeps in the code page still has them. $R0 says so.
Function refused_characters_given
  System::Call 'kernel32::GetCommandLineA() m .r0'
  StrLen $1 $0
  ${Do}
    IntOp $1 $1 - 1
    ${IfThen} $1 < 0 ${|} Return ${|}
    StrCpy $2 $0 4 $1
    ${IfThen} $2 == " /D=" ${|} ${Break} ${|}
  ${Loop}
  IntOp $1 $1 + 4
  StrCpy $0 $0 "" $1
  ; A quoted one NSIS left as it was (quoted_folder read it).
  StrCpy $2 $0 1
  ${IfThen} $2 == '"' ${|} Return ${|}
  StrCpy $1 0
  ${Do}
    StrCpy $2 $0 1 $1
    ${IfThen} $2 == "" ${|} ${Break} ${|}
    ${If} $2 == ":"
    ${AndIf} $1 > 1
      StrCpy $2 "*"  ; a colon past the drive's
    ${EndIf}
    ; Not "?": the code page's copy has it for every letter the code page lacks.
    ${If} $2 == "*"
    ${OrIf} $2 == "<"
    ${OrIf} $2 == ">"
    ${OrIf} $2 == "|"
      StrCpy $R0 "Windows allows none of : * ? $\" < > | / in a folder's name"
      Return
    ${EndIf}
    IntOp $1 $1 + 1
  ${Loop}
FunctionEnd

; The folder page's Next takes only a folder that can take the game.
Function .onVerifyInstDir
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  Push $R6
  Push $R7
  Call folder_problem
  StrCpy $0 $R0
  Pop $R7
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
  ${If} $0 != ""
    Abort
  ${EndIf}
FunctionEnd

; Whether the game runs ($R8: 1 when it does): its mutex, and a chromafall.exe in one of the
; folders on the stack (an empty one ends them) that cannot be opened for writing, which a game
; started by another user leaves too.
!macro define_game_running un
Function ${un}game_running
  StrCpy $R8 0
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .R7'
  ${If} $R7 P<> 0
    System::Call 'kernel32::CloseHandle(p R7)'
    StrCpy $R8 1
  ${EndIf}
  ${Do}
    Pop $R7
    ${IfThen} $R7 == "" ${|} ${Break} ${|}
    ${If} ${FileExists} "$R7\chromafall.exe"
      ClearErrors
      FileOpen $R6 "$R7\chromafall.exe" a
      ${If} ${Errors}
        StrCpy $R8 1
      ${Else}
        FileClose $R6
      ${EndIf}
    ${EndIf}
  ${Loop}
FunctionEnd

; Waits, in the wizard, while the game runs: "close it and press Retry"; Cancel, or a silent
; run, ends here with nothing changed.
Function ${un}wait_for_the_game
  ${Do}
    Push ""
    Push $INSTDIR
    !if "${un}" == ""
      Push $EarlierFolder
      Push $OtherFolder
    !endif
    Call ${un}game_running
    ${IfThen} $R8 == 0 ${|} ${Break} ${|}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${NAME} is running: close it and press Retry." /SD IDCANCEL IDRETRY +3
    SetErrorLevel ${EXIT_RUNNING}
    Quit
  ${Loop}
FunctionEnd
!macroend
!insertmacro define_game_running ""
!insertmacro define_game_running "un."

; Removes the install in $R0 with its own uninstaller ($R1: /AllUsers or /CurrentUser), run in
; place and awaited; then, for an uninstaller that leaves itself behind, the uninstaller and the
; folders that install made when they are empty (the entry names how many: the folder and its
; parents). SHCTX is that install's kind.
Function remove_install
  ${IfNot} ${FileExists} "$R0\uninstall.exe"
    ; Its folder is gone: only the entry and the shortcuts are left to take away.
    Delete "$SMPROGRAMS\${NAME}.lnk"
    ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "DesktopShortcut"
    ${If} $0 == 1
      Delete "$DESKTOP\${NAME}.lnk"
    ${EndIf}
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    Return
  ${EndIf}
  StrCpy $R2 0
  ${Do}
    IntOp $R3 $R2 + 1
    ClearErrors
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "CreatedFolder$R3"
    ${IfThen} ${Errors} ${|} ${Break} ${|}
    StrCpy $R2 $R3
  ${Loop}
  ClearErrors
  ExecWait '"$R0\uninstall.exe" /S $R1 _?=$R0' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    MessageBox MB_OK|MB_ICONSTOP "The copy of ${NAME} in $R0 could not be removed (exit code $0)." /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Quit
  ${EndIf}
  Delete "$R0\uninstall.exe"
  StrCpy $R3 $R0
  ${Do}
    RMDir "$R3"
    IntOp $R2 $R2 - 1
    ${IfThen} $R2 <= 0 ${|} ${Break} ${|}
    ${GetParent} "$R3" $R3
  ${Loop}
FunctionEnd

; Removes the earlier install of the same kind when another folder is chosen.
Function remove_earlier
  ${If} $EarlierFolder == ""
  ${OrIf} $EarlierFolder == $INSTDIR
    Return
  ${EndIf}
  SetDetailsPrint textonly
  DetailPrint "Removing the earlier copy of ${NAME} in $EarlierFolder"
  SetDetailsPrint none
  StrCpy $R0 $EarlierFolder
  ${If} $AllUsers == 1
    StrCpy $R1 "/AllUsers"
  ${Else}
    StrCpy $R1 "/CurrentUser"
  ${EndIf}
  Call remove_install
FunctionEnd

; One install per machine: one of the other kind is removed first (the wizard asks). One for
; everyone cannot be removed without administrator rights: the setup then says so and ends
; before anything has changed.
Function remove_other
  ${If} $OtherFolder == ""
    Return
  ${EndIf}
  ${If} $AllUsers == 1
    StrCpy $R1 "/CurrentUser"
    StrCpy $R4 "for you alone"
  ${Else}
    StrCpy $R1 "/AllUsers"
    StrCpy $R4 "for everyone"
    !insertmacro is_admin $R5
    ${If} $R5 == 0
      MessageBox MB_OK|MB_ICONSTOP "${NAME} is installed for everyone in $OtherFolder, and only an administrator can remove that copy. Install for everyone (it replaces that copy), or have it removed first. Nothing was changed." /SD IDOK
      SetErrorLevel ${EXIT_OTHER_KIND}
      Quit
    ${EndIf}
  ${EndIf}
  MessageBox MB_OKCANCEL|MB_ICONINFORMATION "${NAME} is installed $R4 in $OtherFolder. Setup removes that copy first, so that one copy remains. Click OK to go on, or Cancel to change nothing." /SD IDOK IDOK +3
  SetErrorLevel 1
  Quit
  SetDetailsPrint textonly
  DetailPrint "Removing the copy of ${NAME} installed $R4"
  SetDetailsPrint none
  StrCpy $R0 $OtherFolder
  ${If} $AllUsers == 1
    SetShellVarContext current
  ${Else}
    SetShellVarContext all
  ${EndIf}
  Call remove_install
  !insertmacro use_mode
FunctionEnd

; A file's size in bytes, added to $R9.
!macro add_size file
  ClearErrors
  FileOpen $0 "${file}" r
  ${IfNot} ${Errors}
    FileSeek $0 0 END $1
    FileClose $0
    IntOp $R9 $R9 + $1
  ${EndIf}
!macroend

Section
  !insertmacro use_mode
  SetDetailsPrint none
  Call wait_for_the_game
  Call remove_other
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
  SetDetailsPrint textonly
  DetailPrint "Copying the game's files"
  SetDetailsPrint none
  SetOutPath "$INSTDIR"
  File "${FILES}\chromafall.exe"
  File "${FILES}\ku32.dat"
  File "${FILES}\README.txt"
  File "${FILES}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  SetDetailsPrint textonly
  DetailPrint "Adding the shortcuts and the entry in the list of installed apps"
  SetDetailsPrint none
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
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  ; Unquoted, as the list of installed apps reads it.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\chromafall.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" $0'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" $0 /S'
  ; Every file installed, the uninstaller too, in KiB.
  StrCpy $R9 0
  !insertmacro add_size "$INSTDIR\chromafall.exe"
  !insertmacro add_size "$INSTDIR\ku32.dat"
  !insertmacro add_size "$INSTDIR\README.txt"
  !insertmacro add_size "$INSTDIR\LICENSE.txt"
  !insertmacro add_size "$INSTDIR\uninstall.exe"
  IntOp $R9 $R9 + 1023
  IntOp $R9 $R9 / 1024
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $R9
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
; Nothing goes while the game runs.
Section "Uninstall"
  SetDetailsPrint none
  Call un.wait_for_the_game
  SetDetailsPrint textonly
  DetailPrint "Removing the game's files, its shortcuts and its entry"
  SetDetailsPrint none
  Delete "$SMPROGRAMS\${NAME}.lnk"
  ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "DesktopShortcut"
  ${If} $0 == 1
    Delete "$DESKTOP\${NAME}.lnk"
  ${EndIf}
  Delete "$INSTDIR\chromafall.exe"
  Delete "$INSTDIR\ku32.dat"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"  ; run in place (_?=), it stays: whoever ran it takes it away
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

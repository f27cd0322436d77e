; The Windows installer: a per-user installation (no administrator rights), so that the folder of
; the program stays writable and its configuration file stays beside it.
; makensis -DVERSION=1.0 -DSTAGE=<folder with the program> -DOUTFILE=<setup.exe> -DICON=<.ico>
;     kestaro.nsi
; A 64-bit installer for a 64-bit program (it runs where the program runs).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define NAME "Kestaro"
!define SHORTCUT "Kestaro - طلبات الشهادات المدرسية"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestaro"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WordFunc.nsh"
!include "WinVer.nsh"
!include "MUI2.nsh"

Name "${SHORTCUT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kestaro"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

Var WasRunning
Var OtherFolder

; One installation per user: the uninstall entry, the Start-menu shortcut and the start at login
; are one each, so a second installation in another folder would take them from the first.
; OtherFolder is the folder of an installation whose program is there and is not the one in
; $INSTDIR (compared as the same file, whatever letter case or short name names it); else empty.
Function FindOtherInstallation
    ReadRegStr $OtherFolder HKCU "${UNINSTALL_KEY}" "InstallLocation"
    StrCmp $OtherFolder "" done
    IfFileExists "$OtherFolder\kestaro-zelvan.exe" 0 none
    GetFullPathName /SHORT $0 "$OtherFolder\kestaro-zelvan.exe"
    GetFullPathName /SHORT $1 "$INSTDIR\kestaro-zelvan.exe"
    StrCmp $0 $1 none done
    none:
        StrCpy $OtherFolder ""
    done:
FunctionEnd

!define OTHER_INSTALLATION "برنامج Kestaro مثبَّت من قبل في المجلد:$\r$\n$OtherFolder$\r$\n$\r$\nولا يُثبَّت في مجلد ثانٍ. لتحديثه اختر ذلك المجلد نفسه، أو أزِل ذلك التثبيت أولاً."

; The folder page keeps the user on it with the reason; the silent installer ends with exit
; code 4 and nothing changed.
Function CheckFolderPage
    Call FindOtherInstallation
    StrCmp $OtherFolder "" +3
        MessageBox MB_ICONEXCLAMATION|MB_OK|MB_RIGHT|MB_RTLREADING "${OTHER_INSTALLATION}"
        Abort
FunctionEnd

; The program lives in the tray all day, so an upgrade or an uninstall usually finds it running,
; and Windows writes no file of a running program. The copy in the installation folder is asked
; to end (as its tray menu's exit item would) and its files are waited for; where they stay
; taken, nothing is changed: a message says why (none under /S) and the exit code is 2.
!macro EndRunningCopy PREFIX
Function ${PREFIX}EndRunningCopy
    StrCpy $WasRunning 0
    IfFileExists "$INSTDIR\kestaro-zelvan.exe" 0 done
    nsExec::Exec '"$INSTDIR\kestaro-zelvan.exe" --quit'
    Pop $0
    StrCmp $0 3 0 +2
        StrCpy $WasRunning 1
    StrCpy $1 0
    try:
        ClearErrors
        FileOpen $2 "$INSTDIR\kestaro-zelvan.exe" a
        IfErrors 0 free
        IntOp $1 $1 + 1
        IntCmp $1 20 busy
        Sleep 500
        Goto try
    free:
        FileClose $2
        Goto done
    busy:
        MessageBox MB_ICONSTOP|MB_OK|MB_RIGHT|MB_RTLREADING "برنامج Kestaro ما زال يعمل ولم يمكن إغلاقه، فلم يُغيَّر شيء. أغلقه من قائمة أيقونته بجانب الساعة («خروج») ثم أعد المحاولة." /SD IDOK
        SetErrorLevel 2
        Quit
    done:
FunctionEnd
!macroend
!insertmacro EndRunningCopy ""
!insertmacro EndRunningCopy "un."

; Every file of the installation (but the settings, which nothing here writes) must be free to
; be replaced or removed before anything is: another program may hold one open (an editor, a
; backup, an antivirus scan). Where one is held, nothing is changed, the program runs again if it
; was running, a message names the file (none under /S) and the exit code is 2.
Var HeldFile
!macro EnsureFilesFree PREFIX
Function ${PREFIX}CheckFileFree
    StrCmp $R9 "$INSTDIR\kestaro-zelvan.ini" free
    StrCmp $R9 $EXEPATH free  ; the uninstaller, running in place
    ClearErrors
    FileOpen $0 $R9 a
    IfErrors held
    FileClose $0
    free:
    Push "go on"
    Return
    held:
    StrCpy $HeldFile $R9
    Push StopLocate
FunctionEnd
Function ${PREFIX}EnsureFilesFree
    StrCpy $HeldFile ""
    IfFileExists "$INSTDIR\*.*" 0 done
    ${Locate} "$INSTDIR" "/L=F /M=*.*" ${PREFIX}CheckFileFree
    StrCmp $HeldFile "" done
    StrCmp $WasRunning 1 0 +2
        Exec '"$INSTDIR\kestaro-zelvan.exe"'
    MessageBox MB_ICONSTOP|MB_OK|MB_RIGHT|MB_RTLREADING "يستعمل برنامج آخر هذا الملف، فلم يُغيَّر شيء:$\r$\n$HeldFile$\r$\nأغلق البرنامج الذي يستعمله ثم أعد المحاولة." /SD IDOK
    SetErrorLevel 2
    Quit
    done:
FunctionEnd
!macroend
!insertmacro EnsureFilesFree ""
!insertmacro EnsureFilesFree "un."

; The pages in Arabic, right to left, with the program's icon; the last one offers to start it.
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\kestaro-zelvan.exe"
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE CheckFolderPage
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Arabic"

; The installer's own version, shown in its file's properties.
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=${LANG_ARABIC} "ProductName" "${NAME}"
VIAddVersionKey /LANG=${LANG_ARABIC} "CompanyName" "${NAME}"
VIAddVersionKey /LANG=${LANG_ARABIC} "FileDescription" "${NAME} ${VERSION} setup"
VIAddVersionKey /LANG=${LANG_ARABIC} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ARABIC} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ARABIC} "LegalCopyright" "MIT licence, the Kestaro developers"
VIAddVersionKey /LANG=1033 "ProductName" "${NAME}"
VIAddVersionKey /LANG=1033 "CompanyName" "${NAME}"
VIAddVersionKey /LANG=1033 "FileDescription" "${NAME} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "MIT licence, the Kestaro developers"

; Qt 6 runs on Windows 10 and 11 only: an older Windows is told so before anything is copied.
Function .onInit
    ${IfNot} ${AtLeastWin10}
        MessageBox MB_ICONSTOP|MB_OK|MB_RIGHT|MB_RTLREADING "يتطلب هذا البرنامج Windows 10 أو Windows 11، ولا يعمل على هذا الإصدار من Windows؛ لم يُثبَّت شيء." /SD IDOK
        SetErrorLevel 3
        Quit
    ${EndIf}
FunctionEnd

Section "Kestaro"
    Call FindOtherInstallation
    StrCmp $OtherFolder "" +4
        MessageBox MB_ICONSTOP|MB_OK|MB_RIGHT|MB_RTLREADING "${OTHER_INSTALLATION} لم يُثبَّت شيء." /SD IDOK
        SetErrorLevel 4
        Quit
    Call EndRunningCopy
    Call EnsureFilesFree
    SetOutPath "$INSTDIR"
    ; An upgrade writes over the program's files; the configuration file is not among them. A
    ; file that could not be written is a failure, never reported as success.
    ClearErrors
    File /r "${STAGE}\*.*"
    IfErrors 0 +4
        MessageBox MB_ICONSTOP|MB_OK|MB_RIGHT|MB_RTLREADING "تعذرت كتابة ملفات البرنامج في $INSTDIR." /SD IDOK
        SetErrorLevel 2
        Quit
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortCut "$SMPROGRAMS\${SHORTCUT}.lnk" "$INSTDIR\kestaro-zelvan.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${SHORTCUT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kestaro-zelvan.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    ; Run in place (_?=), the uninstaller does the work itself and its exit code tells how it
    ; went; without it Windows' copy of NSIS hands the work to a copy in the temporary folder
    ; and reports 0 at once.
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" \
        '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; The size shown in the installed programs' list, in KB.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
    ; /AUTOSTART, for rolling the program out to many PCs: this user's start at login names
    ; this copy, as ticking the box in the settings does.
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/AUTOSTART" $1
    IfErrors +2
        WriteRegStr HKCU "${RUN_KEY}" "KestaroZelvan" '"$INSTDIR\kestaro-zelvan.exe"'
    ; A copy that ran before the upgrade runs again on the new files.
    StrCmp $WasRunning 1 0 +2
        Exec '"$INSTDIR\kestaro-zelvan.exe"'
SectionEnd

; Whether $0, a Run value, starts this copy: its path (quoted, or up to its first blank) names
; the same file as $INSTDIR's program, in whatever spelling (an 8.3 name, another letter case).
; $1 is 1 when it does.
Function un.RunValueIsThisCopy
    StrCpy $1 0
    StrCpy $2 $0 1
    ${If} $2 == '"'
        StrCpy $3 $0 "" 1
        ${WordFind} $3 '"' "+1" $4
    ${Else}
        ${WordFind} $0 " " "+1" $4
    ${EndIf}
    IfFileExists $4 0 done
    GetFullPathName /SHORT $5 $4
    GetFullPathName /SHORT $6 "$INSTDIR\kestaro-zelvan.exe"
    StrCmp $5 $6 0 done
    StrCpy $1 1
    done:
FunctionEnd

; Removes the program and its start at login, and keeps what the user saved: the configuration
; file beside the program, and with it the folder.
Section "Uninstall"
    Call un.EndRunningCopy
    Call un.EnsureFilesFree
    ; Only this copy's start at login: another copy (a portable one) may be the one started.
    ReadRegStr $0 HKCU "${RUN_KEY}" "KestaroZelvan"
    Call un.RunValueIsThisCopy
    StrCmp $1 1 0 +2
        DeleteRegValue HKCU "${RUN_KEY}" "KestaroZelvan"
    Delete "$INSTDIR\*.exe"
    Delete "$INSTDIR\*.dll"
    Delete "$INSTDIR\qt.conf"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY.txt"
    RMDir /r "$INSTDIR\licenses"
    RMDir /r "$INSTDIR\platforms"
    RMDir /r "$INSTDIR\styles"
    RMDir /r "$INSTDIR\translations"
    ; A program file another program holds is a failure: the entry stays, to try again.
    IfFileExists "$INSTDIR\kestaro-zelvan.exe" 0 +4
        MessageBox MB_ICONSTOP|MB_OK|MB_RIGHT|MB_RTLREADING "تعذر حذف ملفات البرنامج من $INSTDIR؛ أغلق ما يستعملها ثم أعد المحاولة." /SD IDOK
        SetErrorLevel 2
        Quit
    ; The entry and the shortcut are the installation's the entry names: one of an earlier
    ; version may have been taken over by a second installation, whose they then are.
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == ""
    ${OrIf} $0 == $INSTDIR
        Delete "$SMPROGRAMS\${SHORTCUT}.lnk"
        DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ${EndIf}
    RMDir "$INSTDIR"
    ; Run in place, the uninstaller cannot delete its own file while it runs: the system's shell
    ; does, two seconds after this one has ended, and the folder with it where nothing else is
    ; left in it; nothing stays behind in the temporary folder.
    ${If} $EXEDIR == $INSTDIR
        ExecShell "" "$SYSDIR\cmd.exe" '/c ping -n 3 127.0.0.1 > nul & del /f /q "$INSTDIR\uninstall.exe" & rmdir "$INSTDIR"' SW_HIDE
    ${EndIf}
SectionEnd

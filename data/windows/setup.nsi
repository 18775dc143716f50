; The Windows setup of Briefwart: installs one program folder for the current user (the default, no
; administrator needed) or for all users, registers the vavurevadedoda:// link scheme for the same users,
; adds a Start-menu entry and, when asked, a start at login, and lists itself among the installed apps.
; Its uninstaller removes exactly what the setup wrote and keeps the settings: config.ini with the
; accounts (beside the programs where the user may write there) and %APPDATA%\Briefwart.
;
; Built by tools/windows-setup.sh, which defines:
;   BRIEFWART_VERSION  the project's version, as "2.0"
;   BRIEFWART_FILES    an include file with the macros BriefwartInstallFiles and BriefwartRemoveFiles,
;                      made from the program folder
;   BRIEFWART_ICON     the program's icon (.ico)
;   BRIEFWART_OUTFILE  the setup program to write
;
; Switches: /S silent; /AllUsers or /CurrentUser the scope (all users needs administrator rights);
; /Autostart the start at login in a silent install; /D=<folder> the program folder (last, unquoted).
; The uninstaller: /S silent.

Unicode true
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include x64.nsh

!define PRODUCT "Briefwart"
!define PUBLISHER "Das Briefwart-Team"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Briefwart"
!define SCHEME_KEY "Software\Classes\vavurevadedoda"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define UNINSTALLER "Deinstallieren.exe"

Name "${PRODUCT} ${BRIEFWART_VERSION}"
OutFile "${BRIEFWART_OUTFILE}"
BrandingText "${PRODUCT} ${BRIEFWART_VERSION}"
InstallDir "$LOCALAPPDATA\Programs\Briefwart"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${BRIEFWART_VERSION}.0.0"
VIAddVersionKey /LANG=1031 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1031 "ProductVersion" "${BRIEFWART_VERSION}"
VIAddVersionKey /LANG=1031 "FileVersion" "${BRIEFWART_VERSION}"
VIAddVersionKey /LANG=1031 "FileDescription" "Installation von ${PRODUCT}"
VIAddVersionKey /LANG=1031 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1031 "LegalCopyright" "Copyright © 2026 ${PUBLISHER}"

!define MUI_ICON "${BRIEFWART_ICON}"
!define MUI_UNICON "${BRIEFWART_ICON}"
!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

; "all" or "current": whose programs, Start menu, link scheme and uninstall entry.
Var Scope
Var ScopeCurrent
Var ScopeAll

!define MUI_FINISHPAGE_RUN "$INSTDIR\Briefwart.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Briefwart jetzt starten"

!insertmacro MUI_PAGE_WELCOME
Page custom ScopePage ScopePageLeave
!define MUI_PAGE_CUSTOMFUNCTION_PRE DirectoryPre
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishShow
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "German"

!include "${BRIEFWART_FILES}"

; --- Shared by the setup and the uninstaller ------------------------------------------------------------

; Sets the scope: "all" puts the Start-menu entry, the link scheme and the uninstall entry under the
; machine's keys and folders, "current" under the user's.
!macro UseScope UN
Function ${UN}UseScope
    ${If} $Scope == "all"
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
FunctionEnd
!macroend
!insertmacro UseScope ""
!insertmacro UseScope "un."

; Whether this process has administrator rights: $0 is 1 or 0.
!macro IsAdmin UN
Function ${UN}IsAdmin
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 == "Admin"
        StrCpy $0 1
    ${Else}
        StrCpy $0 0
    ${EndIf}
FunctionEnd
!macroend
!insertmacro IsAdmin ""
!insertmacro IsAdmin "un."

; Ends every Briefwart.exe that runs from $INSTDIR, after saying so (OK goes on, Cancel stops the setup);
; a silent run ends them without asking. Briefwart saves nothing at its end and replaces config.ini whole,
; so ending it loses no setting. A Briefwart of another folder goes on running.
!macro EndBriefwart UN
Function ${UN}EndBriefwart
    Push $0
    Push $1
    Push $2
    Push $3
    Push $4
    Push $5
    Push $6
    Push $7
    StrCpy $7 0 ; asked already
    ; TH32CS_SNAPPROCESS; PROCESSENTRY32W is 568 bytes, its process id at 8 and its exe name at 44.
    System::Call 'kernel32::CreateToolhelp32Snapshot(i 2, i 0) p .r0'
    ${If} $0 P<> -1
        System::Alloc 568
        Pop $1
        System::Call '*$1(i 568)'
        System::Call 'kernel32::Process32FirstW(p r0, p r1) i .r2'
        ${DoWhile} $2 <> 0
            System::Call '*$1(i, i, i .r3, i, l, i, i, i, i, i, &w260 .r4)'
            ${If} $4 == "Briefwart.exe"
                ; PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE
                System::Call 'kernel32::OpenProcess(i 0x101001, i 0, i r3) p .r5'
                ${If} $5 P<> 0
                    StrCpy $6 1024
                    System::Call 'kernel32::QueryFullProcessImageNameW(p r5, i 0, w .r4, *i r6) i .r6'
                    ${If} $6 <> 0
                    ${AndIf} $4 == "$INSTDIR\Briefwart.exe"
                        ${If} $7 = 0
                            StrCpy $7 1
                            MessageBox MB_OKCANCEL|MB_ICONINFORMATION \
                                "Briefwart läuft und wird jetzt beendet." /SD IDOK IDOK +2
                            StrCpy $7 2
                        ${EndIf}
                        ${If} $7 = 2
                            System::Call 'kernel32::CloseHandle(p r5)'
                            ${Break}
                        ${EndIf}
                        System::Call 'kernel32::TerminateProcess(p r5, i 0)'
                        System::Call 'kernel32::WaitForSingleObject(p r5, i 10000)'
                    ${EndIf}
                    System::Call 'kernel32::CloseHandle(p r5)'
                ${EndIf}
            ${EndIf}
            System::Call 'kernel32::Process32NextW(p r0, p r1) i .r2'
        ${Loop}
        System::Free $1
        System::Call 'kernel32::CloseHandle(p r0)'
    ${EndIf}
    ${If} $7 = 2
        Quit
    ${EndIf}
    Pop $7
    Pop $6
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd
!macroend
!insertmacro EndBriefwart ""
!insertmacro EndBriefwart "un."

; Explorer and the browsers read the associations again.
!macro Announce
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
!macroend

; --- The setup -------------------------------------------------------------------------------------------

Function ScopePage
    ; Over an installed version the scope is that one's.
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $2 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $1 != ""
    ${OrIf} $2 != ""
        Abort
    ${EndIf}
    !insertmacro MUI_HEADER_TEXT "Benutzer auswählen" "Wählen Sie, für wen Briefwart installiert wird."
    nsDialogs::Create 1018
    Pop $0
    ${NSD_CreateLabel} 0 0 100% 36u "Nur für Sie installiert, braucht Briefwart keine Administratorrechte, und \
        seine Einstellungen liegen im Programmordner. Für alle Benutzer installiert, liegt Briefwart unter \
        „Programme“, und jeder Benutzer hat seine Einstellungen in seinem eigenen Profil (%APPDATA%\Briefwart)."
    Pop $0
    ${NSD_CreateRadioButton} 10u 44u -10u 12u "Nur für mich (empfohlen)"
    Pop $ScopeCurrent
    ${NSD_CreateRadioButton} 10u 60u -10u 12u "Für alle Benutzer dieses Computers (Administratorrechte nötig)"
    Pop $ScopeAll
    Call IsAdmin
    ${If} $0 = 0
        EnableWindow $ScopeAll 0
    ${EndIf}
    ${If} $Scope == "all"
        ${NSD_Check} $ScopeAll
    ${Else}
        ${NSD_Check} $ScopeCurrent
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function ScopePageLeave
    ${NSD_GetState} $ScopeAll $0
    ${If} $0 = ${BST_CHECKED}
        ${If} $Scope != "all"
            StrCpy $INSTDIR "$PROGRAMFILES64\Briefwart"
        ${EndIf}
        StrCpy $Scope "all"
    ${Else}
        ${If} $Scope != "current"
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs\Briefwart"
        ${EndIf}
        StrCpy $Scope "current"
    ${EndIf}
    Call UseScope
FunctionEnd

Function FinishShow
    ; A setup for all users runs as administrator, and so would a Briefwart started from here: with the
    ; right to write into Program Files it would keep its settings there. Each user starts it instead.
    ${If} $Scope == "all"
        SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
        ShowWindow $mui.FinishPage.Run ${SW_HIDE}
    ${EndIf}
FunctionEnd

Function DirectoryPre
    ; An installed version keeps its folder, where its settings are.
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $2 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $1 != ""
    ${OrIf} $2 != ""
        Abort
    ${EndIf}
FunctionEnd

Section "Briefwart" SecProgram
    SectionIn RO
    Call EndBriefwart
    ; An installed version goes first, by its own uninstaller, which keeps the settings; so no file of
    ; it that this version lacks stays behind.
    ${If} ${FileExists} "$INSTDIR\${UNINSTALLER}"
        ExecWait '"$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR'
        Delete "$INSTDIR\${UNINSTALLER}"
    ${EndIf}

    !insertmacro BriefwartInstallFiles
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    CreateShortCut "$SMPROGRAMS\Briefwart.lnk" "$INSTDIR\Briefwart.exe" "" "$INSTDIR\Briefwart.exe" 0 \
        SW_SHOWNORMAL "" "Zeigt an, wie viele neue E-Mails Ihre Accounts haben"

    ; The link scheme, as LinkwartSetup registers it, for the users of this installation.
    WriteRegStr SHCTX "${SCHEME_KEY}" "" "URL:vavurevadedoda"
    WriteRegStr SHCTX "${SCHEME_KEY}" "URL Protocol" ""
    WriteRegStr SHCTX "${SCHEME_KEY}\shell\open\command" "" '"$INSTDIR\Linkwart.exe" "%1"'
    !insertmacro Announce

    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${BRIEFWART_VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\Briefwart.exe",0'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section /o "Beim Anmelden an Windows starten (im Infobereich)" SecAutostart
    ; The user's own start at login, also in an installation for all users.
    WriteRegStr HKCU "${RUN_KEY}" "Briefwart" '"$INSTDIR\Briefwart.exe" /tray'
SectionEnd

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_OK|MB_ICONSTOP "Briefwart braucht ein 64-Bit-Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    StrCpy $Scope "current"
    ; A folder given with /D stays whatever else is found.
    StrCpy $9 $INSTDIR
    ; An installed Briefwart keeps its scope and its folder: a new version goes over the old one.
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $2 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $2 != ""
        StrCpy $INSTDIR $2
    ${ElseIf} $1 != ""
        StrCpy $Scope "all"
        StrCpy $INSTDIR $1
    ${EndIf}
    ${GetParameters} $3
    ClearErrors
    ${GetOptions} $3 "/AllUsers" $4
    ${IfNot} ${Errors}
        StrCpy $Scope "all"
        ${If} $1 != ""
            StrCpy $INSTDIR $1
        ${Else}
            StrCpy $INSTDIR "$PROGRAMFILES64\Briefwart"
        ${EndIf}
    ${EndIf}
    ClearErrors
    ${GetOptions} $3 "/CurrentUser" $4
    ${IfNot} ${Errors}
        StrCpy $Scope "current"
        ${If} $2 != ""
            StrCpy $INSTDIR $2
        ${Else}
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs\Briefwart"
        ${EndIf}
    ${EndIf}
    ${If} $9 != "$LOCALAPPDATA\Programs\Briefwart"
        StrCpy $INSTDIR $9
    ${EndIf}
    ${If} $Scope == "all"
        Call IsAdmin
        ${If} $0 = 0
            MessageBox MB_OK|MB_ICONSTOP "Für alle Benutzer installiert nur ein Administrator. Starten Sie die \
                Installation mit „Als Administrator ausführen“ oder installieren Sie Briefwart nur für sich." /SD IDOK
            SetErrorLevel 740
            Quit
        ${EndIf}
    ${EndIf}
    Call UseScope
    ; The start at login stays as it was over an installed version; a new installation has it off unless
    ; asked for.
    ReadRegStr $5 HKCU "${RUN_KEY}" "Briefwart"
    ClearErrors
    ${GetOptions} $3 "/Autostart" $4
    ${IfNot} ${Errors}
    ${OrIf} $5 == '"$INSTDIR\Briefwart.exe" /tray'
        !insertmacro SelectSection ${SecAutostart}
    ${EndIf}
FunctionEnd

; --- The uninstaller -------------------------------------------------------------------------------------

Function un.onInit
    SetRegView 64
    ; The scope is the one whose uninstall entry names this folder.
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $1 == $INSTDIR
        StrCpy $Scope "all"
        Call un.IsAdmin
        ${If} $0 = 0
            MessageBox MB_OK|MB_ICONSTOP "Briefwart ist für alle Benutzer installiert; nur ein Administrator \
                kann es entfernen." /SD IDOK
            SetErrorLevel 740
            Quit
        ${EndIf}
    ${Else}
        StrCpy $Scope "current"
    ${EndIf}
    Call un.UseScope
FunctionEnd

Section "Uninstall"
    Call un.EndBriefwart
    !insertmacro BriefwartRemoveFiles
    Delete "$INSTDIR\${UNINSTALLER}"
    ; The folder stays when it holds the settings (config.ini and its lock file) or anything else of the
    ; user's.
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\Briefwart.lnk"

    ReadRegStr $0 SHCTX "${SCHEME_KEY}\shell\open\command" ""
    ${If} $0 == '"$INSTDIR\Linkwart.exe" "%1"'
        DeleteRegKey SHCTX "${SCHEME_KEY}"
        !insertmacro Announce
    ${EndIf}
    ; The start at login and the uninstall entry go only while they name this folder's program.
    ReadRegStr $0 HKCU "${RUN_KEY}" "Briefwart"
    ${If} $0 == '"$INSTDIR\Briefwart.exe" /tray'
        DeleteRegValue HKCU "${RUN_KEY}" "Briefwart"
    ${EndIf}
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ${EndIf}
SectionEnd

; The 穗衡 installer: per user (no administrator rights), 64-bit, Unicode.
; makensis -DVERSION=1.0.0 -DSTAGE=<folder> -DOUTFILE=<installer.exe> installer.nsi
; Paths are taken from the folder of this script; STAGE (absolute) holds suiheng.exe, suiheng-cli.exe, resources\ and 示例账本\.
; Silent use: installer /S [/D=folder]; uninstall.exe /S [/PURGE] (/PURGE also removes the
; user's logs and caches, which are kept otherwise).

Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef STAGE
  !error "STAGE is not defined"
!endif
!ifndef OUTFILE
  !define OUTFILE "穗衡-安装-${VERSION}.exe"
!endif

!define PRODUCT "穗衡"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define RUNTIME_KEY "SOFTWARE\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION} 安装"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "FileDescription" "${PRODUCT} 安装程序"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "LegalCopyright" "${PRODUCT}"

!define MUI_ICON "suiheng.ico"
!define MUI_UNICON "suiheng.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\suiheng.exe"
!define MUI_FINISHPAGE_RUN_TEXT "现在打开 ${PRODUCT}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${PRODUCT} 需要 64 位的 Windows 10 或 11。" /SD IDOK
    Abort
  ${EndIf}
  SetShellVarContext current
FunctionEnd

Section "${PRODUCT}" SecMain
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${STAGE}/suiheng.exe"
  File "${STAGE}/suiheng-cli.exe"
  SetOutPath "$INSTDIR\resources"
  File /r "${STAGE}/resources/*.*"
  SetOutPath "$INSTDIR\示例账本"
  File /r "${STAGE}/示例账本/*.*"
  SetOutPath "$INSTDIR"

  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\suiheng.exe" "" "$INSTDIR\suiheng.exe" 0
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\suiheng.exe" "" "$INSTDIR\suiheng.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\suiheng.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; The window needs the WebView2 runtime (part of Windows 11, and of Windows 10 kept up to date).
; Without it the program says what to install at start; saying it here already saves a step.
Function .onInstSuccess
  SetRegView 32
  ReadRegStr $0 HKLM "${RUNTIME_KEY}" "EBWebView"
  ${If} $0 == ""
    ReadRegStr $0 HKCU "${RUNTIME_KEY}" "EBWebView"
  ${EndIf}
  SetRegView lastused
  ${If} $0 == ""
    MessageBox MB_ICONINFORMATION "这台电脑还没有装 WebView2 运行时，${PRODUCT} 的窗口需要它。$\r$\n$\r$\n请到微软官网搜索「WebView2 Runtime」，下载安装「常青版引导程序」，再打开 ${PRODUCT}。" /SD IDOK
  ${EndIf}
FunctionEnd

Section "un.${PRODUCT}" UnSecMain
  SectionIn RO
  SetShellVarContext current
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  Delete "$INSTDIR\suiheng.exe"
  Delete "$INSTDIR\suiheng-cli.exe"
  RMDir /r "$INSTDIR\resources"
  RMDir /r "$INSTDIR\示例账本"
  Delete "$INSTDIR\uninstall.exe"
  ; Only an empty folder goes: anything the user put there stays.
  RMDir "$INSTDIR"
  ; The web view's cache is rebuilt at the next start; it is not the user's data.
  RMDir /r "$LOCALAPPDATA\${PRODUCT}\WebView2"
  RMDir "$LOCALAPPDATA\${PRODUCT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

Section /o "un.同时删除我的日志和缓存" UnSecData
  SetShellVarContext current
  RMDir /r "$APPDATA\${PRODUCT}"
  RMDir /r "$LOCALAPPDATA\${PRODUCT}"
  RMDir /r "$TEMP\${PRODUCT}"
SectionEnd

LangString DESC_UnSecData ${LANG_SIMPCHINESE} "删除诊断日志（$APPDATA\${PRODUCT}）和临时文件。不勾选时保留，重新安装后照旧可用。"
!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${UnSecData} $(DESC_UnSecData)
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

Function un.onInit
  SetShellVarContext current
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PURGE" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${UnSecData}
  ${EndIf}
FunctionEnd

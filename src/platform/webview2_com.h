/*
 * Hand-declared COM surface for hosting a WebView2 browser in a Windows window. It covers the
 * completion and event handler interfaces the program implements itself (IUnknown plus one Invoke)
 * and the environment, controller, view, settings and event-argument interfaces the runtime
 * implements. It also holds their interface identifiers and the registry, folder and export names
 * that go with find_runtime and CreateEnvironmentFn. The types chain together: an
 * environment-completed handler receives the environment, whose CreateCoreWebView2Controller
 * answers through a controller-completed handler, and the controller's get_CoreWebView2 yields the
 * view that takes settings, navigation, injected scripts and web messages. Each event registration
 * fills an EventRegistrationToken that its matching remove method takes back.
 */
#pragma once
// The part of the WebView2 COM interface this program uses, declared by hand (no SDK is available
// to the build). A COM call goes through its vtable slot, so a missing or misplaced method shifts
// every later one and crashes at run time instead of failing to compile: each interface below
// lists every method up to the last slot used, in order, with its slot number. Methods not called
// here keep their place under a placeholder name with a generic signature; their arguments are
// never passed, so only the position matters. Slots count IUnknown's three methods as 0-2.

#include <windows.h>
#include <eventtoken.h>
#include <unknwn.h>

#include <string>

namespace suiheng::platform::wv2 {

// The stable ("evergreen") runtime's entry in the updater's client list, and where its engine sits
// inside the runtime folder.
inline constexpr const wchar_t* RUNTIME_CLIENT_KEY =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// This name is also the first component of ENGINE_RELATIVE_PATH, so the engine sits in this folder
// under an x64 subfolder.
inline constexpr const wchar_t* RUNTIME_FOLDER_VALUE = L"EBWebView";
inline constexpr const wchar_t* ENGINE_RELATIVE_PATH = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";
// A narrow string, since exported symbol names in a Windows DLL are byte strings; the function it
// names is meant to be called through the CreateEnvironmentFn type below, and nothing checks that
// the signature matches.
inline constexpr const char* ENGINE_CREATE_EXPORT = "CreateWebViewEnvironmentWithOptionsInternal";
// Fits the int runtime-type parameter of CreateEnvironmentFn.
inline constexpr int RUNTIME_TYPE_INSTALLED = 0;

// Forward declarations let the handler interfaces, declared first, take pointers to runtime
// interfaces whose full layouts come later in the file.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;

// Placeholder for a slot this program never calls.
#define SUIHENG_WV2_UNUSED(name) virtual HRESULT STDMETHODCALLTYPE name() = 0

// ---- handlers the program implements: IUnknown, then Invoke at slot 3 ----

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    // Called by the runtime when environment creation ends; result reports success or failure and
    // should be checked before environment is used.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Environment* environment) = 0;  // 3
};

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    // Delivers the controller for a CreateCoreWebView2Controller call; as with the environment,
    // result decides whether controller may be used.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, ICoreWebView2Controller* controller) = 0;  // 3
};

struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
    // Raised for each message the page posts; sender is the view and args give the message as JSON
    // or as a string.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2WebMessageReceivedEventArgs* args) = 0;  // 3
};

struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
    // Raised when a navigation ends; args report through get_IsSuccess whether the page loaded.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NavigationCompletedEventArgs* args) = 0;  // 3
};

struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
    // result_json carries the script's value as JSON text.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, LPCWSTR result_json) = 0;  // 3
};

struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
    // id names the added script; it would be passed to RemoveScriptToExecuteOnDocumentCreated,
    // which this file keeps only as a placeholder.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT result, LPCWSTR id) = 0;  // 3
};

// ---- interfaces the runtime implements ----

struct ICoreWebView2Environment : IUnknown {
    // Creation is asynchronous: the controller, hosted in parent, arrives later through handler's
    // Invoke rather than as a return value.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;  // 3
};

struct ICoreWebView2Controller : IUnknown {
    // The four visibility and bounds accessors sit right after IUnknown; bounds are in the parent
    // window's client coordinates.
    virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) = 0;       // 3
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) = 0;        // 4
    virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;           // 5
    // RECT by value, not by pointer, matching the runtime's slot; changing it to a pointer would
    // still compile but pass the wrong argument.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;            // 6
    SUIHENG_WV2_UNUSED(get_ZoomFactor);                                      // 7
    SUIHENG_WV2_UNUSED(put_ZoomFactor);                                      // 8
    SUIHENG_WV2_UNUSED(add_ZoomFactorChanged);                               // 9
    SUIHENG_WV2_UNUSED(remove_ZoomFactorChanged);                            // 10
    SUIHENG_WV2_UNUSED(SetBoundsAndZoomFactor);                              // 11
    SUIHENG_WV2_UNUSED(MoveFocus);                                           // 12
    SUIHENG_WV2_UNUSED(add_MoveFocusRequested);                              // 13
    SUIHENG_WV2_UNUSED(remove_MoveFocusRequested);                           // 14
    SUIHENG_WV2_UNUSED(add_GotFocus);                                        // 15
    SUIHENG_WV2_UNUSED(remove_GotFocus);                                     // 16
    SUIHENG_WV2_UNUSED(add_LostFocus);                                       // 17
    SUIHENG_WV2_UNUSED(remove_LostFocus);                                    // 18
    SUIHENG_WV2_UNUSED(add_AcceleratorKeyPressed);                           // 19
    SUIHENG_WV2_UNUSED(remove_AcceleratorKeyPressed);                        // 20
    SUIHENG_WV2_UNUSED(get_ParentWindow);                                    // 21
    SUIHENG_WV2_UNUSED(put_ParentWindow);                                    // 22
    // Slot 23 follows the sixteen placeholders from 7 to 22; miscounting them would send this call
    // and the two after it to the wrong methods.
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;  // 23
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;                              // 24
    // Yields the view itself, from which settings, navigation and messaging are reached.
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** webview) = 0;  // 25
};

struct ICoreWebView2 : IUnknown {
    // Settings come first in the view's table; the settings object is a separate interface with
    // its own slots.
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;  // 3
    SUIHENG_WV2_UNUSED(get_Source);                                                       // 4
    // Starts loading uri; its outcome arrives through the navigation-completed event registered at
    // slot 15.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;                          // 5
    SUIHENG_WV2_UNUSED(NavigateToString);                                                 // 6
    SUIHENG_WV2_UNUSED(add_NavigationStarting);                                           // 7
    SUIHENG_WV2_UNUSED(remove_NavigationStarting);                                        // 8
    SUIHENG_WV2_UNUSED(add_ContentLoading);                                               // 9
    SUIHENG_WV2_UNUSED(remove_ContentLoading);                                            // 10
    SUIHENG_WV2_UNUSED(add_SourceChanged);                                                // 11
    SUIHENG_WV2_UNUSED(remove_SourceChanged);                                             // 12
    SUIHENG_WV2_UNUSED(add_HistoryChanged);                                               // 13
    SUIHENG_WV2_UNUSED(remove_HistoryChanged);                                            // 14
    // Fills token, which remove_NavigationCompleted at slot 16 takes to unregister the handler.
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler* handler,
                                                              EventRegistrationToken* token) = 0;  // 15
    virtual HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken token) = 0;  // 16
    SUIHENG_WV2_UNUSED(add_FrameNavigationStarting);                                      // 17
    SUIHENG_WV2_UNUSED(remove_FrameNavigationStarting);                                   // 18
    SUIHENG_WV2_UNUSED(add_FrameNavigationCompleted);                                     // 19
    SUIHENG_WV2_UNUSED(remove_FrameNavigationCompleted);                                  // 20
    SUIHENG_WV2_UNUSED(add_ScriptDialogOpening);                                          // 21
    SUIHENG_WV2_UNUSED(remove_ScriptDialogOpening);                                       // 22
    SUIHENG_WV2_UNUSED(add_PermissionRequested);                                          // 23
    SUIHENG_WV2_UNUSED(remove_PermissionRequested);                                       // 24
    SUIHENG_WV2_UNUSED(add_ProcessFailed);                                                // 25
    SUIHENG_WV2_UNUSED(remove_ProcessFailed);                                             // 26
    // Registers script to run in every new document before the page's own scripts; the id of the
    // registration comes back through handler.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;  // 27
    SUIHENG_WV2_UNUSED(RemoveScriptToExecuteOnDocumentCreated);                           // 28
    // Runs script in the current document and reports its JSON result through handler.
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script,
                                                    ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;  // 29
    SUIHENG_WV2_UNUSED(CapturePreview);                                                   // 30
    SUIHENG_WV2_UNUSED(Reload);                                                           // 31
    // Sends json to the page as a message event; the text must be valid JSON.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) = 0;             // 32
    SUIHENG_WV2_UNUSED(PostWebMessageAsString);                                           // 33
    // Registration for page-to-host messages; put_IsWebMessageEnabled in the settings controls
    // whether they arrive at all.
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;  // 34
    virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;  // 35
};

// Getters and setters alternate, each getter a placeholder, so every setter used sits at an even
// slot from 4 to 14.
struct ICoreWebView2Settings : IUnknown {
    SUIHENG_WV2_UNUSED(get_IsScriptEnabled);                                      // 3
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL enabled) = 0;      // 4
    SUIHENG_WV2_UNUSED(get_IsWebMessageEnabled);                                  // 5
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL enabled) = 0;  // 6
    SUIHENG_WV2_UNUSED(get_AreDefaultScriptDialogsEnabled);                       // 7
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL enabled) = 0;  // 8
    SUIHENG_WV2_UNUSED(get_IsStatusBarEnabled);                                   // 9
    virtual HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL enabled) = 0;   // 10
    SUIHENG_WV2_UNUSED(get_AreDevToolsEnabled);                                   // 11
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) = 0;   // 12
    SUIHENG_WV2_UNUSED(get_AreDefaultContextMenusEnabled);                        // 13
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;  // 14
};

struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    // Each string out-parameter is allocated by the runtime and is the caller's to free with
    // CoTaskMemFree.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;                  // 3
    virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) = 0;          // 4
    // Fails rather than returning text when the message was not posted as a string.
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) = 0;      // 5
};

struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
    // success is false when the navigation failed or was cancelled.
    virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) = 0;  // 3
};

#undef SUIHENG_WV2_UNUSED

// The engine's export that creates an environment (what the SDK's loader calls in turn):
// (check for a running instance, runtime type, user data folder, options, completion handler).
using CreateEnvironmentFn = HRESULT(STDMETHODCALLTYPE*)(bool, int, PCWSTR, IUnknown*,
                                                        ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// The engine of the runtime installed on this machine (the updater's registration, machine-wide
// first, then the user's), or empty with the reason in `error`: none registered, or registered
// but its engine file missing.
std::wstring find_runtime(std::string& error);

// ---- interface identifiers ----

inline constexpr IID IID_ICoreWebView2Environment = {
    0xB96D755E, 0x0319, 0x4E92, {0xA2, 0x96, 0x23, 0x43, 0x6F, 0x46, 0xA1, 0xFC}};
// Each IID names one interface above for QueryInterface; the last six name the handler interfaces
// this program implements rather than the runtime.
inline constexpr IID IID_ICoreWebView2Controller = {
    0x4D00C0D1, 0x9434, 0x4EB6, {0x80, 0x78, 0x86, 0x97, 0xA5, 0x60, 0x33, 0x4F}};
inline constexpr IID IID_ICoreWebView2 = {
    0x76ECEACB, 0x0462, 0x4D94, {0xAC, 0x83, 0x42, 0x3A, 0x67, 0x93, 0x77, 0x5E}};
inline constexpr IID IID_ICoreWebView2Settings = {
    0xE562E4F0, 0xD7FA, 0x43AC, {0x8D, 0x71, 0xC0, 0x51, 0x50, 0x49, 0x9F, 0x00}};
inline constexpr IID IID_ICoreWebView2WebMessageReceivedEventArgs = {
    0x0F99A40C, 0xE962, 0x4207, {0x9E, 0x92, 0xE3, 0xD5, 0x42, 0xEF, 0xF8, 0x49}};
inline constexpr IID IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler = {
    0x4E8A3389, 0xC9D8, 0x4BD2, {0xB6, 0xB5, 0x12, 0x4F, 0xEE, 0x6C, 0xC1, 0x4D}};
inline constexpr IID IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler = {
    0x6C4819F3, 0xC9B7, 0x4260, {0x81, 0x27, 0xC9, 0xF5, 0xBD, 0xE7, 0xF6, 0x8C}};
inline constexpr IID IID_ICoreWebView2WebMessageReceivedEventHandler = {
    0x57213F19, 0x00E6, 0x49FA, {0x8E, 0x07, 0x89, 0x8E, 0xA0, 0x1E, 0xCB, 0xD2}};
inline constexpr IID IID_ICoreWebView2NavigationCompletedEventHandler = {
    0xD33A35BF, 0x1C49, 0x4F98, {0x93, 0xAB, 0x00, 0x6E, 0x05, 0x33, 0xFE, 0x1C}};
inline constexpr IID IID_ICoreWebView2ExecuteScriptCompletedHandler = {
    0x49511172, 0xCC67, 0x4BCA, {0x99, 0x23, 0x13, 0x7F, 0x12, 0xF4, 0xC4, 0xCC}};
inline constexpr IID IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler = {
    0xB99369F3, 0x9B11, 0x47B5, {0xBC, 0x6F, 0x8E, 0x78, 0x95, 0xFC, 0xEA, 0x17}};

}  // namespace suiheng::platform::wv2

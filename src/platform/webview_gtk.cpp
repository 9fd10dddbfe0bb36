// The window on Linux: GTK3 + WebKitGTK 4.1.
//
// Threading: every GTK/WebKit call happens on the GUI (main) thread. Members called from other
// threads post a closure with g_main_context_invoke_full and return (or wait on a promise when they
// need an answer, as the dialogs do). The bridge itself (page script, dispatch of calls) is shared
// with the other backends (bridge.cpp).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <future>
#include <mutex>

#include "platform/bridge.h"
#include "platform/webview.h"

namespace suiheng::platform {
namespace {

// The same name is the signal detail, the registered handler and the page's postMessage path in
// the constructor; all three must agree or page messages never reach on_message.
constexpr const char* HANDLER_NAME = "deskhost";
// The application name WebKit's WebDriver must ask for as browserName.
constexpr const char* AUTOMATION_NAME = "suiheng";

// Guards g_open_provider, which set_open_dialog_provider writes from one thread while open_dialog
// reads it from a caller's thread.
std::mutex g_provider_mutex;
std::function<std::optional<std::vector<std::string>>()> g_open_provider;

// Runs `fn` on the GUI thread (at once when already there).
void on_main(std::function<void()> fn) {
    // The closure may run later on the GUI thread, so it is moved to the heap; the destroy notify
    // frees it after its single run, or if the source is dropped without running.
    auto* heap = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Posted closures capture shared_from_this so the window outlives them, which means an instance
// must already be owned by a shared_ptr, as create_window ensures, before any member posts work.
// GTK and WebKit signals get a raw this instead.
class WebViewWindow final : public Window, public std::enable_shared_from_this<WebViewWindow> {
public:
    WebViewWindow(const WindowOptions& opt, HostOperations ops) : ops_(std::move(ops)), on_first_load_(opt.on_first_load) {
        WebKitWebContext* ctx = webkit_web_context_get_default();
        if (opt.automation) {
            webkit_web_context_set_automation_allowed(ctx, TRUE);
            g_signal_connect(ctx, "automation-started", G_CALLBACK(on_automation_started), this);
        }
        // Connecting the detailed signal before registering the handler means the handler is
        // listening as soon as the page can post.
        WebKitUserContentManager* ucm = webkit_user_content_manager_new();
        g_signal_connect(ucm, (std::string("script-message-received::") + HANDLER_NAME).c_str(),
                         G_CALLBACK(on_message), this);
        webkit_user_content_manager_register_script_message_handler(ucm, HANDLER_NAME);
        std::string js = bridge_script(ops_, std::string("window.webkit.messageHandlers.") + HANDLER_NAME + ".postMessage");
        // Injected into the top frame only, at document start, so the bridge object exists before
        // any page script of each top-level document runs.
        WebKitUserScript* us = webkit_user_script_new(js.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(ucm, us);
        // The content manager keeps its own reference to the script, so this one is released at
        // once; the same holds for ucm after the view takes it.
        webkit_user_script_unref(us);

        view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm,
                                             "is-controlled-by-automation", opt.automation ? TRUE : FALSE, nullptr));
        g_object_unref(ucm);
        g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
        // Connected only when a callback was given; on_load_changed then clears it after the first
        // finished load.
        if (on_first_load_) {
            g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
        }

        window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(window_), opt.title.c_str());
        // A 1366×768 laptop has less room than the preferred size: fit the monitor's work area.
        int area_w = 0;
        int area_h = 0;
        if (GdkDisplay* display = gdk_display_get_default()) {
            // The primary monitor can be null, so the first monitor stands in; with no monitor at
            // all both areas stay 0 and fit_to_work_area keeps the preferred size.
            GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
            if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
                monitor = gdk_display_get_monitor(display, 0);
            }
            if (monitor != nullptr) {
                GdkRectangle area{};
                gdk_monitor_get_workarea(monitor, &area);
                area_w = area.width;
                area_h = area.height;
            }
        }
        // For a work area of 1366×728 and the default options: width min(1220, 1326) = 1220,
        // height min(820, 688) = 688, and minimum height min(660, 688) = 660.
        const WindowSize size = fit_to_work_area(opt.width, opt.height, opt.min_width, opt.min_height, area_w, area_h);
        gtk_window_set_default_size(GTK_WINDOW(window_), size.width, size.height);
        gtk_widget_set_size_request(window_, size.min_width, size.min_height);
        gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
        g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
        // Start the page load before showing: WebKit spawns its processes meanwhile.
        webkit_web_view_load_uri(view_, opt.url.c_str());
        gtk_widget_show_all(window_);
    }

    ~WebViewWindow() override = default;

    // A test provider, when set, answers instead of the dialog; it runs with the mutex held, so
    // set_open_dialog_provider waits until it returns.
    std::optional<std::vector<std::string>> open_dialog(bool multiple, const std::vector<FileFilter>& filters) override {
        {
            std::lock_guard lock(g_provider_mutex);
            if (g_open_provider) {
                return g_open_provider();
            }
        }
        // The promise is shared between the posted closure, which answers early when the window is
        // gone, and the response handler; the caller's future waits for whichever sets it.
        auto done = std::make_shared<std::promise<std::optional<std::vector<std::string>>>>();
        auto answer = done->get_future();
        auto self = shared_from_this();
        on_main([self, done, multiple, filters] {
            if (self->window_ == nullptr) {
                done->set_value(std::nullopt);
                return;
            }
            GtkFileChooserNative* dlg = gtk_file_chooser_native_new(
                nullptr, GTK_WINDOW(self->window_), GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
            gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dlg), multiple);
            add_filters(GTK_FILE_CHOOSER(dlg), filters);
            // A heap copy of the shared pointer rides along as signal data; its destroy notify
            // deletes it when the handler is disconnected, which happens as the dialog is
            // finalised.
            auto* holder = new std::shared_ptr<std::promise<std::optional<std::vector<std::string>>>>(done);
            g_signal_connect_data(
                dlg, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                    auto& p = *static_cast<std::shared_ptr<std::promise<std::optional<std::vector<std::string>>>>*>(data);
                    std::optional<std::vector<std::string>> chosen;
                    if (response == GTK_RESPONSE_ACCEPT) {
                        chosen.emplace();
                        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                        for (GSList* f = files; f != nullptr; f = f->next) {
                            chosen->emplace_back(static_cast<char*>(f->data));
                            g_free(f->data);
                        }
                        g_slist_free(files);
                    }
                    p->set_value(std::move(chosen));
                    // Drops the reference from gtk_file_chooser_native_new once the answer is set.
                    g_object_unref(d);
                }),
                holder, [](gpointer data, GClosure*) {
                    delete static_cast<std::shared_ptr<std::promise<std::optional<std::vector<std::string>>>>*>(data);
                },
                GConnectFlags(0));
            gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dlg), TRUE);
            gtk_native_dialog_show(GTK_NATIVE_DIALOG(dlg));
        });
        // Blocks until the dialog answers. On the GUI thread on_main would run the closure at
        // once, but the response needs the main loop this wait holds up, so the call would never
        // return.
        auto chosen = answer.get();
        // An accepted dialog with no file chosen is reported as a cancel.
        if (chosen && chosen->empty()) {
            return std::nullopt;
        }
        return chosen;
    }

    std::optional<std::string> save_dialog(const std::string& suggested, const FileFilter& filter) override {
        auto done = std::make_shared<std::promise<std::optional<std::string>>>();
        auto answer = done->get_future();
        auto self = shared_from_this();
        on_main([self, done, suggested, filter] {
            if (self->window_ == nullptr) {
                done->set_value(std::nullopt);
                return;
            }
            GtkFileChooserNative* dlg = gtk_file_chooser_native_new(
                nullptr, GTK_WINDOW(self->window_), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
            // GTK itself asks before replacing an existing file, so the chosen path may already
            // exist on disk.
            gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dlg), TRUE);
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dlg), suggested.c_str());
            add_filters(GTK_FILE_CHOOSER(dlg), {filter});
            auto* holder = new std::shared_ptr<std::promise<std::optional<std::string>>>(done);
            g_signal_connect_data(
                dlg, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                    auto& p = *static_cast<std::shared_ptr<std::promise<std::optional<std::string>>>*>(data);
                    std::optional<std::string> chosen;
                    if (response == GTK_RESPONSE_ACCEPT) {
                        // A null file name, as for a location without a local path, leaves the
                        // answer as nullopt.
                        if (char* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                            chosen = f;
                            g_free(f);
                        }
                    }
                    p->set_value(std::move(chosen));
                    g_object_unref(d);
                }),
                holder, [](gpointer data, GClosure*) {
                    delete static_cast<std::shared_ptr<std::promise<std::optional<std::string>>>*>(data);
                },
                GConnectFlags(0));
            gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dlg), TRUE);
            gtk_native_dialog_show(GTK_NATIVE_DIALOG(dlg));
        });
        return answer.get();
    }

    // The script's length is passed explicitly and no callback is given, so the result is
    // discarded; after the window is destroyed view_ is null and the script is dropped.
    void run_script(const std::string& script) override {
        auto self = shared_from_this();
        on_main([self, script] {
            if (self->view_ != nullptr) {
                webkit_web_view_evaluate_javascript(self->view_, script.c_str(), static_cast<gssize>(script.size()),
                                                    nullptr, nullptr, nullptr, nullptr, nullptr);
            }
        });
    }

    void load_url(const std::string& url) override {
        auto self = shared_from_this();
        on_main([self, url] {
            if (self->view_ != nullptr) {
                webkit_web_view_load_uri(self->view_, url.c_str());
            }
        });
    }

    void present() override {
        auto self = shared_from_this();
        on_main([self] {
            if (self->window_ != nullptr) {
                gtk_window_deiconify(GTK_WINDOW(self->window_));
                gtk_window_present(GTK_WINDOW(self->window_));
            }
        });
    }

    void destroy() override {
        auto self = shared_from_this();
        on_main([self] {
            if (self->window_ != nullptr) {
                // Destroying the window fires on_destroy, which clears the pointers and stops the
                // main loop, so run returns.
                gtk_widget_destroy(self->window_);
            }
        });
    }

    // True once on_destroy has run; run uses it to avoid entering a loop that nothing would quit.
    bool closed() const { return window_ == nullptr; }

private:
    static void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
        for (const auto& f : filters) {
            GtkFileFilter* ff = gtk_file_filter_new();
            gtk_file_filter_set_name(ff, f.label.c_str());
            for (const auto& pat : f.patterns) {
                // GTK globs treat "*.*" as needing a dot in the name, so both catch-all forms
                // become "*".
                if (pat == "*.*" || pat == "*") {
                    gtk_file_filter_add_pattern(ff, "*");
                    continue;
                }
                // GTK matches patterns case-sensitively; Windows-made files often end in .XLS.
                gtk_file_filter_add_pattern(ff, pat.c_str());
                // Each other pattern is also added in upper case when that differs: "*.xls" adds
                // "*.xls" and "*.XLS", while "*.Xls" adds "*.Xls" and "*.XLS" but not "*.xls".
                std::string upper = pat;
                for (char& c : upper) {
                    c = static_cast<char>(g_ascii_toupper(c));
                }
                if (upper != pat) {
                    gtk_file_filter_add_pattern(ff, upper.c_str());
                }
            }
            // The chooser takes ownership of the newly created filter, so it is not unreferenced
            // here.
            gtk_file_chooser_add_filter(chooser, ff);
        }
    }

    // A message from the page: {id, method, params}. The operation runs on a bridge thread.
    static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
        auto* self = static_cast<WebViewWindow*>(data);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!jsc_value_is_string(value)) {
            return;
        }
        char* text = jsc_value_to_string(value);
        std::string message = text;
        g_free(text);
        // Replies come back later from a bridge thread, so only a weak reference is captured; once
        // the window is gone the reply script is dropped.
        std::weak_ptr<WebViewWindow> weak = self->weak_from_this();
        dispatch_message(message, self->ops_, [weak](const std::string& script) {
            if (auto window = weak.lock()) {
                window->run_script(script);
            }
        });
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<WebViewWindow*>(data);
        if (event == WEBKIT_LOAD_FINISHED && self->on_first_load_) {
            // Moved out and then cleared explicitly, since a moved-from std::function is left in
            // an unspecified state; later finished loads, such as those from load_url, then do
            // nothing.
            auto fn = std::move(self->on_first_load_);
            self->on_first_load_ = nullptr;
            fn();
        }
    }

    static void on_destroy(GtkWidget*, gpointer data) {
        auto* self = static_cast<WebViewWindow*>(data);
        // Clearing both pointers makes closures still queued for this window skip their work;
        // quitting the main loop lets run return.
        self->window_ = nullptr;
        self->view_ = nullptr;
        gtk_main_quit();
    }

    // WebDriver closes its window by closing the view.
    static void on_view_close(WebKitWebView*, gpointer data) {
        auto* self = static_cast<WebViewWindow*>(data);
        if (self->window_ != nullptr) {
            gtk_widget_destroy(self->window_);
        }
    }

    // Naming the application lets a WebDriver session that asks for AUTOMATION_NAME as browserName
    // attach; data is the window's this, passed on to on_create_web_view.
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, AUTOMATION_NAME);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
    }

    // The session drives the one existing view rather than a new window.
    static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
        return static_cast<WebViewWindow*>(data)->view_;
    }

    HostOperations ops_;
    std::function<void()> on_first_load_;
    GtkWidget* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
};

}  // namespace

bool init_gui(int& argc, char**& argv, std::string& error) {
    // gtk_init_check returns false instead of exiting the process when no display can be opened,
    // so the caller can report error.
    if (!gtk_init_check(&argc, &argv)) {
        error = "无法连接图形界面（DISPLAY 未设置或不可用）";
        return false;
    }
    return true;
}

std::shared_ptr<Window> create_window(const WindowOptions& options, HostOperations operations) {
    // Created through make_shared, which shared_from_this in the members requires.
    return std::make_shared<WebViewWindow>(options, std::move(operations));
}

void run(Window& window) {
    // Skips the loop when the window was already destroyed, since gtk_main_quit has then already
    // run and a new loop would never be told to stop.
    if (!static_cast<WebViewWindow&>(window).closed()) {
        gtk_main();
    }
}

void set_open_dialog_provider(std::function<std::optional<std::vector<std::string>>()> provider) {
    std::lock_guard lock(g_provider_mutex);
    // Takes the same lock as open_dialog, so it waits for a running provider call to finish.
    g_open_provider = std::move(provider);
}

}  // namespace suiheng::platform

#include <gtk/gtk.h>

#include "platform/message_box.h"

namespace suiheng::platform {

bool show_error_box(const std::string& title, const std::string& text) {
    // Safe to call again after an earlier successful init; fails without a display.
    if (!gtk_init_check(nullptr, nullptr)) {
        return false;
    }
    GtkWidget* dlg = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s",
                                            text.c_str());
    gtk_window_set_title(GTK_WINDOW(dlg), title.c_str());
    gtk_window_set_keep_above(GTK_WINDOW(dlg), TRUE);
    gtk_dialog_run(GTK_DIALOG(dlg));
    gtk_widget_destroy(dlg);
    while (gtk_events_pending()) {
        gtk_main_iteration();
    }
    return true;
}

}  // namespace suiheng::platform

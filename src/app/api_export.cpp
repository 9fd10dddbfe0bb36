// Table export and feature requests: host operations offered to page script.

#include "app/app_webview.h"

namespace suiheng::app {

void Api::add_export_operations(platform::HostOperations& ops) { (void)ops; }

}  // namespace suiheng::app

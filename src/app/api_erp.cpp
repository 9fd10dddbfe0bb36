// The ERP connection wizard: host operations offered to page script.

#include "app/app_webview.h"

namespace suiheng::app {

void Api::add_erp_operations(platform::HostOperations& ops) { (void)ops; }

}  // namespace suiheng::app

// One line of the control server's wire, as a local client sends it: either a request (a string
// method, an id, params that are an object unless the client sent something else) or the error
// text that closes the connection. Requests for the interface's own methods then go to an app
// object over a small document; those that write files or run engine commands are left out.
// A dialog the request opened or set is read back as every OK step built so far reads one.

#include <cstdint>
#include <string>
#include <string_view>

#include "control_server.h"
#include "ui/control.h"
#include "ui/dialogs/document.h"
#include "ui/dialogs/footnotes.h"
#include "fuzz/check.h"

namespace fuzz_control {

using brivane::fuzz::check;

namespace {

bool dispatched(std::string_view method) {
    for (std::string_view m : {"ui.inspect", "ui.resize", "ui.set", "ui.tool.list", "ui.tool.select", "ui.key",
                               "ui.text", "ui.move", "ui.click", "ui.drag", "ui.pointer", "ui.scroll", "ui.focus",
                               "ui.screenshot", "ui.dialog.open", "ui.dialog.set", "ui.dialog.cancel"})
        if (method == m) return true;
    return false;
}

brivane::ui::BrivaneApp& app() {
    static brivane::ui::BrivaneApp* a = [] {
        auto* made = new brivane::ui::BrivaneApp(brivane::engine::Session());
        (void)made->run("file.new", brivane::json::Value::object());
        return made;
    }();
    return *a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    std::string method;
    const auto request = quendrel::read_request(line, method);
    if (!request) {
        check(request.error().ends_with("closing the connection"), "an error that does not close", line);
        return 0;
    }
    check(!request->second.is_null() || line.find("\"params\"") != std::string_view::npos,
          "absent params not given as {}", line);
    if (!dispatched(method)) return 0;
    auto& a = app();
    const auto outcome = brivane::ui::control::handle(a, method, request->second);
    if (const auto* reply = std::get_if<brivane::json::Value>(&outcome)) {
        check(reply->is_object() && reply->contains("ok") && (*reply)["ok"].is_boolean(), "a reply without ok", line);
        check((*reply)["ok"] == true || (*reply)["error"].is_string(), "a failure without its text", line);
    }
    if (const auto& dialog = a.ui_state.open_dialog) {
        for (const brivane::json::Value& args : {brivane::ui::dialogs::new_document_args(*dialog, "Untitled"),
                                                 brivane::ui::dialogs::document_setup_args(*dialog),
                                                 brivane::ui::dialogs::footnote_args(*dialog)})
            check(args.is_object(), "arguments that are not an object", line);
    }
    a.input_queue.clear();
    return 0;
}

}  // namespace fuzz_control

// One line of the control server's wire, as a local client sends it: either a request (a string
// method, an id, params that are an object unless the client sent something else) or the error
// text that closes the connection.

#include <cstdint>
#include <string>
#include <string_view>

#include "control_server.h"
#include "fuzz/check.h"

using brivane::fuzz::check;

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
    return 0;
}

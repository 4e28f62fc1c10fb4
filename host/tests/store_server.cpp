// Serves the embedded interface store over HTTP on loopback, answering every
// path exactly as the app's own origin does (same bytes, content types and
// headers), so a browser window can be timed on the very files the app shows.
//
// usage: store_server <port>     (prints "listening=<port>" once it accepts)

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "config.hpp"
#include "policy.hpp"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    auto config = duskfern::build_config(duskfern::embedded_files());
    if (!config) {
        std::fprintf(stderr, "%s\n", config.error().c_str());
        return 1;
    }
    const duskfern::store& files = config->interface_store;
    httplib::Server server;
    server.Get(".*", [&files](const httplib::Request& request, httplib::Response& response) {
        const duskfern::served_file& file = files.resolve(request.path);
        response.set_header("Content-Security-Policy", std::string(duskfern::content_security_policy));
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Cache-Control", "no-store");
        response.set_content(file.bytes, std::string(file.content_type));
    });
    const int port = std::atoi(argv[1]);
    if (!server.bind_to_port("127.0.0.1", port)) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("listening=%d\n", port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}

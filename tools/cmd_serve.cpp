// zephctl serve: the channel server on one port until SIGINT or SIGTERM.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/numbers.h"
#include "platform/processes/console.h"
#include "tools/command.h"
#include "tools/server/access_log.h"
#include "tools/server/channel_server.h"

namespace zephctl {
namespace {

// Full usage text, stored in the command table entry at the end of this file and printed for
// zephctl serve --help. The option names here must match the TakeOption calls in RunServe.
const char kServeHelp[] =
    "usage: zephctl serve --root DIR --db FILE.sqlite|postgresql://... [--listen HOST:PORT]\n"
    "                     [--key PRIVATE.pem] [--faults FILE] [--port-file FILE]\n"
    "                     [--base-url URL] [--access-log FILE] [--threads N] [--public]\n"
    "                     [--tls-cert CERT.pem --tls-key KEY.pem]\n"
    "\n"
    "Serves a channel folder to the installer: its files (HEAD, Range), the\n"
    "configuration documents and partner offer list signed on the fly, the city\n"
    "services and the telemetry endpoint, whose records go to an SQLite file or\n"
    "a PostgreSQL database that several serve processes may share.\n"
    "\n"
    "  --root DIR          the channel folder (see docs/channel-server.md)\n"
    "  --db STORE          telemetry store: an SQLite file, created when missing,\n"
    "                      or postgresql://USER@HOST/DB (tables made on first start)\n"
    "  --listen HOST:PORT  default 127.0.0.1:0; port 0 picks a free port\n"
    "  --key PRIVATE.pem   signs plain XML documents; without it only already\n"
    "                      encoded documents can be served\n"
    "  --faults FILE       fault rules (delay, stall, status, no length, wrong\n"
    "                      length, ignored Range, reset, trickle, redirect) per path\n"
    "  --port-file FILE    writes the chosen port there once listening\n"
    "  --base-url URL      what \"{server}\" in documents becomes (default\n"
    "                      http://HOST:PORT of the listener)\n"
    "  --access-log FILE   appends the access log there (default: standard output)\n"
    "  --threads N         connections served at the same time (default 128)\n"
    "  --public            allow a listen address that is not loopback\n"
    "  --tls-cert FILE     serve HTTPS with this certificate chain (PEM) ...\n"
    "  --tls-key FILE      ... and its private key (PEM); both or neither\n"
    "\n"
    "Prints \"listening on HOST:PORT\" when ready; stops cleanly on SIGINT or SIGTERM.\n";

// Written beside and renamed, so that a reader never sees half a number.
bool WritePortFile(const std::string& path, int port, std::string& error) {
    // The temporary file sits beside the target, so the rename stays within one folder and
    // replaces any older port file in one step.
    const std::string temp = path + ".tmp";
    {
        // The inner scope closes the stream before the rename.
        std::ofstream out(temp, std::ios::trunc);
        out << port << "\n";
        // A stream that failed to open is already in a failed state, so this one check covers both
        // opening and writing.
        if (!out.flush()) {
            error = "cannot write " + temp;
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        error = "cannot write " + path + ": " + ec.message();
        return false;
    }
    return true;
}

// Reads the options, checks them, starts the server and announces it, then polls for a stop signal
// and shuts down. Returns 0 after a clean stop and 1 through Fail on any error.
int RunServe(const Args& input) {
    // A working copy, because TakeOption and TakeFlag remove what they read and the leftovers are
    // checked afterwards.
    Args args = input;
    zeph::server::ServerOptions options;
    std::string listen = "127.0.0.1:0";
    std::string portFile, accessLogPath, threads;
    TakeOption(args, "--root", options.root);
    TakeOption(args, "--db", options.db);
    TakeOption(args, "--listen", listen);
    TakeOption(args, "--key", options.keyPath);
    TakeOption(args, "--faults", options.faultsPath);
    TakeOption(args, "--port-file", portFile);
    TakeOption(args, "--base-url", options.baseUrl);
    TakeOption(args, "--access-log", accessLogPath);
    TakeOption(args, "--threads", threads);
    TakeOption(args, "--tls-cert", options.tlsCert);
    TakeOption(args, "--tls-key", options.tlsKey);
    options.allowPublic = TakeFlag(args, "--public");
    std::string error;
    // Unknown options are reported before stray plain arguments.
    if (!NoOptionsLeft(args, error)) {
        return Fail(error);
    }
    if (!args.empty()) {
        return Fail("unexpected argument '" + args.front() + "' (zephctl serve --help)");
    }
    if (options.root.empty() || options.db.empty()) {
        return Fail("serve needs --root DIR and --db STORE (zephctl serve --help)");
    }
    if (!zeph::server::SplitHostPort(listen, options.listenHost, options.port)) {
        return Fail("--listen wants HOST:PORT, not '" + listen + "'");
    }
    // Without --threads the ServerOptions default stands. Text that ParseDecimal rejects becomes
    // 0, so it meets the same range error as 0 or 5000.
    if (!threads.empty()) {
        const auto number = zeph::ParseDecimal(threads, 4);
        options.threads = number ? static_cast<int>(*number) : 0;
        if (options.threads < 1 || options.threads > 4096) {
            return Fail("--threads wants a number from 1 to 4096");
        }
    }

    // An empty path means standard output, as the help text says.
    auto accessLog = zeph::server::AccessLogFile::Open(accessLogPath, error);
    if (!accessLog) {
        return Fail(error);
    }
    // The lambda holds a plain pointer. The server is declared after accessLog, so it is destroyed
    // first, and the log outlives every call.
    options.accessLog = [log = accessLog.get()](const std::string& line) { log->Write(line); };

    zeph::server::ChannelServer server(options);
    if (!server.Start(error)) {
        return Fail(error);
    }
    // Stop signals are caught only once the server runs, and before the ready line is printed, so
    // a signal sent on seeing that line ends the wait loop.
    zeph::platform::CatchStopRequests();
    std::printf("listening on %s\n", server.HostPort().c_str());
    // Flushed because a process reading this output through a pipe waits for the line, and block
    // buffering would hold it back.
    std::fflush(stdout);
    // Written after Start so that, with port 0, the file holds the port actually bound. On failure
    // the running server is stopped before returning.
    if (!portFile.empty() && !WritePortFile(portFile, server.Port(), error)) {
        server.Stop();
        return Fail(error);
    }
    // StopRequest stays 0 until a signal is caught, then returns its number. Polling every 50 ms
    // bounds how long shutdown waits to begin.
    while (zeph::platform::StopRequest() == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The access log may share standard output: its lines come first.
    accessLog->Flush();
    std::printf("stopping (signal %d)\n", zeph::platform::StopRequest());
    std::fflush(stdout);
    // Lines logged while the server stops are pushed out by the second Flush.
    server.Stop();
    accessLog->Flush();
    std::printf("stopped\n");
    return 0;
}

}  // namespace

// Registers the command under the name serve, through the static initialiser that the macro
// defines.
ZEPH_COMMAND("serve", "the channel server (files, signed documents, city, telemetry)", RunServe,
             kServeHelp);

}  // namespace zephctl

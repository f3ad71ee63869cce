// iploc-service: a small HTTPS location service for local use, demos and tests.
// Answers GET /json?ip=ADDRESS on 127.0.0.1 (see docs/service.md).
#include "geodata/data_location.h"
#include "geodata/geo_database.h"
#include "geodata/range_file.h"
#include "location_service/answer.h"
#include "location_service/certificate.h"
#include "location_service/data_dir.h"
#include "location_service/https_server.h"
#include "stop_signals/stop_signals.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <signal.h>
#include <sstream>

namespace iploc {
namespace {

// Holds the command-line values. Durations are in seconds as doubles and are converted by
// ToServerOptions. Defaults here are the ones shown in --help.
struct Options {
    int port = 8443;
    std::string bindAddress = "127.0.0.1";
    std::vector<std::string> databaseFiles;
    std::string rangeFile;
    std::string dataDir;
    std::string portFile;
    double headerTimeout = 10;
    double bodyTimeout = 10;
    double keepAliveTimeout = 5;
    std::size_t maxConnections = 1024;
    // 0 means one thread per core, and an idleExit of 0 means never stop for idleness, according
    // to the option help below.
    unsigned threads = 0;
    double idleExit = 600;
    bool verbose = false;
};

// Returns 1 so that callers can end with `return Fail(...)` and main passes the value on as the
// exit status.
int Fail(const std::string& message) {
    std::cerr << "iploc-service: " << message << "\n";
    return 1;
}

// Blocked before any thread starts, so that only the stop watch receives them.
void PrepareSignals() {
    // Serve calls this before loading data or creating the server, so threads started later
    // inherit the blocked stop signals.
    BlockStopSignals();
    // A client that drops its connection must not end the service.
    signal(SIGPIPE, SIG_IGN);
}

// Written whole under a temporary name and renamed, so a reader never sees half a number.
bool WritePortFile(const std::string& path, int port) {
    // The temporary file sits beside the target, so the rename stays within one directory.
    // std::filesystem::rename replaces an existing port file.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << port << "\n";
        // A failed write shows up at flush, so the temporary file is never renamed into place.
        if (!out.flush()) return false;
    }
    std::error_code ec;
    // The error_code overload reports failure without throwing.
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

// The databases to ask, in order: those named with --db; with neither --db nor --ranges, the
// installed ones.
std::vector<std::filesystem::path> DatabaseFiles(const Options& options) {
    // With --ranges and no --db this list is empty, so only the overlay is asked.
    if (options.databaseFiles.empty() && options.rangeFile.empty()) return DefaultDatabaseFiles();
    return {options.databaseFiles.begin(), options.databaseFiles.end()};
}

// Any failure sets `error` from the loader that failed and returns before the assignment, leaving
// `locator` unchanged.
bool LoadLocator(const Options& options, Locator& locator, std::string& error) {
    AddressRanges overlay;
    if (!options.rangeFile.empty()) {
        auto ranges = LoadRangeFile(options.rangeFile, error);
        if (!ranges) return false;
        overlay = std::move(*ranges);
    }
    std::vector<std::unique_ptr<GeoReader>> databases;
    for (const auto& path : DatabaseFiles(options)) {
        auto reader = OpenGeoDatabase(path, error);
        // The first database that cannot be opened ends the whole load.
        if (!reader) return false;
        databases.push_back(std::move(reader));
    }
    locator = Locator(std::move(overlay), std::move(databases));
    return true;
}

// Examples: "databases a.xdb, b.mmdb; 12 ranges from r.csv", or "no database; 12 ranges from
// r.csv" when only --ranges is given.
std::string DataDescription(const Options& options, const Locator& locator) {
    std::string text;
    for (const auto& path : DatabaseFiles(options))
        text += (text.empty() ? "databases " : ", ") + path.string();
    if (text.empty()) text = "no database";
    if (!options.rangeFile.empty()) {
        text += "; " + std::to_string(locator.overlayRanges()) + " ranges from " + options.rangeFile;
    }
    return text;
}

std::optional<CertificateFiles> PrepareCertificate(const Options& options, std::string& error) {
    // --data-dir wins; otherwise DefaultDataDir is used, and an empty result from it is reported
    // below.
    auto dir = options.dataDir.empty() ? DefaultDataDir() : std::filesystem::path(options.dataDir);
    if (!dir) {
        error = "no data directory: set HOME or XDG_DATA_HOME, or give --data-dir";
        return std::nullopt;
    }
    auto files = EnsureCertificate(*dir, error);
    // EnsureCertificate may create the pair (files.created). The pair is checked in either case.
    // When EnsureCertificate fails, its empty result is returned with the error it set.
    if (files && !CheckCertificate(*files, error)) return std::nullopt;
    return files;
}

void LogStart(const Options& options, int port, const Locator& locator, const CertificateFiles& files) {
    std::cerr << "iploc-service: listening on https://" << options.bindAddress << ":" << port << "/json?ip= ("
              << DataDescription(options, locator) << "; certificate " << files.certificate.string()
              << (files.created ? ", newly made" : "") << ")" << std::endl;
}

ServerOptions ToServerOptions(const Options& options) {
    ServerOptions server;
    server.headerTimeout = Seconds(options.headerTimeout);
    server.bodyTimeout = Seconds(options.bodyTimeout);
    server.keepAliveTimeout = Seconds(options.keepAliveTimeout);
    server.maxConnections = options.maxConnections;
    server.threads = options.threads;
    server.idleExit = Seconds(options.idleExit);
    server.verbose = options.verbose;
    return server;
}

int Serve(const Options& options) {
    // Runs first, before the server threads and the signal watch exist.
    PrepareSignals();
    std::string error;
    Locator locator;
    if (!LoadLocator(options, locator, error)) return Fail(error);
    const auto certificate = PrepareCertificate(options, error);
    if (!certificate) return Fail(error);
    // The handler holds `locator` by reference. This works because `locator` is declared before
    // `server` and so outlives it. The handler is called from several server threads at once.
    HttpsServer server(
        [&locator](const std::string* ip) {
            HttpAnswer answer = AnswerLookup(locator, ip);
            return LookupReply{answer.status, std::move(answer.body)};
        },
        ToServerOptions(options));
    if (!server.UseCertificate(*certificate, error)) return Fail(error);
    // With --port 0 the returned port is the one actually chosen, and that value goes into the
    // port file and the log.
    const int port = server.Bind(options.bindAddress, options.port);
    if (port < 0) return Fail("cannot listen on " + options.bindAddress + ":" + std::to_string(options.port));
    // Written only after Bind, which already listens, so a reader of the file finds the port
    // accepting connections.
    if (!options.portFile.empty() && !WritePortFile(options.portFile, port))
        return Fail("cannot write the port file " + options.portFile);
    LogStart(options, port, locator, *certificate);
    {
        // The watch exists only while Run runs, and its callback calls Stop, which may come from
        // any thread. The block closes, destroying the watch, before the idleness message is
        // printed.
        StopSignalWatch stopOnSignal([&server] { server.Stop(); });
        server.Run();
    }
    // An idle exit is a normal end and returns 0, as a stop by signal does.
    if (server.StoppedForIdleness())
        std::cerr << "iploc-service: no request for " << options.idleExit << " s, stopped" << std::endl;
    return 0;
}

// A number of seconds from `least` up to a million (about 11 days), so that it fits the
// clock; "nan" and "inf" are refused too.
CLI::Validator SecondsFrom(double least) {
    // The lambda returns an empty string to accept a value and a message to refuse it. std::stod
    // throws for text with no number or one out of double range; both are caught as
    // std::exception.
    return CLI::Validator(
        [least](std::string& text) -> std::string {
            double value = 0;
            try {
                value = std::stod(text);
            } catch (const std::exception&) {
                return "not a number of seconds: " + text;
            }
            // isfinite refuses "nan" and "inf". With least 0.001, a timeout of 0 is refused, while
            // --idle-exit (least 0) accepts 0.
            if (!std::isfinite(value) || value < least || value > 1e6) {
                std::ostringstream message;
                message << "seconds must be from " << least << " to 1000000: " << text;
                return message.str();
            }
            return {};
        },
        "SECONDS");
}

// The options of the HTTPS server (docs/service.md, "Running it").
void AddServerOptions(CLI::App& app, Options& options) {
    app.add_option("--header-timeout", options.headerTimeout,
                   "Seconds a request may take to send its header block (for a new connection: "
                   "from its accept, TLS handshake included)")
        ->check(SecondsFrom(0.001))
        ->capture_default_str();
    app.add_option("--body-timeout", options.bodyTimeout, "Seconds a request may take to send its body")
        ->check(SecondsFrom(0.001))
        ->capture_default_str();
    app.add_option("--keep-alive-timeout", options.keepAliveTimeout,
                   "Seconds a kept-alive connection may wait for its next request")
        ->check(SecondsFrom(0.001))
        ->capture_default_str();
    // CLI::Range bounds are inclusive, so 1 and 1000000 are both allowed.
    app.add_option("--max-connections", options.maxConnections,
                   "Connections served at once; more are answered with 503 and closed")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1000000}))
        ->capture_default_str();
    app.add_option("--threads", options.threads, "Threads serving connections; 0 = one per core")
        ->check(CLI::Range(0u, 256u))
        ->capture_default_str();
    // Zero is allowed here and means never.
    app.add_option("--idle-exit", options.idleExit,
                   "Stop after this many seconds without a request or a new connection; 0 = never")
        ->check(SecondsFrom(0))
        ->capture_default_str();
}

} // namespace
} // namespace iploc

// Builds the command line, parses it into Options and hands over to Serve, whose return value is
// the exit status.
int main(int argc, char** argv) {
    iploc::Options options;
    CLI::App app{
        "iploc-service: answers GET /json?ip=ADDRESS over HTTPS with the address's location as JSON."};
    app.add_option("--port", options.port, "Port to listen on; 0 picks a free one")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str();
    app.add_option("--bind", options.bindAddress, "Address to listen on")->capture_default_str();
    // The help text names the first and last of the default databases.
    app.add_option(
        "--db", options.databaseFiles,
        "IP database (ip2region .db or .xdb, MaxMind .mmdb), asked in the order given; repeatable. "
        "Without --db and --ranges: " +
            iploc::DefaultDatabaseFiles().front().string() + " and " +
            iploc::DefaultDatabaseFiles().back().string());
    // ExistingFile is checked at parse time only. A file that cannot be opened later is reported
    // by LoadRangeFile.
    app.add_option(
           "--ranges", options.rangeFile,
           "CSV correction overlay, asked before the databases: start,end,country,province,city,area,isp")
        ->check(CLI::ExistingFile);
    app.add_option("--data-dir", options.dataDir,
                   "Where cert.pem and key.pem are kept (default: $XDG_DATA_HOME/iploc-service "
                   "or ~/.local/share/iploc-service)");
    app.add_option("--port-file", options.portFile, "Write the bound port to this file once listening");
    AddServerOptions(app, options);
    app.add_flag("--verbose", options.verbose, "Log every request to stderr");
    // On --help or a bad option this macro returns from main with CLI11's exit code, so Serve
    // never runs.
    CLI11_PARSE(app, argc, argv);
    return iploc::Serve(options);
}

// The on-demand start of the location service on its own: the real iploc-service on a free
// port of 127.0.0.1, with its data directory in a scratch folder.
#include "app/detached_process.h"
#include "app/local_service.h"
#include "app/local_service_parts.h"
#include "app/service_lookup.h"
#include "tests/app/child_process.h"
#include "tests/app/detached_services.h"
#include "text/encoding.h"

#include <arpa/inet.h>
#include <fstream>
#include <gtest/gtest.h>
#include <latch>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace iploc::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Kind = LocalServiceResult::Kind;

// Each test gets a scratch directory, a port where nothing listened when it was picked, and
// options that point at the built iploc-service. Started services are detached, so the destructor
// finds them by their data directory and stops them.
class LocalServiceTest : public ::testing::Test {
protected:
    LocalServiceTest() : port_(UnusedPort()) {
        options_.host = "127.0.0.1:" + std::to_string(port_);
        options_.executable = BinDir() / "iploc-service";
        options_.dataDirectory = dir_.path() / "service-data";
        // The service must be listening within this wait for a start to count.
        options_.listenWait = 10s; // generous: the machine is shared; a healthy start takes well under 1 s
    }
    ~LocalServiceTest() override { StopProcesses(Services()); }

    // The services started for this test (they all get its data directory).
    std::vector<int> Services() const { return ProcessesWithArgument(options_.dataDirectory.string()); }
    bool PortListens() const { return Listens({"127.0.0.1", port_}); }
    // Converts the failure text to UTF-8 so it can be compared with literals and streamed into
    // assertion messages.
    std::string Failure(const LocalServiceResult& result) const { return TextToUtf8(result.failure); }

    ScratchDir dir_;
    int port_;
    LocalServiceOptions options_;
};

// A plain TCP listener that is not a location service.
class ForeignListener {
public:
    // The address is zero-initialised, so sin_port is 0 and the kernel picks a free loopback port.
    // getsockname then reads back the chosen port.
    ForeignListener() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // A failure in bind, listen or getsockname throws, so a listener never exists without a
        // port.
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen");
        port_ = ntohs(address.sin_port);
    }
    // Closing the socket frees the port when the listener goes out of scope.
    ~ForeignListener() { ::close(fd_); }
    int port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

TEST_F(LocalServiceTest, NothingListeningStartsOneServiceThatAnswersAndEndsWhenIdle) {
    // "--idle-exit 1" makes the service end after 1 s without a request, which the log line
    // checked at the end confirms.
    options_.extraArguments = {"--idle-exit", "1"};
    const LocalServiceResult started = EnsureLocalService(options_);
    ASSERT_EQ(started.kind, Kind::Started) << Failure(started);
    ASSERT_GT(started.pid, 0);

    ServiceLookup lookup("https://" + options_.host + "/json?ip=");
    const LookupOutcome answer = lookup.Attempt("8.8.8.8");
    ASSERT_EQ(answer.kind, LookupOutcome::Kind::Answered) << TextToUtf8(answer.reason);
    EXPECT_EQ(TextToUtf8(ResultText(answer.values)), "美国Level3");
    // A second look finds it listening and starts nothing more.
    EXPECT_EQ(EnsureLocalService(options_).kind, Kind::Listening);
    // Still exactly the one pid: the second call found the port listening and started nothing.
    EXPECT_EQ(Services(), std::vector<int>{started.pid});

    // Nothing asks any more: it ends by itself and the port is free again.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (ProcessRunning(started.pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(ProcessRunning(started.pid)) << "the service did not end when idle";
    EXPECT_FALSE(PortListens());
    EXPECT_NE(ReadFile(ServiceLogFile(options_.dataDirectory)).find("no request for 1 s, stopped"),
              std::string::npos);
}

TEST_F(LocalServiceTest, TwoStartersAtOnceEndUpWithOneService) {
    std::vector<LocalServiceResult> results(2);
    {
        std::latch together(2);
        std::vector<std::thread> starters;
        for (LocalServiceResult& result : results) {
            // Each thread writes its own element of results. The vector is never resized, so those
            // references stay valid.
            starters.emplace_back([&] {
                // The latch of 2 releases both threads together, so the two calls race for the
                // same port and data directory.
                together.arrive_and_wait();
                result = EnsureLocalService(options_);
            });
        }
        for (std::thread& starter : starters)
            starter.join();
    }
    int startedCount = 0;
    for (const LocalServiceResult& result : results) {
        EXPECT_TRUE(result.kind == Kind::Started || result.kind == Kind::Listening) << Failure(result);
        startedCount += result.kind == Kind::Started ? 1 : 0;
    }
    // Exactly one call may report Started; the other must see the service already Listening.
    EXPECT_EQ(startedCount, 1);
    EXPECT_EQ(Services().size(), 1u);
    EXPECT_TRUE(PortListens());
}

TEST_F(LocalServiceTest, AProgramThatIsMissingOrCannotRunIsNamedInTheMessage) {
    const fs::path missing = dir_.path() / "bin" / "iploc-service";
    const fs::path notExecutable = dir_.path() / "iploc-service.txt";
    // A file made by std::ofstream has no execute bit, so running it fails with Permission denied.
    std::ofstream(notExecutable) << "not a program";
    const std::vector<std::pair<fs::path, std::string>> cases{
        {missing, "位置服务无法启动：找不到程序 " + missing.string()},
        {notExecutable,
         "位置服务无法启动：程序 " + notExecutable.string() + " 不能运行（Permission denied）"},
    };
    // options_ is reused: each case overwrites only the executable.
    for (const auto& [program, message] : cases) {
        options_.executable = program;
        const LocalServiceResult result = EnsureLocalService(options_);
        EXPECT_EQ(result.kind, Kind::Failed);
        EXPECT_EQ(Failure(result), message);
    }
    // Neither failure may leave anything listening on the port.
    EXPECT_FALSE(PortListens());
}

TEST_F(LocalServiceTest, AServiceThatEndsAtOnceIsReportedWithTheLinesItLogged) {
    const fs::path damaged = dir_.path() / "damaged.db";
    std::ofstream(damaged) << "not an IP database";
    fs::create_directories(options_.dataDirectory);
    // A line written before this start must not appear in the failure message. It shows that only
    // the lines this start logged are quoted.
    std::ofstream(ServiceLogFile(options_.dataDirectory)) << "a line of an earlier start\n";
    options_.extraArguments = {"--db", damaged.string()};

    const LocalServiceResult result = EnsureLocalService(options_);
    EXPECT_EQ(result.kind, Kind::Failed);
    const std::string message = Failure(result);
    EXPECT_NE(message.find("位置服务无法启动：" + options_.executable.string() + " 启动后立即退出"),
              std::string::npos)
        << message;
    // The service's own complaint about the damaged database file must be quoted in the message.
    EXPECT_NE(message.find("iploc-service: " + damaged.string()), std::string::npos) << message;
    EXPECT_EQ(message.find("earlier start"), std::string::npos) << message;
    EXPECT_TRUE(Services().empty());
}

TEST_F(LocalServiceTest, AnotherProgramListeningThereIsLeftAlone) {
    ForeignListener listener;
    options_.host = "127.0.0.1:" + std::to_string(listener.port());
    // Something already answers on the port, so the result is Listening even though it is not a
    // location service.
    EXPECT_EQ(EnsureLocalService(options_).kind, Kind::Listening);
    EXPECT_TRUE(Services().empty());
    // The data directory is not even created, which shows that nothing was started.
    EXPECT_FALSE(fs::exists(options_.dataDirectory));
}

// Accepted hosts are any 127.x.y.z address and localhost, which maps to 127.0.0.1. A missing port
// becomes 443. Other hosts, IPv6, port 0, ports above 65535, ports with non-digits and an empty
// host give nullopt.
TEST(LocalEndpointTest, OnlyHostsOfThisMachineCanBeStarted) {
    struct Case {
        std::string host;
        std::optional<std::pair<std::string, int>> endpoint;
    };
    const std::vector<Case> cases{
        {"127.0.0.1:8443", {{"127.0.0.1", 8443}}},
        {"localhost:9000", {{"127.0.0.1", 9000}}},
        {"127.1.2.3:80", {{"127.1.2.3", 80}}},
        {"127.0.0.1", {{"127.0.0.1", 443}}},
        {"10.0.0.1:8443", std::nullopt},
        {"geo.example.com:8443", std::nullopt},
        {"[::1]:8443", std::nullopt},
        {"127.0.0.1:0", std::nullopt},
        {"127.0.0.1:65536", std::nullopt},
        {"127.0.0.1:84x3", std::nullopt},
        {":8443", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<ServiceEndpoint> endpoint = LocalEndpoint(c.host);
        // Asserting on presence first keeps the dereferences below from touching an empty
        // optional.
        ASSERT_EQ(endpoint.has_value(), c.endpoint.has_value()) << c.host;
        if (endpoint) {
            EXPECT_EQ(endpoint->address, c.endpoint->first) << c.host;
            EXPECT_EQ(endpoint->port, c.endpoint->second) << c.host;
        }
    }
}

} // namespace
} // namespace iploc::test

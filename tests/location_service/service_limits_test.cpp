// The real iploc-service under many clients and misbehaving ones: concurrency, time-outs,
// size limits, the connection cap, the drain on SIGTERM and the idle exit. Time bounds
// here are generous (seconds where the service takes milliseconds); they tell an answer
// from a starved or hung client, not fast from slow.
#include "https_client.h"
#include "service_process.h"
#include "tests/support/scratch_dir.h"
#include "tls_connection.h"

#include <atomic>
#include <barrier>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <sys/wait.h>
#include <thread>

namespace iploc {
namespace {

using test::ScratchDir;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string kRanges = IPLOC_TEST_DATA_DIR "/service/ranges.csv";
const std::string kBeijing =
    R"({"ip":"1.12.0.1","country":"中国","province":"北京市","city":"北京市","area":"朝阳区","isp":"电信"})";
const std::string kLookup = "GET /json?ip=1.12.0.1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

bool ExitedWith(int status, int code) {
    return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class ServiceLimits : public ::testing::Test {
protected:
    void StartService(std::vector<std::string> args) {
        args.insert(args.end(), {"--data-dir", (temp_.path() / "data").string(), "--ranges", kRanges});
        ASSERT_TRUE(service_.Start(temp_.path(), args)) << service_.log();
    }

    bool StillRunning() { return !service_.WaitForExit(0ms); }

    void ExpectCleanExit(milliseconds patience) {
        ASSERT_TRUE(service_.WaitForExit(patience)) << "still running\n" << service_.log();
        EXPECT_TRUE(ExitedWith(*service_.exitStatus(), 0)) << service_.log();
    }

    ScratchDir temp_;
    ServiceProcess service_;
};

TEST_F(ServiceLimits, RefusesToStartWithTimeOutsThatAreNotSecondsItCanCount) {
    for (const char* value : {"0", "-1", "nan", "inf", "1e300", "ten"}) {
        SCOPED_TRACE(value);
        ServiceProcess service;
        EXPECT_FALSE(service.Start(
            temp_.path(), {"--header-timeout", value, "--data-dir", (temp_.path() / "data").string()}));
        ASSERT_TRUE(service.exitStatus());
        EXPECT_FALSE(ExitedWith(*service.exitStatus(), 0));
        EXPECT_NE(service.log().find("--header-timeout"), std::string::npos) << service.log();
    }
}

TEST_F(ServiceLimits, ServesManyKeepAliveClientsAtOnce) {
    // A long keep-alive time-out: a server that gave each open connection a thread of its
    // own would leave the clients beyond its threads waiting for it.
    StartService({"--keep-alive-timeout", "60"});
    constexpr int kClients = 32;
    constexpr int kRequests = 5;
    std::barrier allConnected(kClients);
    std::atomic<int> answered = 0;
    std::atomic<long> reconnects = 0;
    std::atomic<long long> slowestMs = 0;
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&] {
            HttpsClient client(service_.port());
            answered += client.Get("/json?ip=1.12.0.1").body == kBeijing;
            allConnected.arrive_and_wait(); // every connection is open and kept alive now
            const auto start = Clock::now();
            for (int r = 0; r < kRequests; ++r) {
                const Reply reply = client.Get("/json?ip=1.12.0.1");
                answered += reply.curlCode == 0 && reply.status == 200 && reply.body == kBeijing;
                reconnects += reply.newConnections;
            }
            const long long ms = std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
            for (long long seen = slowestMs; ms > seen && !slowestMs.compare_exchange_weak(seen, ms);) {
            }
        });
    }
    for (auto& client : clients)
        client.join();
    EXPECT_EQ(answered, kClients * (kRequests + 1));
    EXPECT_EQ(reconnects, 0);
    EXPECT_LT(slowestMs, 5000) << "a client waited for its answers";
}

// How a client stalls: what it sends (and whether it reads the answer) before it stalls,
// then what it trickles a byte every 100 ms; and when the service may cut it at the earliest.
struct Stall {
    const char* name;
    double notBeforeSeconds;
    std::string sent;
    bool readsAnswer = false;
    std::string trickled;
};

// Seconds from the stall until the service closes the connection; empty when it does not
// within 10 s.
std::optional<double> SecondsUntilCut(int port, const Stall& stall) {
    TlsConnection connection(port);
    connection.Send(stall.sent);
    if (stall.readsAnswer) {
        EXPECT_EQ(connection.ReadAnswer().body, kBeijing);
    }
    const auto start = Clock::now();
    for (char byte : stall.trickled) {
        if (!connection.Send(std::string_view(&byte, 1)) || connection.WaitForClose(100ms))
            return SecondsSince(start);
    }
    if (!connection.WaitForClose(10s)) return std::nullopt;
    return SecondsSince(start);
}

TEST_F(ServiceLimits, CutsStalledClientsAfterTheirTimeOutWithoutDelayingOthers) {
    StartService({"--header-timeout", "3", "--body-timeout", "4", "--keep-alive-timeout", "2"});
    const Stall stalls[] = {
        {"half a request line", 3, "GET /json?ip=1.1", false, ""},
        {"a header trickled a byte at a time", 3, "", false,
         kLookup.substr(0, kLookup.size() - 2) + std::string(100, 'x')},
        {"half a body", 4, "POST /json HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n0123456789",
         false, ""},
        {"idle after an answer", 2, kLookup, true, ""},
    };
    std::atomic<int> othersAnswered = 0;
    std::vector<std::thread> stalled;
    for (const Stall& stall : stalls) {
        stalled.emplace_back([&, stall] {
            const auto cut = SecondsUntilCut(service_.port(), stall);
            const int othersWhenCut = othersAnswered;
            ASSERT_TRUE(cut) << stall.name << ": still open after 10 s";
            EXPECT_GE(*cut, stall.notBeforeSeconds - 0.5) << stall.name;
            EXPECT_EQ(othersWhenCut, 20) << stall.name << ": another client was held up";
        });
    }
    HttpsClient other(service_.port());
    for (int i = 0; i < 20; ++i)
        othersAnswered += other.Get("/json?ip=1.12.0.1").body == kBeijing;
    for (auto& thread : stalled)
        thread.join();
}

TEST_F(ServiceLimits, RefusesOversizedRequestLinesHeadersAndBodies) {
    StartService({});
    const std::string padding = "&pad=";
    const struct {
        const char* name;
        std::string request;
        int status;
        std::string body;
    } cases[] = {
        {"request line just within 8 KiB",
         "GET /json?ip=1.12.0.1" + padding + std::string(8000, 'x') + " HTTP/1.1\r\nHost: h\r\n\r\n", 200,
         kBeijing},
        {"request line over 8 KiB",
         "GET /json?ip=1.12.0.1" + padding + std::string(9000, 'x') + " HTTP/1.1\r\nHost: h\r\n\r\n", 414,
         R"({"error":"request line too long"})"},
        {"request line over 8 KiB, its end not sent",
         "GET /json?ip=1.12.0.1" + padding + std::string(9000, 'x'), 414,
         R"({"error":"request line too long"})"},
        {"header block within 16 KiB",
         "GET /json?ip=1.12.0.1 HTTP/1.1\r\nA: " + std::string(15000, 'a') + "\r\n\r\n", 200, kBeijing},
        {"header block over 16 KiB",
         "GET /json?ip=1.12.0.1 HTTP/1.1\r\nA: " + std::string(10000, 'a') +
             "\r\nB: " + std::string(10000, 'b') + "\r\n\r\n",
         431, R"({"error":"request header fields too large"})"},
        {"body over 64 KiB", "POST /json HTTP/1.1\r\nHost: h\r\nContent-Length: 70000\r\n\r\n", 413,
         R"({"error":"request too large"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TlsConnection connection(service_.port());
        ASSERT_TRUE(connection.Send(c.request));
        const RawAnswer answer = connection.ReadAnswer();
        EXPECT_EQ(answer.status, c.status) << answer.head;
        EXPECT_EQ(answer.body, c.body);
        if (c.status != 200) {
            EXPECT_NE(answer.head.find("Connection: close\r\n"), std::string::npos) << answer.head;
            EXPECT_TRUE(connection.WaitForClose(10s));
        }
    }
}

TEST_F(ServiceLimits, AnswersConnectionsOverTheCapWith503) {
    StartService({"--max-connections", "4"});
    std::vector<std::unique_ptr<HttpsClient>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<HttpsClient>(service_.port()));
        ASSERT_EQ(held.back()->Get("/json?ip=1.12.0.1").status, 200);
    }
    {
        TlsConnection over(service_.port());
        over.Send(kLookup);
        const RawAnswer answer = over.ReadAnswer();
        EXPECT_EQ(answer.status, 503);
        EXPECT_EQ(answer.body, R"({"error":"too many connections"})");
        EXPECT_NE(answer.head.find("Connection: close\r\n"), std::string::npos) << answer.head;
        EXPECT_TRUE(over.WaitForClose(10s));
    }
    for (auto& client : held)
        EXPECT_EQ(client->Get("/json?ip=1.12.0.1").newConnections, 0); // still served as they were
    held.pop_back(); // one hangs up: its place is free again once the service has seen it go
    long status = 0;
    for (const auto start = Clock::now(); status != 200 && SecondsSince(start) < 10;) {
        HttpsClient next(service_.port());
        status = next.Get("/json?ip=1.12.0.1").status;
    }
    EXPECT_EQ(status, 200);
}

TEST_F(ServiceLimits, OnSigtermFinishesRequestsInFlightAndClosesIdleConnections) {
    StartService({"--keep-alive-timeout", "60"});
    HttpsClient idle(service_.port());
    ASSERT_EQ(idle.Get("/json?ip=1.12.0.1").status, 200); // kept alive, waiting
    TlsConnection inFlight(service_.port());
    ASSERT_TRUE(inFlight.Send(kLookup.substr(0, 10)));
    std::this_thread::sleep_for(200ms); // the first half has arrived
    ASSERT_EQ(::kill(service_.pid(), SIGTERM), 0);
    std::this_thread::sleep_for(200ms); // the service has stopped taking connections
    ASSERT_TRUE(inFlight.Send(kLookup.substr(10)));
    const RawAnswer answer = inFlight.ReadAnswer();
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, kBeijing);
    EXPECT_NE(answer.head.find("Connection: close\r\n"), std::string::npos) << answer.head;
    // The idle connection does not hold the exit until its 60 s are over.
    ExpectCleanExit(10s);
}

TEST_F(ServiceLimits, OnSigtermUnderLoadEveryRequestIsAnsweredOrRefusedCleanly) {
    StartService({});
    constexpr int kClients = 8;
    std::atomic<int> answered = 0;
    std::atomic<bool> stop = false;
    std::mutex mutex;
    std::multiset<int> failures; // curl codes of requests that got no answer
    std::vector<std::string> faults;
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&] {
            HttpsClient client(service_.port());
            while (!stop) {
                const Reply reply = client.Get("/json?ip=1.12.0.1");
                if (reply.curlCode == 0 && reply.status == 200 && reply.body == kBeijing) {
                    ++answered;
                    continue;
                }
                std::lock_guard lock(mutex);
                if (reply.curlCode == 0) faults.push_back(std::to_string(reply.status) + " " + reply.body);
                failures.insert(reply.curlCode);
                if (failures.size() > 50) break; // the service is gone for this client
            }
        });
    }
    for (const auto start = Clock::now(); answered < 200 && SecondsSince(start) < 30;)
        std::this_thread::sleep_for(10ms);
    EXPECT_GE(answered, 200);
    EXPECT_EQ(::kill(service_.pid(), SIGTERM), 0);
    const bool exited = service_.WaitForExit(10s);
    stop = true;
    for (auto& client : clients)
        client.join();
    ASSERT_TRUE(exited) << service_.log();
    EXPECT_TRUE(ExitedWith(*service_.exitStatus(), 0)) << service_.log();
    EXPECT_TRUE(faults.empty()) << faults.front();
    // After the stop: no connection (7), or a connection that ends before an answer begins
    // (TLS handshake cut 35, nothing received 52, send 55 or receive 56 failing); never a
    // partial or broken answer.
    for (int code : failures)
        EXPECT_TRUE(code == 7 || code == 35 || code == 52 || code == 55 || code == 56)
            << "curl code " << code;
}

TEST_F(ServiceLimits, ExitsByItselfOnlyAfterTheIdlePeriod) {
    StartService({"--idle-exit", "1.5", "--header-timeout", "30"});
    // New connections, each well within the period of the last, keep it running.
    for (const auto start = Clock::now(); SecondsSince(start) < 3;) {
        HttpsClient client(service_.port());
        ASSERT_EQ(client.Get("/json?ip=1.12.0.1").status, 200);
        std::this_thread::sleep_for(300ms);
    }
    ASSERT_TRUE(StillRunning()) << service_.log();
    // So does a request that has begun and not ended, for as long as it takes.
    TlsConnection open(service_.port());
    ASSERT_TRUE(open.Send(kLookup.substr(0, 10)));
    std::this_thread::sleep_for(3s);
    ASSERT_TRUE(StillRunning()) << service_.log();
    ASSERT_TRUE(open.Send(kLookup.substr(10)));
    EXPECT_EQ(open.ReadAnswer().body, kBeijing);
    // The answered connection stays open, idle; that does not hold the service.
    ExpectCleanExit(10s);
    EXPECT_NE(service_.log().find("no request for 1.5 s, stopped"), std::string::npos) << service_.log();
}

} // namespace
} // namespace iploc

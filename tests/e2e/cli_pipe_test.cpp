// iploc lookup and iploc annotate through pipes, as scripts use them: against the real
// iploc-service, a scripted service that answers out of order, and services that give no answer.
#include "tests/app/app_fixture.h"
#include "tests/app/child_process.h"
#include "tests/e2e/live_program.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

namespace iploc::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Exit status used when the service gives no answer in time. The argument and refusal cases below
// expect kExitBadInputStatus.
constexpr int kExitFailedStatus = 1;
constexpr int kExitBadInputStatus = 2;

// The built program, run as a separate process by every test here.
fs::path Iploc() {
    return BinDir() / "iploc";
}

fs::path Ranges() {
    return fs::path(IPLOC_TEST_DATA_DIR) / "app" / "ranges.csv";
}

class CliPipeTest : public ::testing::Test {
protected:
    // Points each run at the given service and at the fixture's scratch home, so the program's
    // stored data stays in that directory.
    std::vector<std::string> EnvironmentFor(const std::string& hostPort) const {
        return {"IPLOC_SERVICE_HOST=" + hostPort, "IPLOC_HOME=" + home_.path().string()};
    }
    // Runs against the fixture's own service, with `input` written to the program's stdin.
    RunResult Run(const std::vector<std::string>& args, const std::string& input = {}) const {
        std::vector<std::string> argv{Iploc().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        return RunPiped(argv, EnvironmentFor(service_.HostPort()), input);
    }

    // Declared before home_, so it is constructed first and destroyed after home_.
    ServiceProcess service_{Ranges()};
    ScratchDir home_;
};

TEST_F(CliPipeTest, LookupGivesEveryFormOneLinePerAddressAndFlagsWhatHasNoAnswer) {
    // 36.1.0.1 is known, 9.9.9.9 is in no range, "1.2.3" is refused by the service.
    const std::vector<std::string> addresses{"36.1.0.1", "1.2.3", "9.9.9.9"};
    const struct {
        const char* format;
        const char* out;
    } cases[] = {
        {"text", "中国北京北京海淀联通\n\n\n"},
        {"tsv", "ip\tcountry\tprovince\tcity\tarea\tisp\n36.1.0.1\t中国\t北京\t北京\t海淀\t联通\n"
                "1.2.3\t\t\t\t\t\n9.9.9.9\t\t\t\t\t\n"},
        {"csv",
         "ip,country,province,city,area,isp\n36.1.0.1,中国,北京,北京,海淀,联通\n1.2.3,,,,,\n9.9.9.9,,,,,\n"},
        {"json", "{\"ip\":\"36.1.0.1\",\"country\":\"中国\",\"province\":\"北京\",\"city\":\"北京\",\"area\":"
                 "\"海淀\",\"isp\":\"联通\"}\n{\"ip\":\"1.2.3\",\"error\":\"400 Bad Request\"}\n"
                 "{\"ip\":\"9.9.9.9\",\"country\":\"\",\"province\":\"\",\"city\":\"\",\"area\":\"\",\"isp\":"
                 "\"\"}\n"},
    };
    // Each format gets the same three addresses. The refused "1.2.3" makes the whole run exit 2,
    // but its line is still written, so the output keeps one line per address.
    for (const auto& c : cases) {
        std::vector<std::string> args{"lookup", "--format", c.format};
        args.insert(args.end(), addresses.begin(), addresses.end());
        const RunResult result = Run(args);
        EXPECT_EQ(result.status, kExitBadInputStatus) << c.format << ": " << result.err;
        EXPECT_EQ(result.out, c.out) << c.format;
        // The refusal message is matched as a substring, since stderr can hold other lines too.
        EXPECT_NE(result.err.find("位置服务拒绝查询“1.2.3”（400 Bad Request）"), std::string::npos)
            << result.err;
        // Only the text form, whose empty line says nothing by itself, names the unknown address.
        const bool named = result.err.find("“9.9.9.9”没有已知的位置") != std::string::npos;
        EXPECT_EQ(named, std::string(c.format) == "text") << c.format << ": " << result.err;
    }
    const RunResult unknownOnly = Run({"lookup", "9.9.9.9"});
    EXPECT_EQ(unknownOnly.status, 0) << unknownOnly.err; // no location is an answer, not a fault
    EXPECT_EQ(unknownOnly.out, "\n");
    const RunResult malformedOnly = Run({"lookup", "1.2.3"}); // one address: asked on the main thread
    EXPECT_EQ(malformedOnly.status, kExitBadInputStatus) << malformedOnly.err;
    EXPECT_EQ(malformedOnly.out, "\n");
    EXPECT_EQ(malformedOnly.err, "iploc: 位置服务拒绝查询“1.2.3”（400 Bad Request）\n");
}

TEST_F(CliPipeTest, LookupReadsStdinAndKeepsInputOrderWithAnswersComingOutOfOrder) {
    // Earlier addresses are answered later; each distinct address must be asked once.
    std::mutex mutex;
    std::multiset<std::string> asked;
    RecordingServer server([&](const ReceivedRequest& request) {
        const std::string ip = RequestedAddress(request);
        {
            std::lock_guard lock(mutex);
            asked.insert(ip);
        }
        const int last = std::stoi(ip.substr(ip.rfind('.') + 1));
        std::this_thread::sleep_for(std::chrono::milliseconds(5 * (20 - last % 20)));
        return Body(AnswerJson(ip, {"c" + std::to_string(last), "p", "ci", "a", "i"}));
    });
    std::string input;
    std::string expected;
    // Gives 60 input lines over 40 distinct addresses. When i is a multiple of 7 (0, 7, 14, ...),
    // the line ends in CRLF plus an empty line. The expected output has one line per i, so the
    // empty lines must be skipped.
    for (int i = 0; i < 60; ++i) {
        const int last = i % 40; // the last 20 repeat the first 20
        input += "10.0.0." + std::to_string(last) + (i % 7 == 0 ? "\r\n\n" : "\n"); // CRLF and blank lines
        expected += "c" + std::to_string(last) + "pciai\n";
    }
    std::vector<std::string> argv{Iploc().string(), "lookup", "--jobs", "8", "9.9.9.9", "-"};
    const RunResult result = RunPiped(argv, EnvironmentFor(server.HostPort()), input);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "c9pciai\n" + expected);
    std::lock_guard lock(mutex);
    // 41 requests: 40 addresses from stdin plus 9.9.9.9. The set of the same size shows no address
    // was asked twice.
    EXPECT_EQ(asked.size(), 41u);
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), 41u);
}

// A service that fails a few times and then answers: one address and several are both retried
// after the back-off's pauses and answered, well within the command's patience.
TEST_F(CliPipeTest, LookupRetriesAFailingServiceUntilItAnswers) {
    // One address goes through the single-address path and two take the several-address path. Each
    // gets a fresh server and counter.
    for (const std::vector<std::string>& addresses :
         {std::vector<std::string>{"10.0.0.1"}, std::vector<std::string>{"10.0.0.1", "10.0.0.2"}}) {
        std::atomic<int> requests{0};
        RecordingServer server([&](const ReceivedRequest& request) {
            // The first two requests overall get 503, whichever address they carry. Every later
            // request is answered.
            if (++requests <= 2) return Status(503, "Service Unavailable");
            return Body(AnswerJson(RequestedAddress(request), {"c", "p", "ci", "a", "i"}));
        });
        std::vector<std::string> argv{Iploc().string(), "lookup"};
        argv.insert(argv.end(), addresses.begin(), addresses.end());
        const RunResult result = RunPiped(argv, EnvironmentFor(server.HostPort()), "");
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, addresses.size() == 1 ? "cpciai\n" : "cpciai\ncpciai\n");
        // At least one answered request per address, plus the two that were turned away.
        EXPECT_GE(requests.load(), int(addresses.size()) + 2);
    }
}

// A service that cannot be reached, or that takes the request and never answers: a message
// within five seconds and exit 1, for lookup and for annotate.
TEST_F(CliPipeTest, AServiceThatGivesNoAnswerEndsTheCommandWithAMessageWithinFiveSeconds) {
    // Takes the request and never replies. deadHost, by contrast, is a port where nothing is
    // expected to listen.
    RecordingServer stalled([](const ReceivedRequest&) { return Stalled(); });
    const std::string deadHost = "127.0.0.1:" + std::to_string(UnusedPort());
    for (const std::string& host : {deadHost, stalled.HostPort()}) {
        for (const bool annotate : {false, true}) {
            std::vector<std::string> argv{Iploc().string(), annotate ? "annotate" : "lookup"};
            // lookup gets the address as an argument. annotate takes it from the stdin text.
            if (!annotate) argv.push_back("36.1.0.1");
            const auto start = Clock::now();
            const RunResult result = RunPiped(argv, EnvironmentFor(host), "no address here\nfrom 36.1.0.1\n");
            const auto took = Clock::now() - start;
            SCOPED_TRACE(host + (annotate ? " annotate" : " lookup"));
            EXPECT_EQ(result.status, kExitFailedStatus) << result.err;
            // The expected message names a four-second limit, so five seconds leaves the margin
            // for process start and exit.
            EXPECT_LT(took, 5s);
            EXPECT_NE(result.err.find("位置服务 " + host + " 在4秒内没有应答，已放弃"), std::string::npos)
                << result.err;
            // annotate: the lines read still go out, without the notes that never came.
            EXPECT_EQ(result.out, annotate ? "no address here\nfrom 36.1.0.1\n" : "") << result.out;
        }
    }
}

TEST_F(CliPipeTest, AnnotateNotesEveryAddressAndAsksForEachOnce) {
    std::mutex mutex;
    std::vector<std::string> asked;
    RecordingServer server([&](const ReceivedRequest& request) {
        const std::string ip = RequestedAddress(request);
        std::lock_guard lock(mutex);
        asked.push_back(ip);
        // An all-empty answer, which annotate writes as an unknown note.
        if (ip == "192.0.2.9") return Body(AnswerJson(ip, {"", "", "", "", ""}));
        return Body(AnswerJson(ip, {"国" + ip.substr(ip.size() - 1), "", "", "", "网"}));
    });
    const std::string input = "Jan 1 sshd: Failed from 10.0.0.1 port 22\n"
                              "GET [2001:db8::1]:443 from 10.0.0.1:5060, then 10.0.0.2.\n"
                              " 3  r.example (192.0.2.9)  1.2 ms\n"
                              "version 1.2.3.4.5 at 12:30:45, no addresses\n"
                              "last line without an end 10.0.0.2";
    std::vector<std::string> argv{Iploc().string(), "annotate"};
    const RunResult result = RunPiped(argv, EnvironmentFor(server.HostPort()), input);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Jan 1 sshd: Failed from 10.0.0.1 [国1网] port 22\n"
                          "GET [2001:db8::1]:443 [国1网] from 10.0.0.1:5060 [国1网], then 10.0.0.2 [国2网].\n"
                          " 3  r.example (192.0.2.9 [未知])  1.2 ms\n"
                          "version 1.2.3.4.5 at 12:30:45, no addresses\n"
                          "last line without an end 10.0.0.2 [国2网]\n");
    std::lock_guard lock(mutex);
    EXPECT_EQ(asked.size(), 4u);
}

// A line goes out as soon as its addresses are answered, while the input is still open.
TEST_F(CliPipeTest, AnnotateAndLookupWriteEachLineBeforeTheInputEnds) {
    for (const char* command : {"annotate", "lookup"}) {
        std::vector<std::string> argv{Iploc().string(), command};
        // lookup reads stdin only when given "-".
        if (std::string(command) == "lookup") argv.push_back("-");
        PipedProgram program(argv, EnvironmentFor(service_.HostPort()));
        program.Write("36.1.1.9\n");
        // The input is still open here, so a line arriving within ten seconds shows that output is
        // not held back until the end of input.
        const std::optional<std::string> first = program.ReadLine(10s);
        ASSERT_TRUE(first) << command << ": nothing came while the input was open";
        EXPECT_NE(first->find("中国广东深圳南山电信"), std::string::npos) << *first;
        program.Write("36.1.1.9\n"); // a repeat, answered from memory, comes as quickly
        const std::optional<std::string> second = program.ReadLine(10s);
        EXPECT_EQ(second, first) << command;
        // Both lines were already read, so nothing is left on stdout when the program ends.
        const RunResult rest = program.Finish();
        EXPECT_EQ(rest.status, 0) << command << ": " << rest.err;
        EXPECT_EQ(rest.out, "") << command;
    }
}

TEST_F(CliPipeTest, LookupTurnsAwayBadArgumentsBeforeAskingTheService) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"lookup"}, "缺少要查询的地址"},
        {{"lookup", ""}, "地址不能是空的"},
        {{"lookup", "--format", "xml", "1.2.3.4"}, "不认识的输出格式“xml”"},
        {{"lookup", "--jobs", "0", "1.2.3.4"}, "--jobs"},
        {{"annotate", "extra"}, "多余的参数“extra”"},
    };
    // Every bad call exits 2 with empty stdout. The expected message only has to appear somewhere
    // in stderr.
    for (const auto& c : cases) {
        const RunResult result = Run(c.args);
        EXPECT_EQ(result.status, kExitBadInputStatus) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

} // namespace
} // namespace iploc::test

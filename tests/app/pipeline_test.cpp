// The batch run with lookups in flight against a faulty service: answers judged by status and
// parse, the shared back-off, refusals stored empty and reported, addresses sent safely.
#include "app/messages.h"
#include "tests/app/app_fixture.h"
#include "tests/app/workbook_files.h"

#include <atomic>
#include <gmock/gmock.h>
#include <map>
#include <random>
#include <thread>

namespace iploc::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Answers every address with values derived from it: country "C<ip>", ... isp "I<ip>".
ScriptedAnswer EchoValues(const ReceivedRequest& request) {
    const std::string ip = RequestedAddress(request);
    return Body(AnswerJson(ip, {"C" + ip, "P" + ip, "Ci" + ip, "A" + ip, "I" + ip}));
}

ResultRecord EchoRecord(const std::string& ip) {
    return {ip, "C" + ip, "P" + ip, "Ci" + ip, "A" + ip, "I" + ip};
}

std::vector<std::optional<std::string>> DistinctColumn(int rows) {
    std::vector<std::optional<std::string>> column;
    for (int row = 1; row <= rows; ++row)
        column.push_back("10.1." + std::to_string(row / 256) + "." + std::to_string(row % 256));
    return column;
}

// Every row stored once, in row order, with its own address's answer.
void ExpectEchoRecords(const std::vector<ResultRecord>& records,
                       const std::vector<std::optional<std::string>>& column) {
    ASSERT_EQ(records.size(), column.size());
    for (std::size_t k = 0; k < column.size(); ++k)
        ASSERT_EQ(records[k], EchoRecord(*column[k])) << "record " << k + 1;
}

TEST_F(AppTest, EightInFlightStoreEveryRowInOrderWithOneRequestPerAddress) {
    // Answers take a while and come back out of order; addresses repeat, also while the
    // first request for them is still in flight.
    std::mt19937 random(7);
    std::mutex randomMutex;
    std::atomic<int> inFlight{0}, mostInFlight{0};
    RecordingServer server([&](const ReceivedRequest& request) {
        const int now = ++inFlight;
        for (int most = mostInFlight; now > most && !mostInFlight.compare_exchange_weak(most, now);) {
        }
        std::chrono::milliseconds delay;
        {
            std::lock_guard lock(randomMutex);
            delay = std::chrono::milliseconds(random() % 40);
        }
        std::this_thread::sleep_for(delay);
        --inFlight;
        return EchoValues(request);
    });
    std::vector<std::optional<std::string>> column = DistinctColumn(60);
    for (int row = 0; row < 60; row += 3)
        column.insert(column.begin() + row + 1, column[std::size_t(row)]); // a repeat right behind
    Start(server.HostPort());
    window_.ClearEvents();
    const BatchReport report = RunBatch(Workbook(column));
    EXPECT_EQ(report.rowsDone, std::int64_t(column.size()));
    EXPECT_EQ(report.requestsMade, 60);
    EXPECT_EQ(report.requestsSaved, std::int64_t(column.size()) - 60);
    std::map<std::string, int> asked;
    for (const std::string& address : server.DecodedAddresses())
        ++asked[address];
    EXPECT_EQ(asked.size(), 60u);
    EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [](const auto& entry) { return entry.second == 1; }));
    EXPECT_GT(mostInFlight, 1) << "requests overlapped";
    EXPECT_LE(mostInFlight, Settings::kDefaultJobs);
    // The caption counts stored rows, in order, one by one.
    std::vector<Text> captions = window_.Texts(Kind::Caption);
    captions.pop_back(); // "已处理N个数据"
    ASSERT_EQ(captions.size(), column.size());
    for (std::size_t k = 0; k < captions.size(); ++k)
        ASSERT_EQ(captions[k], ProcessingCaption(std::int64_t(k) + 1));
    ExpectEchoRecords(Stored(), column);
}

TEST_F(AppTest, AServiceFailingHalfTheRequestsAtRandomStillGivesEveryRecordInOrder) {
    // Every kind of transient failure, at random: none of them may be stored.
    std::mt19937 random(11);
    std::mutex randomMutex;
    RecordingServer server([&](const ReceivedRequest& request) {
        unsigned draw;
        {
            std::lock_guard lock(randomMutex);
            draw = random() % 10;
        }
        switch (draw) {
        case 0:
            return Status(503, "Service Unavailable", R"({"code":503,"msg":"busy"})");
        case 1:
            return Body(R"({"country":"")", 200); // cut short: does not parse
        case 2:
            return Dropped();
        case 3:
            return Body("<html>bad gateway</html>", 502);
        case 4:
            return Body(AnswerJson("x", {"wrong", "", "", "", ""}), 408);
        default:
            return EchoValues(request);
        }
    });
    const std::vector<std::optional<std::string>> column = DistinctColumn(40);
    Start(server.HostPort());
    const BatchReport report = RunBatch(Workbook(column));
    EXPECT_EQ(report.refusedCount, 0);
    EXPECT_GT(report.requestsMade, 40);
    ExpectEchoRecords(Stored(), column);
}

TEST_F(AppTest, ABurstOf503WithAJsonBodyLosesNoRowAndStoresNoEmptyAnswer) {
    const auto burstEnds = Clock::now() + 700ms;
    RecordingServer server([&](const ReceivedRequest& request) {
        if (Clock::now() < burstEnds)
            return Status(503, "Service Unavailable", R"({"code":503,"msg":"busy"})");
        return EchoValues(request);
    });
    const std::vector<std::optional<std::string>> column = DistinctColumn(30);
    Start(server.HostPort());
    const BatchReport report = RunBatch(Workbook(column));
    EXPECT_FALSE(report.stopped);
    EXPECT_EQ(window_.Texts(Kind::Message), std::vector<Text>{T("已处理30个数据")});
    ExpectEchoRecords(Stored(), column);
}

TEST_F(AppTest, ADownServiceGetsOneProbePerPauseAndTheFailingRowIsNamed) {
    // The first twelve requests fail. Eight go out at once; after that the run backs off as
    // a whole, so the next four are lone probes, each sent while nothing else is in flight.
    std::mutex mutex;
    int received = 0, inFlight = 0;
    std::vector<int> inFlightAtArrival;
    RecordingServer server([&](const ReceivedRequest& request) {
        int number;
        {
            std::lock_guard lock(mutex);
            number = ++received;
            inFlightAtArrival.push_back(inFlight++);
        }
        std::this_thread::sleep_for(20ms);
        std::lock_guard lock(mutex);
        --inFlight;
        return number <= 12 ? Status(503, "Service Unavailable") : EchoValues(request);
    });
    const std::vector<std::optional<std::string>> column = DistinctColumn(20);
    Start(server.HostPort());
    RunBatch(Workbook(column));
    ASSERT_GE(inFlightAtArrival.size(), 13u);
    for (std::size_t k = 8; k < 12; ++k)
        EXPECT_EQ(inFlightAtArrival[k], 0) << "request " << k + 1 << " was not alone";
    // While it fails, the caption names the failing row (one of the first eight) and the status.
    const std::vector<Text> captions = window_.Texts(Kind::Caption);
    int named = 0;
    for (int row = 1; row <= 8; ++row)
        named += int(std::count(captions.begin(), captions.end(),
                                RetryCaption(row, "503 Service Unavailable", 200ms)));
    EXPECT_EQ(named, 5) << "the first failure and four failed probes";
    ExpectEchoRecords(Stored(), column);
}

TEST_F(AppTest, RetryAfterOfA429IsWaitedForByTheWholeRun) {
    std::mutex mutex;
    std::optional<Clock::time_point> refusedAt;
    std::vector<Clock::time_point> arrivals;
    RecordingServer server([&](const ReceivedRequest& request) {
        std::lock_guard lock(mutex);
        arrivals.push_back(Clock::now());
        if (!refusedAt) {
            refusedAt = Clock::now();
            ScriptedAnswer tooMany = Status(429, "Too Many Requests", R"({"error":"slow down"})");
            tooMany.headers = {{"Retry-After", "1"}};
            return tooMany;
        }
        return EchoValues(request);
    });
    jobs_ = 1; // one request at a time: every later request starts after the 429
    const std::vector<std::optional<std::string>> column = DistinctColumn(3);
    Start(server.HostPort());
    RunBatch(Workbook(column));
    ASSERT_EQ(arrivals.size(), 4u);
    EXPECT_GE(arrivals[1] - *refusedAt, 1s) << "the next request waited for Retry-After, not 200 ms";
    const std::vector<Text> captions = window_.Texts(Kind::Caption);
    EXPECT_THAT(captions, testing::Contains(RetryCaption(1, T("429 Too Many Requests"), 1000ms)));
    ExpectEchoRecords(Stored(), column);
}

TEST_F(AppTest, ARowTheServiceRefusesIsStoredEmptyAndNamedAtTheEnd) {
    // Row 3 is refused for its length (414), row 5 with an error answer of our own service;
    // neither is asked for twice, and the rows after them keep their places.
    std::vector<std::optional<std::string>> column = DistinctColumn(6);
    column[2] = std::string(300, '9');
    column[4] = "not an address";
    RecordingServer server([&](const ReceivedRequest& request) {
        const std::string address = RequestedAddress(request);
        if (address == *column[2]) return Status(414, "URI Too Long", "<html>URI Too Long</html>");
        if (address == *column[4])
            return Status(400, "Bad Request", R"({"error":"invalid address","ip":"not an address"})");
        return EchoValues(request);
    });
    Start(server.HostPort());
    const BatchReport report = RunBatch(Workbook(column));
    EXPECT_EQ(report.requestsMade, 6);
    EXPECT_EQ(report.refusedCount, 2);
    EXPECT_EQ(report.refusedRows, (std::vector<std::int64_t>{3, 5}));
    EXPECT_EQ(window_.Texts(Kind::Message),
              std::vector<Text>{T("已处理6个数据") + "\n" + RefusedRowsNote(2, {3, 5})});
    EXPECT_EQ(window_.Last(Kind::Caption), T("已处理6个数据"));
    const std::vector<ResultRecord> records = Stored();
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[2], (ResultRecord{std::string(20, '9'), "", "", "", "", ""}));
    EXPECT_EQ(records[4], (ResultRecord{"not an address", "", "", "", "", ""}));
    EXPECT_EQ(records[5], EchoRecord(*column[5]));
}

TEST_F(AppTest, EveryCellArrivesAtTheServiceExactlyAsItsText) {
    const std::string longCell = std::string(100, 'a') + std::string(200, '\x31');
    RecordingServer server(EchoValues);
    Start(server.HostPort());
    const std::filesystem::path workbook = files_.path() / "hostile.xlsx";
    // 1.5E+20 is a number: the cell shows it in that form.
    WriteColumnAJson(workbook,
                     R"(["#N/A", "a&ip=8.8.8.8", 1.5e20, ")" + longCell + R"(", "x#y?z=1 %41+中"])");
    RunBatch(workbook);
    EXPECT_THAT(server.DecodedAddresses(),
                testing::UnorderedElementsAre("#N/A", "a&ip=8.8.8.8", "1.5E+20", longCell, "x#y?z=1 %41+中"));
    for (const std::string& target : server.Targets())
        EXPECT_EQ(target.find_first_of("#&+ ", 9), std::string::npos) << target;
    const std::vector<ResultRecord> records = Stored();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[1][0], "a&ip=8.8.8.8");
    EXPECT_EQ(records[1][1], "Ca&ip=8.8.8.8");
}

} // namespace
} // namespace iploc::test

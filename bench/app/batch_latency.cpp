// The pipelined batch against a service that takes a while to answer: `iploc batch --jobs 8`
// against the one-at-a-time run (`--jobs 1`, the baseline), both measured in this run against
// the project's scripted test server with a fixed answer delay.
//
//   app_batch_latency BIN_DIR [ROWS] [DELAY_MS]          (defaults: 2000 rows, 30 ms)
//
// Prints the rate of both runs, their ratio and the goal (8 in flight: at least 0.75 × 8 /
// latency); checks that the eight-in-flight run sent one request per distinct address and that
// the workbooks both runs export hold the same rows, in workbook order. Exits 1 when a check fails.
#include "tests/support/scratch_dir.h"
#include "tests/support/test_server.h"
#include "text/encoding.h"
#include "workbook/workbook_session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string Decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Answers every address after `delay`, with values made from it; counts the requests per address.
class SlowService {
public:
    explicit SlowService(std::chrono::milliseconds delay)
        : server_(iploc::test::TestServer::Transport::Tls,
                  [this, delay](const iploc::test::ReceivedRequest& r) {
                      const std::string ip = Decoded(r.target.substr(r.target.find('=') + 1));
                      {
                          std::lock_guard lock(mutex_);
                          ++asked_[ip];
                      }
                      iploc::test::ScriptedAnswer answer;
                      answer.delayBeforeHead = delay;
                      answer.body = R"({"country":"C)" + ip +
                                    R"(","province":"P","city":"Ci","area":"A","isp":"I)" + ip + R"("})";
                      return answer;
                  }) {}
    std::string HostPort() const { return server_.HostPort(); }
    std::map<std::string, int> TakeCounts() {
        std::lock_guard lock(mutex_);
        return std::exchange(asked_, {});
    }

private:
    std::mutex mutex_;
    std::map<std::string, int> asked_;
    iploc::test::TestServer server_;
};

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `iploc ARGS` with the service and home given; its exit status. Output goes to files in home.
int Iploc(const fs::path& bin, const std::string& host, const fs::path& home, const std::string& args) {
    const std::string command = "IPLOC_SERVICE_HOST=" + host + " IPLOC_HOME='" + home.string() + "' '" +
                                (bin / "iploc").string() + "' " + args + " >'" + (home / "out").string() +
                                "' 2>'" + (home / "err").string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Run {
    double seconds = 0;
    std::vector<std::vector<iploc::Text>> exported; // rows 1..N, columns A..F
};

bool BatchAndExport(const fs::path& bin, SlowService& service, const fs::path& home, const fs::path& book,
                    int jobs, int rows, Run& run) {
    fs::create_directories(home);
    const auto start = Clock::now();
    const int status = Iploc(bin, service.HostPort(), home,
                             "batch --jobs " + std::to_string(jobs) + " '" + book.string() + "'");
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status != 0 || Iploc(bin, service.HostPort(), home, "export '" + book.string() + "'") != 0) {
        std::fprintf(stderr, "iploc failed:\n%s%s", ReadAll(home / "out").c_str(),
                     ReadAll(home / "err").c_str());
        return false;
    }
    const std::string out = ReadAll(home / "out");
    const std::string marker = "结果文件：";
    const std::size_t at = out.find(marker);
    if (at == std::string::npos) return false;
    const std::size_t from = at + marker.size();
    iploc::WorkbookSession exported(fs::path(out.substr(from, out.find('\n', from) - from)));
    for (int row = 1; row <= rows; ++row) {
        std::vector<iploc::Text>& cells = run.exported.emplace_back();
        for (int column = 1; column <= 6; ++column)
            cells.push_back(exported.ReadCell(row, column));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: app_batch_latency BIN_DIR [ROWS] [DELAY_MS]\n");
        return 2;
    }
    const fs::path bin = argv[1];
    const int rows = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int delayMs = argc > 3 ? std::atoi(argv[3]) : 30;
    const iploc::test::ScratchDir work("iploc-latency");
    const fs::path book = work / "addresses.xlsx";
    std::vector<iploc::Text> addresses;
    {
        iploc::WorkbookSession sheet;
        for (int row = 1; row <= rows; ++row) {
            addresses.push_back("10." + std::to_string(row / 65536) + "." + std::to_string(row / 256 % 256) +
                                "." + std::to_string(row % 256));
            sheet.WriteCell(row, 1, addresses.back());
        }
        sheet.SaveAs(book);
    }
    SlowService service{std::chrono::milliseconds(delayMs)};
    Run eight, one;
    bool ok = BatchAndExport(bin, service, work / "jobs8", book, 8, rows, eight);
    const std::map<std::string, int> asked = service.TakeCounts();
    ok = ok && BatchAndExport(bin, service, work / "jobs1", book, 1, rows, one);
    if (!ok) return 1;

    int mostAsked = 0;
    for (const auto& [address, count] : asked)
        mostAsked = std::max(mostAsked, count);
    bool inOrder = eight.exported == one.exported;
    for (int row = 0; row < rows && inOrder; ++row)
        inOrder = eight.exported[std::size_t(row)][0] == addresses[std::size_t(row)];
    const double rate8 = rows / eight.seconds, rate1 = rows / one.seconds;
    const double goal = 0.75 * 8 * 1000.0 / delayMs;
    std::printf("%d distinct addresses, answers delayed %d ms\n", rows, delayMs);
    std::printf("jobs 8: %.1f rows/s (%.2f s) | jobs 1: %.1f rows/s (%.2f s) | ratio %.2f\n", rate8,
                eight.seconds, rate1, one.seconds, rate8 / rate1);
    std::printf("goal: jobs 8 >= %.0f rows/s (0.75 x 8 / latency): %s\n", goal,
                rate8 >= goal ? "met" : "NOT met");
    std::printf("requests per distinct address (jobs 8): %zu addresses, at most %d each\n", asked.size(),
                mostAsked);
    std::printf("exported rows equal to the jobs 1 run, in workbook order: %s\n", inOrder ? "yes" : "NO");
    return inOrder && mostAsked == 1 && asked.size() == std::size_t(rows) ? 0 : 1;
}

/*
 * Provides the helpers behind the workflow tests: answers in the service's JSON form, a TLS test
 * server that logs each request target, percent decoding of those targets, and the AppTest steps
 * that start the application, seed or read back the store file and run a batch on a fresh
 * workbook. Seed and Stored open the store directly through RecordStore, so Stored first destroys
 * the application to release what it holds on the file.
 */
#include "tests/app/app_fixture.h"

#include "tests/app/workbook_files.h"

#include <cctype>
#include <nlohmann/json.hpp>

namespace iploc::test {

std::string AnswerJson(const std::string& ip, const std::array<std::string, 5>& values) {
    // ordered_json keeps insertion order, so "ip" comes first and the five keys follow in
    // AnswerKeys order, each converted from code page 936 text to UTF-8.
    nlohmann::ordered_json answer;
    answer["ip"] = ip;
    for (std::size_t i = 0; i < values.size(); ++i)
        answer[TextToUtf8(AnswerKeys()[i])] = values[i];
    return answer.dump();
}

RecordingServer::RecordingServer(std::function<ScriptedAnswer(const ReceivedRequest&)> handler)
    : handler_(std::move(handler)),
      server_(TestServer::Transport::Tls, [this](const ReceivedRequest& request) {
          {
              // The lock covers only the append; the handler runs outside it, so a stalled answer
              // does not block Targets.
              std::lock_guard lock(mutex_);
              targets_.push_back(request.target);
          }
          return handler_(request);
      }) {}

std::vector<std::string> RecordingServer::Targets() const {
    std::lock_guard lock(mutex_);
    return targets_;
}

std::vector<std::string> RecordingServer::Addresses() const {
    std::vector<std::string> addresses;
    for (const std::string& target : Targets()) {
        const std::string prefix = "/json?ip=";
        // A target without the expected prefix is kept whole in angle brackets, so an unexpected
        // request still shows up in a test failure.
        addresses.push_back(target.rfind(prefix, 0) == 0 ? target.substr(prefix.size()) : "<" + target + ">");
    }
    return addresses;
}

std::vector<std::string> RecordingServer::DecodedAddresses() const {
    std::vector<std::string> addresses = Addresses();
    for (std::string& address : addresses)
        address = PercentDecoded(address);
    return addresses;
}

std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
        } else {
            decoded.push_back(text[i]);
        }
    }
    return decoded;
}

std::string RequestedAddress(const ReceivedRequest& request) {
    const std::string prefix = "/json?ip=";
    if (request.target.rfind(prefix, 0) != 0) return "<" + request.target + ">";
    return PercentDecoded(std::string_view(request.target).substr(prefix.size()));
}

Application& AppTest::Start(const std::string& host, LocalClock clock) {
    app_ = std::make_unique<Application>(window_, Settings{host, home_.path(), jobs_}, std::move(clock));
    app_->OnCreated();
    return *app_;
}

std::vector<ResultRecord> AppTest::Stored() {
    // Destroying the application first releases whatever it holds open on the store before the
    // file is opened here.
    app_.reset();
    const StoreOpening opening = RecordStore::OpenOrCreate(StoreFile(), ResultFields());
    // An opening that yields no store gives an empty list.
    if (!opening.store) return {};
    std::vector<ResultRecord> records;
    RecordCursor cursor = opening.store->Records();
    for (ResultRecord record; cursor.Next(record);)
        records.push_back(record);
    return records;
}

void AppTest::Seed(int count) {
    const StoreOpening opening = RecordStore::OpenOrCreate(StoreFile(), ResultFields());
    ASSERT_TRUE(opening.store);
    // Records are appended one at a time, and each must report Stored, or the test stops at that
    // record.
    for (int i = 1; i <= count; ++i) {
        const Text n = NumberText(i);
        const ResultRecord record{SeedAddress(i), "c" + n, "p" + n, "ci" + n, "a" + n, "i" + n};
        ASSERT_EQ(opening.store->Append(std::span(&record, 1)), StoreWrite::Stored);
    }
}

std::filesystem::path AppTest::Workbook(const std::vector<std::optional<std::string>>& column,
                                        const std::vector<std::pair<std::string, std::string>>& extra) {
    // The counter is static, so every workbook made in the test process gets its own name, and
    // none overwrites another, even within one test.
    static int made = 0;
    const std::filesystem::path path = files_.path() / ("input" + std::to_string(++made) + ".xlsx");
    WriteColumnA(path, column, extra);
    return path;
}

BatchReport AppTest::RunBatch(const std::filesystem::path& workbook) {
    app_->OnBatchClicked(T(workbook.string()));
    // Waiting for the workers makes the report and the window events complete; a run that left no
    // report yields a default BatchReport.
    app_->WaitForWorkers();
    return app_->LastBatchReport().value_or(BatchReport{});
}

} // namespace iploc::test

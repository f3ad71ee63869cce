/*
 * Holds the lines of `iploc annotate` until every address in them has a note, then writes them in
 * reading order. Add queues a line with the addresses found in it, and Answer turns each answer
 * into a note for the front line, which relies on answers arriving in the order the addresses were
 * read. WriteReady writes and drops each complete line at the front, and Flush writes whatever is
 * left with the notes it has. Add, Answer and Flush each take mutex_ first.
 */
#include "app/cli/annotated_lines.h"

#include "app/service_lookup.h"
#include "text/encoding.h"

namespace iploc {

std::string LocationNote(const RememberedAnswer& answer) {
    if (answer.refused) return {};
    const std::string location = TextToUtf8(ResultText(answer.values));
    // An empty ResultText gives " [未知]", so an unknown location is still marked in the output.
    return " [" + (location.empty() ? std::string("未知") : location) + "]";
}

std::string AnnotatedLine(const std::string& line, const std::vector<FoundAddress>& addresses,
                          const std::vector<std::string>& notes) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < addresses.size() && i < notes.size(); ++i) {
        out.append(line, copied, addresses[i].tokenEnd - copied);
        out += notes[i];
        copied = addresses[i].tokenEnd;
    }
    return out.append(line, copied);
}

void AnnotatedLines::Add(std::string line, std::vector<FoundAddress> addresses) {
    std::lock_guard lock(mutex_);
    // A line with no addresses is complete at once, so it is written here unless an earlier line
    // is still waiting.
    lines_.push_back(Line{std::move(line), std::move(addresses), {}});
    WriteReady();
}

void AnnotatedLines::Answer(const RememberedAnswer& answer) {
    std::lock_guard lock(mutex_);
    // Every line before the first one still waiting has been written, so the answer is the front's.
    if (lines_.empty()) return;
    // The front line cannot already be complete, because WriteReady would have popped it.
    lines_.front().notes.push_back(LocationNote(answer));
    WriteReady();
}

void AnnotatedLines::Flush() {
    std::lock_guard lock(mutex_);
    for (const Line& line : lines_)
        Write(line);
    lines_.clear();
    std::fflush(out_);
}

void AnnotatedLines::WriteReady() {
    bool wrote = false;
    while (!lines_.empty() && lines_.front().notes.size() == lines_.front().addresses.size()) {
        Write(lines_.front());
        lines_.pop_front();
        wrote = true;
    }
    // Flushing only after a write lets a reader on the pipe see each line as soon as it is ready.
    if (wrote) std::fflush(out_);
}

void AnnotatedLines::Write(const Line& line) {
    const std::string text = AnnotatedLine(line.text, line.addresses, line.notes) + "\n";
    std::fwrite(text.data(), 1, text.size(), out_);
}

} // namespace iploc

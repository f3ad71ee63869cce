// The lines of `iploc annotate` between reading and writing: a line waits until every address in
// it has its answer, then goes out with " [location]" after each address; lines go out in the
// order they were read, each as soon as it can.
#pragma once

#include "app/answer_memory.h"
#include "app/cli/address_scan.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace iploc {

// The note after an address: " [" + the five values joined + "]", " [未知]" when the service
// knows no location, and nothing for an address the service refused.
std::string LocationNote(const RememberedAnswer& answer);

// `line` with `notes[i]` inserted after the token of `addresses[i]`.
std::string AnnotatedLine(const std::string& line, const std::vector<FoundAddress>& addresses,
                          const std::vector<std::string>& notes);

class AnnotatedLines {
public:
    explicit AnnotatedLines(std::FILE* out) : out_(out) {}

    // A line read, and the addresses found in it (their answers come through Answer, in order).
    void Add(std::string line, std::vector<FoundAddress> addresses);
    // The answer for the next address waiting, in reading order.
    void Answer(const RememberedAnswer& answer);
    // Writes every line still waiting, with the notes it has (a run that ended early loses no line).
    void Flush();

private:
    struct Line {
        std::string text;
        std::vector<FoundAddress> addresses;
        std::vector<std::string> notes; // one per answered address
    };
    // Writes the complete lines at the front; call with mutex_ held.
    void WriteReady();
    void Write(const Line& line);

    std::FILE* out_;
    std::mutex mutex_;
    std::deque<Line> lines_;
};

} // namespace iploc

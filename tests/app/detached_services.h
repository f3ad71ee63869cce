// Services that the code under test started detached (they are not the test's children):
// found by an argument they were given, such as the test's own data directory, and
// stopped at the end of the test.
#pragma once

#include <string>
#include <vector>

namespace iploc::test {

// The running processes (zombies aside) whose command line holds `argument` as one word.
std::vector<int> ProcessesWithArgument(const std::string& argument);

// SIGTERM to each, then waits until each has ended (SIGKILL after 10 s).
void StopProcesses(const std::vector<int>& pids);

} // namespace iploc::test

// What the benchmarks against curl share: timing helpers and one curl run over many addresses.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace bench {

double median(std::vector<double> values);
double secondsSince(std::chrono::steady_clock::time_point from);

// Runs curl once on all addresses, so that it may keep one connection for them; the options go before
// the addresses. False when curl cannot be started or fails.
bool runCurl(const std::vector<std::string>& urls, const std::vector<std::string>& options = {});

} // namespace bench

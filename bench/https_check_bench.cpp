// Times 200 check requests over one kept TLS connection, one HttpClient::get each, against curl fetching
// the same https addresses over one connection (all of them in one invocation, trusting the same test
// authority with --cacert), both against the same loopback TLS server. Prints the medians and the ratio
// "ours/curl" (curl's time includes starting its process). Both must use one connection and one handshake
// for the whole set. Usage: https_check_bench [runs]; exits with 2 when the ratio is above 1.
#include "CurlRun.h"
#include "LoopbackHttpServer.h"
#include "TestAuthority.h"
#include "check/HttpClient.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr int kAccounts = 200;

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    // Before the first https request: the client reads the trust store once.
    auto& authority = TestAuthority::instance();
    const std::string reply = LoopbackHttpServer::statusDocument("1");
    LoopbackHttpServer server(
        [&reply](const std::string&) { return LoopbackHttpServer::Reply{LoopbackHttpServer::ok(reply)}; },
        authority.issue({"localhost"}));

    std::vector<std::string> urls;
    for (int i = 0; i < kAccounts; ++i) {
        const std::string n = std::to_string(i);
        urls.push_back(server.base() + "/notify.php?action=notify2&user=user" + n + "&pass=secret" + n);
    }

    std::vector<double> ours;
    std::vector<double> theirs;
    for (int r = 0; r < runs; ++r) {
        {
            // A fresh client each run: it opens its connection and makes its handshake like a first round.
            briefwart::check::HttpClient client;
            const int before = server.handshakes();
            const auto start = std::chrono::steady_clock::now();
            try {
                for (const auto& url : urls) {
                    if (client.get(url) != reply) {
                        std::fprintf(stderr, "unexpected reply\n");
                        return 1;
                    }
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "request failed: %s\n", e.what());
                return 1;
            }
            ours.push_back(bench::secondsSince(start));
            if (server.handshakes() != before + 1) {
                std::fprintf(stderr, "ours used %d handshakes\n", server.handshakes() - before);
                return 1;
            }
            // The client goes before curl runs: the server serves one connection at a time.
        }
        const int before = server.handshakes();
        const auto start = std::chrono::steady_clock::now();
        if (!bench::runCurl(urls, {"--cacert", authority.certificateFile()})) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        theirs.push_back(bench::secondsSince(start));
        if (server.handshakes() != before + 1) {
            std::fprintf(stderr, "curl used %d handshakes\n", server.handshakes() - before);
            return 1;
        }
    }
    const double o = bench::median(ours);
    const double c = bench::median(theirs);
    std::printf("https requests, %d accounts over one TLS connection, median of %d runs: ours %.2f ms, curl "
                "%.2f ms\n",
                kAccounts, runs, o * 1000, c * 1000);
    std::printf("ours/curl %.2f\n", o / c);
    return o / c <= 1.0 ? 0 : 2;
}

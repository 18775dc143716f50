// What the HTTP client tests share: the fixed header lines of every request, a server answer and a client
// whose waits are short.
#pragma once

#include "LoopbackHttpServer.h"
#include "check/HttpClient.h"

#include <gtest/gtest.h>
#include <string>

// The header lines after "Host" that every request carries.
inline const std::string kTail =
    "Accept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n";

inline LoopbackHttpServer::Handler answer(const std::string& body)
{
    return [body](const std::string&) { return LoopbackHttpServer::Reply{LoopbackHttpServer::ok(body)}; };
}

inline std::string portText(const LoopbackHttpServer& s) { return std::to_string(s.port()); }

class ShortWaitClient : public ::testing::Test
{
protected:
    ShortWaitClient()
    {
        client.setConnectTimeout(2000);
        client.setReadTimeout(2000);
    }
    briefwart::check::HttpClient client;
};
